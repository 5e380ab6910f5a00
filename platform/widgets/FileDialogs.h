#pragma once
// Module COMDLG32: the standard open, save and folder dialogs behind three
// operations with text parameters, so that callers never deal with the
// toolkit's dialog objects. Qt's dialogs take paths of any length; nothing here
// is cut at 260 characters. User-interface thread only.

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace platform {

// Option bits of ShowFileDialog, as the callers pass them.
inline constexpr uint32_t kOfnOverwritePrompt = 0x2;   // ask before replacing a file
inline constexpr uint32_t kOfnHideReadOnly = 0x4;      // no read-only check box (Qt has none)
inline constexpr uint32_t kOfnPathMustExist = 0x800;   // the folder must exist
inline constexpr uint32_t kOfnFileMustExist = 0x1000;  // only existing files can be chosen

// Option bits of ShowFolderDialog.
inline constexpr uint32_t kBifReturnOnlyFsDirs = 0x1;
inline constexpr uint32_t kBifBrowseForComputer = 0x1000;
inline constexpr uint32_t kBifBrowseForPrinter = 0x2000;

// Shows the open (forOpen) or the save dialog. filter is pairs of shown text
// and patterns joined by "|" ("Все поддерживаемые файлы|*.swf;*.exe|..."); on
// return it holds the pattern of the file type in force when the dialog
// closed. fileName is the initial name and then the chosen full path,
// fileTitle the chosen name without folder. An empty initialFolder starts in
// the process's current folder. Returns true when a file was chosen; on a
// cancel flags, fileName, fileTitle and filter are emptied.
bool ShowFileDialog(QWidget* owner, uint32_t& flags, QString& fileName, QString& fileTitle, const QString& defaultExt,
                    const QString& title, QString& filter, const QString& initialFolder, bool forOpen);

// The same operation as a value, so that windows can be given another one.
using FileDialogFunction = std::function<bool(QWidget* owner, uint32_t& flags, QString& fileName, QString& fileTitle,
                                              const QString& defaultExt, const QString& title, QString& filter,
                                              const QString& initialFolder, bool forOpen)>;

// Shows the folder dialog rooted at folder (the desktop, here the home folder,
// when folder is empty or flags ask for computers or printers); the user does
// not leave that subtree. An empty title becomes "Select Folder:". On return
// folder is the chosen folder and displayName its name; a cancel empties them
// and flags.
bool ShowFolderDialog(QWidget* owner, uint32_t& flags, QString& displayName, QString& folder, const QString& title);

// The message of an extended dialog error code ("Unknown Error" for codes not
// listed), and the text of the box CheckDialogError shows for it.
QString DialogErrorMessage(uint32_t code);
QString DialogErrorText(uint32_t code, const QString& functionName);

// Reads the extended error code of the last dialog; false when it is 0,
// otherwise true after showing, when showMessage, the message box titled
// "  Common Dialog Error". Qt's dialogs do not fail with such codes, so after
// them the code is 0; the table stays for the messages' sake.
bool CheckDialogError(bool showMessage, const QString& functionName);

} // namespace platform

/*
 * Runs Qt's file and folder dialogs and returns the results through the caller's own variables,
 * which carry the request in and the answer out. Both dialog functions first reset a shared error
 * code, then show a modal dialog, and either fill the outputs or empty them. CheckDialogError()
 * reads that code without clearing it and, for a non-zero one, builds its message box text through
 * DialogErrorText() and DialogErrorMessage().
 */
#include "platform/widgets/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace platform {

namespace {

// The extended error code of the last dialog; 0 when it was shown.
uint32_t g_lastDialogError = 0;

// "Text|*.a;*.b|Other|*.c" as Qt name filters ("Text (*.a *.b)") and the
// patterns as written, pair by pair.
struct Filters {
    // The two lists grow together, so an index found in one is valid in the other;
    // ShowFileDialog() relies on this to get from Qt's filter back to the caller's pattern.
    QStringList nameFilters;
    QStringList patterns;
};

// Walks the parts two at a time. A last text without patterns is dropped, so "Text|*.a|Other"
// gives one filter, and an empty string gives none.
Filters splitFilter(const QString& filter)
{
    Filters f;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString shown = parts[i];
        const QString patterns = parts[i + 1];
        // Qt reads the patterns from the last parentheses of the text; a text
        // that shows them already ("Macromedia Flash (*.swf)") keeps its look.
        const QString group = QStringLiteral("(") + QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
        // Compared with the semicolons as the caller wrote them: "Flash (*.a;*.b)" with "*.a;*.b"
        // loses its ending here and gets "(*.a *.b)" instead, so the patterns don't appear twice.
        // A plain "Text" only gains a space before the group.
        const QString shownGroup = QStringLiteral("(") + patterns + QLatin1Char(')');
        if (shown.endsWith(shownGroup))
            shown.chop(shownGroup.size());
        else if (!shown.endsWith(QLatin1Char(' ')))
            shown += QLatin1Char(' ');
        shown += group;
        f.nameFilters << shown;
        f.patterns << patterns;
    }
    return f;
}

} // namespace

bool ShowFileDialog(QWidget* owner, uint32_t& flags, QString& fileName, QString& fileTitle, const QString& defaultExt,
                    const QString& title, QString& filter, const QString& initialFolder, bool forOpen)
{
    g_lastDialogError = 0;
    // 1. An empty initial folder is the current one.
    QString folder = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    // The callers hand the most recent file here; a file stands for its folder.
    if (QFileInfo(folder).isFile())
        folder = QFileInfo(folder).absolutePath();

    // 2. The request.
    QFileDialog dialog(owner, title, folder);
    // Kept until after the dialog has closed, when the selected filter is looked up in it.
    const Filters filters = splitFilter(filter);
    if (!filters.nameFilters.isEmpty())
        dialog.setNameFilters(filters.nameFilters);
    dialog.setAcceptMode(forOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Only an open dialog with the flag insists on an existing file; otherwise a new name may be
    // typed.
    dialog.setFileMode(forOpen && (flags & kOfnFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before replacing a file by default, so a missing flag has to switch the question
    // off.
    if (!forOpen && !(flags & kOfnOverwritePrompt))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);

    // 3. - 4. Shown; a cancel empties the outputs.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // The error check stands first so that its message box appears even when nothing was chosen.
    // Clearing the name matters because it may still hold the initial one, which a caller could
    // take for a choice.
    if (CheckDialogError(true, QStringLiteral("DLG_GetOpenFileName")) || !chosen) {
        flags = 0;
        fileName.clear();
        fileTitle.clear();
        filter.clear();
        return false;
    }

    // 5. The chosen file and the pattern in force.
    fileName = dialog.selectedFiles().first();
    fileTitle = QFileInfo(fileName).fileName();
    // With "Text|*.a;*.b|Other|*.c" and the second type selected, the index is 1 and filter
    // becomes "*.c". The full filter list is overwritten, so a caller must set it again before the
    // next call. Without a match the result is empty.
    const int type = filters.nameFilters.indexOf(dialog.selectedNameFilter());
    filter = type >= 0 ? filters.patterns[type] : QString();
    return true;
}

bool ShowFolderDialog(QWidget* owner, uint32_t& flags, QString& displayName, QString& folder, const QString& title)
{
    g_lastDialogError = 0;
    // 1. Only file-system folders; the default title.
    if (flags == 0)
        flags = kBifReturnOnlyFsDirs;
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Select Folder:") : title;
    // 2. The root of the tree.
    QString root = folder;
    // The computer and printer flags override a folder that was passed in.
    if (root.isEmpty() || (flags & (kBifBrowseForComputer | kBifBrowseForPrinter)))
        root = QDir::homePath();

    // 3. The dialog; the user stays inside the root's subtree.
    QFileDialog dialog(owner, shownTitle, root);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog is used on every platform, so the handler below steers the same widget
    // everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Made absolute, like the entered path, so that a relative root can still be compared as text.
    const QString rootPath = QDir(root).absolutePath();
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, rootPath](const QString& entered) {
        const QString path = QDir(entered).absolutePath();
        // The slash keeps a sibling out: with root "/data/a", "/data/ab" shares the prefix but not
        // "/data/a/". A root of "/" already ends in a slash and gets no second one, which would
        // match nothing. The root itself passes, so being sent back to it does not trigger another
        // jump.
        if (path != rootPath && !path.startsWith(rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/')))
            dialog.setDirectory(rootPath);
    });

    // 4. Chosen or cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // A cancel zeroes the caller's flags, while success leaves them set, including the default
        // bit put in above when they came in as 0.
        flags = 0;
        displayName.clear();
        folder.clear();
        return false;
    }
    folder = dialog.selectedFiles().first();
    // For "/data/skins" this is "skins"; for the file-system root it is empty.
    displayName = QFileInfo(folder).fileName();
    return true;
}

QString DialogErrorMessage(uint32_t code)
{
    // Code 0 would also end in the default text, but CheckDialogError() returns before asking for
    // it.
    switch (code) {
    case 0xFFFF:
        return QStringLiteral("The dialog box could not be created.\rThe common dialog box function’s call to the DialogBox "
                              "function failed. For example, this error occurs if the common dialog box call specifies an "
                              "invalid window handle.");
    case 1:
        return QStringLiteral("The lStructSize member of the initialization structure for the corresponding common dialog box is invalid.");
    case 2:
        return QStringLiteral("The common dialog box function failed during initialization. This error often occurs when "
                              "sufficient memory is not available.");
    case 3:
        return QStringLiteral("The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the "
                              "corresponding common dialog box, but a corresponding template was not provided.");
    case 4:
        return QStringLiteral("The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the "
                              "corresponding common dialog box, but a corresponding instance handle was not provide.");
    case 5:
        return QStringLiteral("The common dialog box function failed to load a specified string.");
    case 6:
        return QStringLiteral("The common dialog box function failed to find a specified resource.");
    case 7:
        return QStringLiteral("The common dialog box function failed to load a specified resource.");
    case 8:
        return QStringLiteral("The common dialog box function failed to lock a specified resource.");
    case 9:
        return QStringLiteral("The common dialog box function was unable to allocate memory for internal structures.");
    case 10:
        return QStringLiteral("The common dialog box function was unable to lock the memory associated with a handle.");
    case 11:
        return QStringLiteral("The ENABLEHOOK flag was set in the Flags member of the initialization structure for the "
                              "corresponding common dialog box, but a pointer to a corresponding hook procedure was not provided.");
    case 12:
        return QStringLiteral("The RegisterWindowMessage function returned an error code when it was called by the common "
                              "dialog box function.");
    case 0x3001:
        return QStringLiteral("An attempt to subclass a list box failed because sufficient memory was not available.");
    case 0x3002:
        return QStringLiteral("A filename is invalid.");
    case 0x3003:
        return QStringLiteral("The buffer pointed to by the lpstrFile member of the OPENFILENAME structure is too small for "
                              "the filename specified by the user.");
    default:
        return QStringLiteral("Unknown Error");
    }
}

QString DialogErrorText(uint32_t code, const QString& functionName)
{
    // The number is written in decimal, so 0x3002 appears as 12290. Lines are parted by a bare
    // carriage return, which CheckDialogError() turns into line feeds for display.
    return QStringLiteral("COMDLG32.DLL encountered the following error while calling the '") + functionName +
           QStringLiteral("' function:\r\rError Number = ") + QString::number(code) + QStringLiteral("\rError Description = ") +
           DialogErrorMessage(code);
}

bool CheckDialogError(bool showMessage, const QString& functionName)
{
    // The code stays set after being read, so repeated calls give the same answer until the next
    // dialog resets it.
    const uint32_t code = g_lastDialogError;
    if (code == 0)
        return false;
    // The box blocks until it is dismissed. Without showMessage the caller still learns of the
    // error from the return value.
    if (showMessage)
        QMessageBox::warning(nullptr, QStringLiteral("  Common Dialog Error"), DialogErrorText(code, functionName).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    return true;
}

} // namespace platform

#pragma once
// Player: the program's main window and its one long-lived object.
//
// It hosts the Flash control SWF, the menus, the status timer tmrUpdate, the
// wait screen and (with the skin engine) the skin's windows. Its public
// methods and public state are at once the program's internal interface and
// the object skin scripts see as "Player": the state below is read and
// written by them, and the Parts named beside each value keep it current.
// Playback state lives in SWF only; the menu check marks are the live state
// of full screen, menu bar, top-most, repeat and mute. Every way out goes
// through Quit. One instance, on the user-interface thread, from LoadPlayer
// until Quit ends the process.
//
// The behaviour sits in the helpers next to this file (Zoom, TimeDisplay,
// EncodeUrlText; media/LoadFlash and media/SaveAs); the member functions are
// spread over Player*.cpp by feature: life cycle, menus, playback and status,
// window modes, sound.

#include "platform/widgets/FileDialogs.h"

#include <QLabel>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTimer;

namespace platform {
class FlashControl;
}

namespace player {

class TerminationWatch;

class Player : public QMainWindow {
public:
    explicit Player(QWidget* parent = nullptr);
    ~Player() override;

    // --- life cycle -------------------------------------------------------
    // The start-up sequence, run once when the window loads: the log
    // entries, the caption, file dropping, then the command-line tail (quotes
    // removed) or the start-up mode, and the window is shown.
    void FormLoad(const QString& argument);
    // Lets the user choose a movie in the open dialog and loads it.
    void OpenMedia();
    // The welcome screen, passed a failure text (empty when there is none).
    void CloseMedia(const QString& ErrDescr);
    // Covers the window with a still picture of itself and disables it;
    // HideWaitScreen uncovers and enables it again. Always called in pairs.
    void ShowWaitScreen();
    void HideWaitScreen();
    // The window's title; while in full screen the text is kept for when the
    // frame returns.
    void SetCaption(const QString& NewCaption);
    // Ends the program: saves the settings when asked, clears the cache,
    // logs "<B>Quit: " + Reason + "</B>" and ends the process at once.
    void Quit(const QString& Reason, bool Save);

    // --- loading ------------------------------------------------------------
    // The one road by which a movie becomes this window's movie (media/LoadFlash).
    void LoadFlash(const QString& path, const QString& title);
    // Writes the current movie to a file the user chooses (media/SaveAs).
    void SaveMediaAs();

    // --- playback (the control is the only keeper of playback state) -------
    void PlayMedia();
    void PauseMedia();
    void PlayPauseMedia();
    void StopMedia();
    void SetQuality(const QString& Q);
    void SetScaleMode(int16_t M);
    // Sizes the window so that the movie shows at Percent percent, then
    // again Count more times with the offsets the resize refreshed (Count is
    // counted down in the caller's variable).
    void ZoomFlash(int32_t& Percent, uint8_t& Count);
    void SetFlashAlpha(uint8_t Value);

    // --- status -----------------------------------------------------------
    // Runs the active skin view's OnInfoUpdate statement.
    void UpdateInfo();
    QString GetTime(int32_t Frame) const;
    void ToggleTimeMode();

    // --- window modes -------------------------------------------------------
    void FullScreen(bool FS);
    void ZoomWindow(int16_t State);
    void Minimize();
    void ToggleMenu();

    // --- sound ------------------------------------------------------------
    void SetSound(int16_t Value, int16_t Pan);
    void MuteSound(bool Mute);

    // --- menus --------------------------------------------------------------
    // Opens the popup menu at the pointer; returns when it has closed.
    void ShowPopUp();
    // Steps 1 and 2 of ShowPopUp: the quality marks and the play caption.
    void PreparePopUp();

    // --- public state (skin scripts read and write all of it) --------------
    int32_t XOffset = 0;     // pixels: outer width minus client width (layout pass)
    int32_t YOffset = 0;     // pixels: outer height minus client height (layout pass)
    int32_t SkinXOffset = 0; // pixels of width the skin adds around the movie
    int32_t SkinYOffset = 0; // pixels of height the skin adds around the movie
    QString StatusInfo;      // status text, written through SetStatus
    QString TimeInfo;        // time or frame text (status timer)
    QString MediaTitle;      // title of the movie on show (LoadFlash)
    int32_t TimeMode = 0;    // 0 to 5: what TimeInfo shows
    QString MenuPath;        // folder of the menu icon set
    QString LastMenu;        // name of the menu icon set
    bool MenuBar = false;    // the menu bar is shown
    // Full volume until the settings say otherwise (the settings file's
    // own default), so a movie opened before they are read is heard.
    uint8_t Volume = 100;    // 0 to 100 (0 while muted)
    bool Muted = false;
    uint8_t LastVolume = 100; // volume before muting
    int16_t StereoPan = 0;   // -100 (left) to 100 (right)
    int32_t MinWidth = 0;    // pixels: minimum outer width (skin)
    int32_t MinHeight = 0;   // pixels: minimum outer height (skin)
    QString NoAnim;          // "True" or "False": gadgets without animation
    int32_t CacheMode = 0;   // 0 to 2: cache clearing at quit
    int32_t StartUpMode = 0; // 0 welcome screen, 1 media browser, 2 most recent file
    bool SpecialFX = false;  // visual effects (wait screen, skin change)
    bool HQShots = false;    // high-quality thumbnails
    bool Assoc = false;      // the program opens ".swf" files

    // --- controls -----------------------------------------------------------
    platform::FlashControl* SWF = nullptr;
    QTimer* tmrUpdate = nullptr; // 300 ms status refresh, enabled at creation
    QLabel* picWait = nullptr;   // the wait screen, hidden at creation

    // --- menus: every item is a named object of the window ------------------
    QMenu* MenuFile = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuSaveAs = nullptr;
    QAction* mnuClose = nullptr;
    QAction* mnuInfo = nullptr;
    std::vector<QAction*> mnuMRU; // recent files; index 0 is the placeholder
    QAction* mnuExit = nullptr;
    QMenu* MenuView = nullptr;
    QAction* mnuFullScreen = nullptr;
    QAction* mnuMenuBar = nullptr;
    QAction* mnuTopMost = nullptr;
    QMenu* mnuQuality = nullptr;
    std::vector<QAction*> mnuQLvl; // 0 to 5, tags "High" ... "AutoLow" in data()
    QMenu* mnuZoom = nullptr;
    QAction* mnuZoom50 = nullptr;
    QAction* mnuZoom100 = nullptr;
    QAction* mnuZoom200 = nullptr;
    QMenu* mnuScale = nullptr;
    std::vector<QAction*> mnuSMode; // indexed by ScaleMode
    QMenu* mnuOp = nullptr;
    QAction* mnuOpFull = nullptr;
    QAction* mnuOpSign = nullptr;
    QAction* mnuOpMed = nullptr;
    QAction* mnuOpSlite = nullptr;
    QMenu* mnuSkin = nullptr;
    QAction* mnuUpdSkin = nullptr;
    std::vector<QAction*> mnuSkinList;
    QMenu* MenuPlayback = nullptr;
    QAction* mnuPlay = nullptr;
    QAction* mnuStop = nullptr;
    QAction* mnuFFwd = nullptr;
    QAction* mnuRwd = nullptr;
    QAction* mnuVolumeUp = nullptr;
    QAction* mnuVolumeDown = nullptr;
    QAction* mnuMute = nullptr;
    QAction* mnuLoop = nullptr;
    QMenu* MenuTools = nullptr;
    QAction* mnuBrowse = nullptr;
    QAction* mnuClearCache = nullptr;
    QAction* mnuCompress = nullptr;
    QAction* mnuConsole = nullptr;
    QAction* mnuOpt = nullptr;
    QMenu* MenuHelp = nullptr;
    QAction* mnuHelpMe = nullptr;
    QAction* mnuUpd = nullptr;
    QAction* mnuWeb = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* PopUp = nullptr;
    QAction* mnuPopPlay = nullptr;
    QAction* mnPopStop = nullptr;
    QAction* mnuPopMute = nullptr;
    QAction* mnuPopHQ = nullptr;
    QAction* mnuPopLQ = nullptr;
    QAction* mnuSep12 = nullptr;
    QAction* mnuPopFullScreen = nullptr;
    QAction* mnuPopBrowse = nullptr;
    QAction* mnuPopInfo = nullptr;
    QAction* mnuPopOpen = nullptr;
    QAction* mnuPopSaveAs = nullptr;
    QAction* mnuPopClose = nullptr;
    QAction* mnuPopAbout = nullptr;
    QAction* mnuPopExit = nullptr;

    // --- what the environment supplies -------------------------------------
    // What Quit runs as its last step. The program ends the process; tests
    // put a recorder here so that the process survives.
    using ExitAction = std::function<void()>;
    void setExitAction(ExitAction action) { m_exitAction = std::move(action); }
    // The open and save dialogs (platform::ShowFileDialog unless replaced).
    void setFileDialog(platform::FileDialogFunction dialog) { m_fileDialog = std::move(dialog); }
    // Plain message boxes with the application title (QMessageBox unless replaced).
    using MessageFunction = std::function<void(const QString& text)>;
    void setMessageBox(MessageFunction show) { m_messageBox = std::move(show); }
    bool hasQuit() const { return m_quit; }
    // A termination request of the system's process tools (SIGTERM) becomes
    // a close request with the origin "Task Manager".
    void watchTermination();

    // The status timer's tick (also run by tmrUpdate every 300 ms).
    void tmrUpdate_Timer();
    // The compression command (mnuCompress is hidden and disabled, so skins
    // and scripts reach it here): converts the movie file between its plain
    // and compressed forms, with a message box when that fails.
    void mnuCompress_Click();
    // The control's ready-state event.
    void SWF_OnReadyStateChange(int newState);
    // The window's client area: SWF and the wait screen lie in it.
    QWidget* client() const { return m_client; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class LoadHost;
    class SaveHost;

    void createMenus();
    void createPopUp();
    void UpdateLayout();
    void onRepeat();
    void onTopMost(bool wasChecked);
    void onClearCache();
    void onSessionEnd();
    void onTerminationRequest();
    void zoomTo(int32_t percent);
    QString mostRecentFile() const;

    QWidget* m_client = nullptr;
    std::unique_ptr<LoadHost> m_loadHost;
    std::unique_ptr<SaveHost> m_saveHost;
    std::unique_ptr<TerminationWatch> m_termination;
    ExitAction m_exitAction;
    platform::FileDialogFunction m_fileDialog;
    MessageFunction m_messageBox;
    QString m_savedCaption; // the caption while the frame is away (full screen)
    bool m_quit = false;
    bool m_sessionEnding = false;
};

// The origin named in the quit reason of a close request: "Windows" while the
// session ends, "Control Menu" for a request of the window system (close box,
// window menu, close keystroke), "Form Code" for the program's own close().
QString CloseOrigin(bool spontaneous, bool sessionEnding);
// The origin of a termination request of the system's process tools.
inline constexpr const char* kTaskManagerOrigin = "Task Manager";

// The command-line tail with every double-quote character removed.
QString UnquotedArgument(const QString& argument);

// The main window of the process, nullptr before LoadPlayer.
Player* mainWindow();

// Loads the main window: creates Player and runs its start-up sequence with
// the command-line tail (quotes still in it).
void LoadPlayer(const QString& argument);

// The maker's web pages.
inline constexpr const char* kHomePage = "https://vellumo.org/";
inline constexpr const char* kUpdatePage = "https://vellumo.org/update";

} // namespace player

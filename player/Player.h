#pragma once
// Player: the program's main window and its one long-lived object.
//
// It hosts the Flash control SWF, the menus, the status timer tmrUpdate and
// (later) the skin's windows; its public methods and public state are at once
// the program's internal interface and the object skin scripts see as
// "Player". Every way out of the program goes through Quit. It lives on the
// user-interface thread from LoadPlayer until Quit ends the process.

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QTimer;

namespace player {

class Player : public QMainWindow {
public:
    explicit Player(QWidget* parent = nullptr);
    ~Player() override;

    // Ends the program: saves the settings when asked, clears the cache,
    // logs "<B>Quit: " + reason + "</B>" and ends the process at once.
    void Quit(const QString& Reason, bool Save);

    // What Quit runs as its last step. The program ends the process; tests
    // put a recorder here so that the process survives.
    using ExitAction = std::function<void()>;
    void setExitAction(ExitAction action) { m_exitAction = std::move(action); }
    bool hasQuit() const { return m_quit; }

    // Controls.
    QTimer* tmrUpdate = nullptr; // 300 ms status refresh, enabled at creation

    // Menu items.
    QAction* mnuTopMost = nullptr; // "Поверх всех окон"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void onTopMost();
    void onSessionEnd();

    ExitAction m_exitAction;
    bool m_quit = false;
    bool m_sessionEnding = false;
};

// The origin named in the quit reason of a close request: "Windows" while the
// session ends, "Control Menu" for a request of the window system (close box,
// window menu, close keystroke), "Form Code" for the program's own close().
QString CloseOrigin(bool spontaneous, bool sessionEnding);

// The main window of the process, nullptr before LoadPlayer.
Player* mainWindow();

// Loads the main window: creates Player, runs its start-up sequence with the
// command-line tail (quotes still in it) and shows it.
void LoadPlayer(const QString& argument);

} // namespace player

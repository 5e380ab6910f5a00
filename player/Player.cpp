#include "player/Player.h"

#include "app/AppError.h"
#include "app/Log.h"
#include "app/MainWindowLink.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace player {

namespace {
Player* g_mainWindow = nullptr;
} // namespace

QString CloseOrigin(bool spontaneous, bool sessionEnding)
{
    if (sessionEnding)
        return QStringLiteral("Windows");
    // A request from the window system is the user's: the close box, the
    // window menu or the desktop's close keystroke. Everything else is the
    // program's own close().
    return spontaneous ? QStringLiteral("Control Menu") : QStringLiteral("Form Code");
}

Player* mainWindow()
{
    return g_mainWindow;
}

Player::Player(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Player"));

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(300);
    tmrUpdate->start();

    createMenus();

    // A session that ends asks the main window to close as well.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { onSessionEnd(); });

    // The core's view of this window: the error dialog pauses the timer,
    // follows the top-most mark and quits through here.
    app::MainWindowLink& link = app::mainWindowLink();
    link.window = this;
    link.statusTimerEnabled = [this] { return tmrUpdate->isActive(); };
    link.setStatusTimerEnabled = [this](bool on) { on ? tmrUpdate->start() : tmrUpdate->stop(); };
    link.topMostChecked = [this] { return mnuTopMost->isChecked(); };
    link.quit = [this](const QString& reason, bool save) { Quit(reason, save); };

    m_exitAction = [] {
        // Nothing after Quit may run: every entry is already on disk, so the
        // process ends here without unwinding the windows.
        std::fflush(nullptr);
        std::_Exit(0);
    };
}

Player::~Player()
{
    app::MainWindowLink& link = app::mainWindowLink();
    if (link.window == this)
        link = app::MainWindowLink{};
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void Player::createMenus()
{
    mnuTopMost = new QAction(QStringLiteral("Поверх всех окон"), this);
    mnuTopMost->setObjectName(QStringLiteral("mnuTopMost"));
    mnuTopMost->setCheckable(true);
    mnuTopMost->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    connect(mnuTopMost, &QAction::triggered, this, [this] { onTopMost(); });
    QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
    view->addAction(mnuTopMost);
    addAction(mnuTopMost);
}

void Player::onTopMost()
{
    // QAction has already inverted the check mark; the window follows it
    // without being moved or resized.
    const QRect frame = geometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, mnuTopMost->isChecked());
    setGeometry(frame);
    if (visible)
        show();
}

void Player::Quit(const QString& Reason, bool Save)
{
    // 1. Settings. FIXME: SaveOpts arrives with the settings subsystem.
    (void)Save;
    // 2. - 4. From here on errors are ignored; the message interception and the
    // cache clearing arrive with their subsystems.
    m_quit = true;
    tmrUpdate->stop();
    // 5. The quit entry.
    app::IgnoreErrors([] { app::Log(QString(), true); });
    app::IgnoreErrors([&] { app::Log(QStringLiteral("<B>Quit: ") + Reason + QStringLiteral("</B>"), true); });
    // 6. The end.
    if (m_exitAction)
        m_exitAction();
}

void Player::closeEvent(QCloseEvent* event)
{
    // A close request is never refused: it becomes a Quit with its origin.
    if (m_quit) {
        event->accept();
        return;
    }
    event->ignore();
    Quit(QStringLiteral("Query Unload by ") + CloseOrigin(event->spontaneous(), m_sessionEnding), true);
}

void Player::onSessionEnd()
{
    m_sessionEnding = true;
    Quit(QStringLiteral("Query Unload by Windows"), true);
}

void LoadPlayer(const QString& argument)
{
    (void)argument; // FIXME: the start-up sequence opens it (next commit)
    auto* window = new Player;
    g_mainWindow = window;
    window->show();
}

} // namespace player

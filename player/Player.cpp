// The main window's life cycle: creation, the start-up sequence, opening and
// closing media, the caption, the wait screen, dropped files and quitting.

#include "player/Player.h"

#include "app/AppError.h"
#include "app/ErrorReport.h"
#include "app/Log.h"
#include "app/MainWindowLink.h"
#include "app/Paths.h"
#include "media/LoadFlash.h"
#include "media/MediaRecord.h"
#include "media/SaveAs.h"
#include "media/Status.h"
#include "platform/SdlAudioSink.h"
#include "platform/widgets/FlashControl.h"
#include "platform/widgets/WindowServices.h"
#include "player/EncodeUrlText.h"
#include "player/TerminationWatch.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace player {

namespace {
Player* g_mainWindow = nullptr;

// The wait screen's altered copy: paler (brightness +25 %) and greyer
// (colourfulness -60 %).
QImage paleCopy(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int grey = (r * 30 + g * 59 + b * 11) / 100;
            auto adjust = [grey](int c) {
                const int desaturated = grey + (c - grey) * 40 / 100;
                const int brighter = desaturated + (255 - desaturated) * 25 / 100;
                return qBound(0, brighter, 255);
            };
            row[x] = qRgb(adjust(r), adjust(g), adjust(b));
        }
    }
    return image;
}
} // namespace

// The window as LoadFlash sees it.
class Player::LoadHost : public media::LoadFlashHost {
public:
    explicit LoadHost(Player& p) : m_p(p) {}
    void CloseMedia(const QString& errDescr) override { m_p.CloseMedia(errDescr); }
    void setStatusTimerEnabled(bool on) override { on ? m_p.tmrUpdate->start() : m_p.tmrUpdate->stop(); }
    bool fullScreenChecked() const override { return m_p.mnuFullScreen->isChecked(); }
    void zoomToMovie() override { m_p.zoomTo(100); }
    void loadMovie(int layer, const QString& url) override { m_p.SWF->LoadMovie(layer, url); }
    void setBackgroundColor(const QString& rrggbb) override { m_p.SWF->setBGColor(rrggbb); }
    QString backgroundColor() const override { return m_p.SWF->BGColor(); }
    void enableInfo() override { m_p.mnuInfo->setEnabled(true); }
    void reapplySound() override { m_p.SetSound(m_p.Volume, m_p.StereoPan); }
    void setCaption(const QString& caption) override { m_p.SetCaption(caption); }
    void setCompressCaption(const QString& caption) override { m_p.mnuCompress->setText(caption); }
    void setMediaTitle(const QString& title) override { m_p.MediaTitle = title; }
    // FIXME: the recent-files list arrives with the settings subsystem.
    void addRecentFile(const QString&) override {}
    // FIXME: the skin engine's OnMediaChange statement arrives with the skins.
    void mediaChanged() override {}

private:
    Player& m_p;
};

// The window as Save As sees it.
class Player::SaveHost : public media::SaveAsHost {
public:
    explicit SaveHost(Player& p) : m_p(p) {}
    void setStatusTimerEnabled(bool on) override { on ? m_p.tmrUpdate->start() : m_p.tmrUpdate->stop(); }
    bool chooseSaveFile(QString& filter, QString& fileName) override
    {
        uint32_t flags = platform::kOfnOverwritePrompt | platform::kOfnHideReadOnly | platform::kOfnPathMustExist;
        QString title;
        fileName.clear();
        return m_p.m_fileDialog(&m_p, flags, fileName, title, QString(), QStringLiteral("Сохранить как..."), filter,
                                m_p.mostRecentFile(), false);
    }
    void message(const QString& text) override { m_p.m_messageBox(text); }

private:
    Player& m_p;
};

Player* mainWindow()
{
    return g_mainWindow;
}

QString CloseOrigin(bool spontaneous, bool sessionEnding)
{
    if (sessionEnding)
        return QStringLiteral("Windows");
    // A request from the window system is the user's: the close box, the
    // window menu or the desktop's close keystroke. Everything else is the
    // program's own close().
    return spontaneous ? QStringLiteral("Control Menu") : QStringLiteral("Form Code");
}

QString UnquotedArgument(const QString& argument)
{
    return QString(argument).remove(QLatin1Char('"'));
}

Player::Player(QWidget* parent)
    : QMainWindow(parent), m_loadHost(std::make_unique<LoadHost>(*this)), m_saveHost(std::make_unique<SaveHost>(*this))
{
    setObjectName(QStringLiteral("Player"));

    // The client area holds the movie and, over it, the wait screen.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(m_client);
    SWF = new platform::FlashControl(m_client);
    SWF->setObjectName(QStringLiteral("SWF"));
    SWF->OnReadyStateChange = [this](int state) { SWF_OnReadyStateChange(state); };
    picWait = new QLabel(m_client);
    picWait->setObjectName(QStringLiteral("picWait"));
    picWait->hide();

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(300);
    connect(tmrUpdate, &QTimer::timeout, this, [this] { tmrUpdate_Timer(); });
    tmrUpdate->start();

    createMenus();
    createPopUp();
    resize(550, 400 + (MenuBar ? menuBar()->sizeHint().height() : 0));

    m_fileDialog = platform::ShowFileDialog;
    m_messageBox = [this](const QString& text) { QMessageBox::information(this, app::AppTitle(), text); };
    m_exitAction = [] {
        // Nothing after Quit may run: every entry is already on disk, so the
        // process ends here without unwinding the windows.
        std::fflush(nullptr);
        std::_Exit(0);
    };

    // A session that ends asks the main window to close as well.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { onSessionEnd(); });

    // Status reports land in StatusInfo and are shown at once.
    media::setStatusSink([this](const QString& text) {
        StatusInfo = text;
        UpdateInfo();
    });

    // The core's view of this window: the error dialog pauses the timer,
    // follows the top-most mark and quits through here.
    app::MainWindowLink& link = app::mainWindowLink();
    link.window = this;
    link.statusTimerEnabled = [this] { return tmrUpdate->isActive(); };
    link.setStatusTimerEnabled = [this](bool on) { on ? tmrUpdate->start() : tmrUpdate->stop(); };
    link.topMostChecked = [this] { return mnuTopMost->isChecked(); };
    link.quit = [this](const QString& reason, bool save) { Quit(reason, save); };
}

Player::~Player()
{
    media::setStatusSink({});
    app::MainWindowLink& link = app::mainWindowLink();
    if (link.window == this)
        link = app::MainWindowLink{};
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void Player::FormLoad(const QString& argument)
{
    // 1. Each failing step is reported and the sequence goes on.
    auto step = [](auto&& body) {
        try {
            body();
        } catch (const app::AppError& e) {
            app::ReportError(e, QStringLiteral("Загрузка проигрывателя"));
        }
    };
    // 2. The tag and the player's version.
    step([] { app::Log(QString()); });
    step([] { app::Log(QStringLiteral(" :: Form Load")); });
    step([this] { app::Log(QStringLiteral("Flash ") + QString::number(SWF->FlashVersion(), 16).toUpper()); });
    // 3. - 4. FIXME: the recent-files list, LoadOpts, EnumSkins, CreateSkin and
    // UpdateSkin arrive with the settings and skin subsystems.
    // 5. The caption.
    step([this] { SetCaption(app::ProductName()); });
    // 6. Files dropped on the window open. FIXME: AssignMenus arrives with the
    // owner-drawn menus.
    step([this] { setAcceptDrops(true); });
    // 7. The command line, or the start-up mode.
    step([&] {
        if (!argument.isEmpty()) {
            LoadFlash(UnquotedArgument(argument), QString());
            return;
        }
        switch (StartUpMode) {
        case 0:
            CloseMedia(QString());
            break;
        case 1:
            // FIXME: BrowseMedia arrives with the media browser.
            break;
        case 2:
            LoadFlash(mostRecentFile(), QString());
            break;
        default:
            break;
        }
    });
    // 8. FIXME: SetVisual arrives with the skin engine. 9. Shown.
    step([this] { show(); });
}

void Player::OpenMedia()
{
    // 1. The tag.
    app::IgnoreErrors([] {
        app::Log(QString());
        app::Log(QStringLiteral(" :: Open Media Dialog"));
    });
    // 2. The timer rests while the dialog is open.
    tmrUpdate->stop();
    media::SetStatus(QStringLiteral("Открытие файла..."));
    // 3. The open dialog.
    uint32_t flags = platform::kOfnFileMustExist | platform::kOfnHideReadOnly;
    QString fileName;
    QString fileTitle;
    QString filter = QStringLiteral(
        "Все поддерживаемые файлы|*.swf;*.exe|Macromedia Flash (*.swf)|*.swf|Flash Projector (*.exe)|*.exe");
    const bool chosen = m_fileDialog(this, flags, fileName, fileTitle, QStringLiteral("swf"),
                                     QStringLiteral("Открыть файл Macromedia Flash..."), filter, mostRecentFile(), true);
    // 4. The chosen file.
    if (chosen)
        LoadFlash(fileName, QString());
    // 5. The timer runs again either way.
    tmrUpdate->start();
}

void Player::CloseMedia(const QString& ErrDescr)
{
    // 1. Errors are ignored from here on.
    app::IgnoreErrors([] {
        app::Log(QString());
        app::Log(QStringLiteral(" :: Close Flash"));
    });
    // 2. No movie, no properties.
    app::IgnoreErrors([this] { mnuInfo->setEnabled(false); });
    // 3. - 4. The welcome gadget with the failure text.
    app::IgnoreErrors([&] { LoadFlash(WelcomeAddress(ErrDescr, NoAnim), QStringLiteral("Экран приветствия")); });
    // 5. - 6.
    app::IgnoreErrors([] { media::SetStatus(QStringLiteral("Готово")); });
    app::IgnoreErrors([this] { SetCaption(app::ProductName()); });
}

void Player::SetCaption(const QString& NewCaption)
{
    if (mnuFullScreen->isChecked())
        m_savedCaption = NewCaption;
    else
        setWindowTitle(NewCaption);
}

void Player::ShowWaitScreen()
{
    // 1. Errors are ignored from here on.
    app::IgnoreErrors([] {
        app::Log(QString());
        app::Log(QStringLiteral(" :: Wait Screen"));
    });
    // 2. No input; the window is drawn as it is now.
    setEnabled(false);
    repaint();
    // 3. - 5. A still picture of the client area over all of it, paler and
    // greyer with the visual effects.
    picWait->setGeometry(0, 0, m_client->width(), m_client->height());
    const QImage shot = m_client->grab().toImage();
    picWait->setPixmap(QPixmap::fromImage(SpecialFX ? paleCopy(shot) : shot));
    // 6. In front.
    picWait->raise();
    picWait->show();
    picWait->repaint();
}

void Player::HideWaitScreen()
{
    setEnabled(true);
    repaint();
    picWait->hide();
    picWait->clear();
}

void Player::LoadFlash(const QString& path, const QString& title)
{
    media::LoadFlash(*m_loadHost, path, title);
}

void Player::SaveMediaAs()
{
    media::SaveMediaAs(*m_saveHost, media::CurrentMedia);
}

QString Player::mostRecentFile() const
{
    return mnuMRU.empty() ? QString() : mnuMRU.front()->data().toString();
}

void Player::Quit(const QString& Reason, bool Save)
{
    // 1. FIXME: SaveOpts arrives with the settings subsystem.
    (void)Save;
    // 2. Errors are ignored from here on. 3. - 4. FIXME: the message
    // interception and ClearCache(CacheMode) arrive with their subsystems.
    m_quit = true;
    tmrUpdate->stop();
    // 5. The quit entry.
    app::IgnoreErrors([] { app::Log(QString()); });
    app::IgnoreErrors([&] { app::Log(QStringLiteral("<B>Quit: ") + Reason + QStringLiteral("</B>")); });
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
    if (!m_quit)
        Quit(QStringLiteral("Query Unload by Windows"), true);
}

void Player::watchTermination()
{
    m_termination = std::make_unique<TerminationWatch>([this] { onTerminationRequest(); });
}

void Player::onTerminationRequest()
{
    if (!m_quit)
        Quit(QStringLiteral("Query Unload by ") + QLatin1String(kTaskManagerOrigin), true);
}

void Player::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    UpdateLayout();
}

void Player::UpdateLayout()
{
    // FIXME: the skin's layout pass (UpdateSkin) takes this over; until then
    // the movie fills the client area.
    const QRect outer = frameGeometry();
    XOffset = outer.width() - m_client->width();
    YOffset = outer.height() - m_client->height();
    SWF->setGeometry(0, 0, m_client->width(), m_client->height());
    if (picWait->isVisible())
        picWait->setGeometry(0, 0, m_client->width(), m_client->height());
    // The minimum outer size as the window system counts it (the frame
    // lies outside the widget's own size).
    const int frameW = outer.width() - width();
    const int frameH = outer.height() - height();
    setMinimumSize(qMax(0, MinWidth - frameW), qMax(0, MinHeight - frameH));
}

void Player::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    ShowPopUp();
}

void Player::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Player::dropEvent(QDropEvent* event)
{
    // Only the first item of a drop counts.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString path = urls.first().toLocalFile();
    if (QFileInfo(path).isDir())
        return; // FIXME: a dropped folder opens the media browser (NewMediaBrowse) when it lands.
    LoadFlash(path, QString());
}

void LoadPlayer(const QString& argument)
{
    auto* window = new Player;
    g_mainWindow = window;
    // The sound device (or silence when the machine has none), before any movie.
    platform::AudioSinkChoice sink = platform::makeAudioSink();
    app::IgnoreErrors([&] { app::Log(QString::fromStdString(sink.logLine)); });
    window->SWF->setAudioSink(std::move(sink.sink));
    window->watchTermination();
    window->FormLoad(argument);
}

} // namespace player

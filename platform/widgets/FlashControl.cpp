#include "platform/widgets/FlashControl.h"

#include "app/AppError.h"
#include "platform/widgets/KeyTranslation.h"
#include "audio/AudioSink.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplayList.h"
#include "render/Renderer.h"
#include "runtime/Host.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"
#include "runtime/sound/MovieSound.h"

// The ActionScript machine comes with the avm1 engine library; a tree
// without it plays movies with their scripts skipped.
#if __has_include("runtime/avm1/ScriptBridge.h")
#include "runtime/avm1/ScriptBridge.h"
#define VELLUMO_HAS_SCRIPTS 1
#else
#define VELLUMO_HAS_SCRIPTS 0
#endif

#include <QScreen>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The runtime's view of the desktop: files from the local file system, the
// clock of the frame timer, and web addresses handed to the browser. A
// movie's getURL never starts a program: only http, https and mailto
// addresses go out.
class ControlHost : public rt::Host {
public:
    void fsCommand(const std::string&, const std::string&) override {} // raised as FSCommand already
    void getUrl(const std::string& url, const std::string&, const std::string&) override
    {
        const QUrl address(QString::fromStdString(url));
        const QString scheme = address.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            QDesktopServices::openUrl(address);
    }
    void trace(const std::string&) override {} // the window has no trace output
    int64_t nowMs() override { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    base::Expected<std::vector<uint8_t>> loadFile(const std::string& path) override { return rt::readLocalFile(path); }
    // Movies' shared objects live in the user's data folder.
    base::Expected<std::vector<uint8_t>> loadSharedObject(const std::string& key) override { return store().load(key); }
    bool saveSharedObject(const std::string& key, const std::vector<uint8_t>& bytes) override { return store().save(key, bytes); }
    void deleteSharedObject(const std::string& key) override { store().remove(key); }
    // BitmapData.draw: pictures a script asks for, with a renderer of their own.
    bool renderPicture(const gfx::DisplayList& list, const gfx::BitmapView& target) override
    {
        m_pictureRenderer.render(list, target);
        return true;
    }

    QElapsedTimer m_clock;

private:
    render::Renderer m_pictureRenderer;
    std::unique_ptr<rt::SharedObjectStore> m_store;
    rt::SharedObjectStore& store()
    {
        if (!m_store) {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                   + QStringLiteral("/vellumo/SharedObjects");
            m_store = std::make_unique<rt::SharedObjectStore>(folder.toStdString());
        }
        return *m_store;
    }
};

// Text fields copy to and paste from the desktop's clipboard.
class ControlClipboard : public rt::Clipboard {
public:
    std::string text() const override
    {
        const QClipboard* c = QGuiApplication::clipboard();
        return c ? c->text().toStdString() : std::string();
    }
    void setText(const std::string& utf8) override
    {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(QString::fromStdString(utf8));
    }
};

const char* const kQualityByNumber[] = {"Low", "High", "AutoLow", "AutoHigh", "Medium"};

} // namespace

struct FlashControl::Engine {
    ControlHost host;
    ControlClipboard clipboard;
    std::unique_ptr<rt::Player> player;
#if VELLUMO_HAS_SCRIPTS
    // The movie's ActionScript machine, made anew for every movie in layer 0
    // (it follows that movie's version). It must outlive the display
    // objects, which hold its script objects.
    std::unique_ptr<rt::avm1::ScriptBridge> scripts;
#endif
    std::unique_ptr<rt::MovieSound> sound; // the runtime's sound hooks and the mixer
    QTimer soundTimer;                     // keeps a device sink topped up between frames
    int volume = 100, pan = 0;
    render::Renderer renderer;
    gfx::DisplayList list;
    gfx::Bitmap buffer; // premultiplied RGBA, the memory m_image wraps
    QTimer frameTimer;
    QElapsedTimer sinceTick;
};

FlashControl::FlashControl(QWidget* parent, bool runtimeAvailable) : QWidget(parent), m_engine(std::make_unique<Engine>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_engine->host.m_clock.start();
    if (runtimeAvailable)
        m_engine->player = std::make_unique<rt::Player>(m_engine->host);
    setAudioSink(nullptr);
    if (rt::Player* p = runtime()) {
        p->setClipboard(&m_engine->clipboard);
        p->FSCommand = [this](const std::string& command, const std::string& args) {
            if (FSCommand)
                FSCommand(QString::fromStdString(command), QString::fromStdString(args));
        };
        p->OnReadyStateChange = [this](int state) {
            if (OnReadyStateChange)
                OnReadyStateChange(state);
        };
    }
    // Frames at the movie's rate: the timer wakes at the frame interval and
    // the runtime catches up by the time that really passed.
    m_engine->frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_engine->frameTimer, &QTimer::timeout, this, [this] {
        const double ms = double(m_engine->sinceTick.nsecsElapsed()) / 1e6;
        m_engine->sinceTick.restart();
        advance(ms);
    });
    retime();
    m_engine->sinceTick.start();
    m_engine->frameTimer.start();
}

FlashControl::~FlashControl()
{
    // The display objects go first (they hold script objects), then the
    // machine, then the runtime, which the sound hooks outlive.
    Engine& e = *m_engine;
    // The owner may be half destroyed already (a widget's children go in
    // the base class's destructor): the unload below tells it nothing.
    FSCommand = nullptr;
    OnReadyStateChange = nullptr;
    if (e.player)
        (void)e.player->LoadMovie(0, "| no |");
#if VELLUMO_HAS_SCRIPTS
    e.scripts.reset();
#endif
    e.player.reset();
}

void FlashControl::setAudioSink(std::unique_ptr<audio::AudioSink> sink)
{
    Engine& e = *m_engine;
    const bool realTime = sink && sink->isRealTime();
    if (e.player)
        e.player->setSoundHooks(nullptr);
    e.sound = std::make_unique<rt::MovieSound>(std::move(sink));
    if (e.player) {
        e.player->setSoundHooks(e.sound.get());
        e.player->setVolume(e.volume, e.pan);
    }
    e.sound->setVolumePan(e.volume, e.pan);
    // A device plays on between frames: the mixer fills it every 15 ms.
    e.soundTimer.stop();
    QObject::disconnect(&e.soundTimer, nullptr, nullptr, nullptr);
    if (realTime) {
        QObject::connect(&e.soundTimer, &QTimer::timeout, this, [this] { m_engine->sound->pump(); });
        e.soundTimer.start(15);
    }
}

void FlashControl::setSoundVolumePan(int volume, int pan)
{
    m_engine->volume = std::clamp(volume, 0, 100);
    m_engine->pan = std::clamp(pan, -100, 100);
    if (rt::Player* p = runtime())
        p->setVolume(m_engine->volume, m_engine->pan);
    m_engine->sound->setVolumePan(m_engine->volume, m_engine->pan);
}

rt::Player* FlashControl::runtime() const
{
    return m_engine->player.get();
}

bool FlashControl::isCreated() const
{
    return runtime() != nullptr;
}

void FlashControl::retime()
{
    const double interval = runtime() ? runtime()->frameIntervalMs() : 1000.0 / 12;
    m_engine->frameTimer.setInterval(std::max(1, int(std::lround(interval))));
}

void FlashControl::advance(double ms)
{
    if (rt::Player* p = runtime()) {
        p->tick(ms);
#if VELLUMO_HAS_SCRIPTS
        if (m_engine->scripts)
            m_engine->scripts->advanceTimers(ms);
#endif
    }
    update();
}

// Without a runtime every member is inert and reads as "no movie".
void FlashControl::Play()
{
    if (rt::Player* p = runtime())
        p->Play();
}

void FlashControl::Stop()
{
    if (rt::Player* p = runtime())
        p->Stop();
}

void FlashControl::Rewind()
{
    if (rt::Player* p = runtime())
        p->Rewind();
    update();
}

void FlashControl::Forward()
{
    if (rt::Player* p = runtime())
        p->Forward();
    update();
}

void FlashControl::Back()
{
    if (rt::Player* p = runtime())
        p->Back();
    update();
}

void FlashControl::GotoFrame(int frame)
{
    if (rt::Player* p = runtime())
        p->GotoFrame(frame);
    update();
}

void FlashControl::LoadMovie(int layer, const QString& url)
{
    rt::Player* p = runtime();
    if (!p)
        throw app::AppError(app::kErrCantCreateComponent, QStringLiteral("FlashControl"),
                            QStringLiteral("ActiveX component can't create object"));
    if (layer == 0 && url != QLatin1String("| no |"))
        prepareScripts(url);
    const base::Status loaded = p->LoadMovie(layer, url.toStdString());
    if (!loaded)
        throw app::AppError(app::kErrPathFileAccess, QStringLiteral("FlashControl"),
                            QString::fromStdString(loaded.error().describe()));
    retime();
    m_engine->sinceTick.restart();
    update();
}

bool FlashControl::runsScripts()
{
    return VELLUMO_HAS_SCRIPTS;
}

void FlashControl::prepareScripts(const QString& url)
{
#if VELLUMO_HAS_SCRIPTS
    // The version byte of the new movie; a file that cannot be read is left
    // to LoadMovie to report, and the movie on show stays.
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    QFile file(query < 0 ? url : url.left(query));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = file.read(4);
    if (header.size() < 4)
        return;
    // The old movie leaves while its machine still exists, then the machine
    // is replaced by one of the new movie's version.
    Engine& e = *m_engine;
    (void)e.player->LoadMovie(0, "| no |");
    e.scripts.reset();
    e.scripts = std::make_unique<rt::avm1::ScriptBridge>(*e.player, static_cast<uint8_t>(header[3]));
#else
    (void)url;
#endif
}

void FlashControl::SetVariable(const QString& name, const QString& value)
{
    if (rt::Player* p = runtime())
        p->SetVariable(name.toStdString(), value.toStdString());
    update();
}

bool FlashControl::Playing() const
{
    return runtime() && runtime()->Playing();
}

void FlashControl::setPlaying(bool playing)
{
    if (rt::Player* p = runtime())
        p->SetPlaying(playing);
}

bool FlashControl::Loop() const
{
    return runtime() && runtime()->Loop();
}

void FlashControl::setLoop(bool loop)
{
    if (rt::Player* p = runtime())
        p->SetLoop(loop);
}

int FlashControl::FrameNum() const
{
    return runtime() ? runtime()->FrameNum() : -1;
}

int FlashControl::TotalFrames() const
{
    return runtime() ? runtime()->TotalFrames() : 0;
}

int FlashControl::Quality() const
{
    if (!runtime())
        return kQualityMedium;
    switch (runtime()->qualityLevel()) {
    case rt::QualityLevel::Low:
        return 0;
    case rt::QualityLevel::High:
        return 1;
    case rt::QualityLevel::AutoLow:
        return 2;
    case rt::QualityLevel::AutoHigh:
        return 3;
    case rt::QualityLevel::Medium:
        break;
    }
    return kQualityMedium;
}

void FlashControl::setQuality(int quality)
{
    if (quality >= 0 && quality <= kQualityMedium)
        setQuality2(QString::fromLatin1(kQualityByNumber[quality]));
}

QString FlashControl::Quality2() const
{
    return runtime() ? QString::fromStdString(runtime()->Quality2()) : QString();
}

void FlashControl::setQuality2(const QString& quality)
{
    if (rt::Player* p = runtime())
        p->SetQuality2(quality.toStdString());
    update();
}

int FlashControl::ScaleMode() const
{
    return runtime() ? runtime()->ScaleMode() : 0;
}

void FlashControl::setScaleMode(int mode)
{
    if (rt::Player* p = runtime())
        p->SetScaleMode(mode);
    update();
}

QString FlashControl::BGColor() const
{
    return runtime() ? QString::fromStdString(runtime()->BGColor()) : QString();
}

void FlashControl::setBGColor(const QString& rrggbb)
{
    if (rt::Player* p = runtime())
        p->SetBGColor(rrggbb.toStdString());
    update();
}

int FlashControl::FlashVersion() const
{
    return rt::Player::kFlashVersion;
}

StageMapping FlashControl::stageMapping() const
{
    if (!runtime() || runtime()->FrameNum() < 0)
        return MapStage(0, 0, 0, 0, width(), height(), ScaleMode());
    const swf::Rect stage = runtime()->stageRect();
    return MapStage(stage.xMin, stage.yMin, stage.xMax, stage.yMax, width(), height(), ScaleMode());
}

void FlashControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void FlashControl::renderFrame()
{
    Engine& e = *m_engine;
    // The buffer has the widget's size in device pixels (sharp on scaled
    // screens); the image wraps its memory and says how it scales.
    const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
    const int w = std::max(1, int(std::lround(width() * ratio)));
    const int h = std::max(1, int(std::lround(height() * ratio)));
    if (e.buffer.width() != w || e.buffer.height() != h || m_image.isNull()) {
        e.buffer = gfx::Bitmap(w, h);
        m_image = QImage(reinterpret_cast<uchar*>(e.buffer.pixels()), w, h, int(e.buffer.stride()),
                         QImage::Format_RGBA8888_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
    }
    // What the stage shows now, placed by the scale mode, played into the buffer.
    if (runtime()) {
        // Scripts see the screen this widget is on, and positions rounded
        // in its device pixels.
        runtime()->setDevicePixelRatio(ratio);
        if (const QScreen* s = screen())
            runtime()->setScreenSize(s->size().width(), s->size().height());
        rt::buildDisplayList(*runtime(), w, h, e.list);
    } else {
        e.list.clear();
        e.list.background = gfx::Rgba{255, 255, 255, 255};
    }
    e.renderer.render(e.list, e.buffer.view());
}

void FlashControl::pointerAt(const QPointF& at)
{
    const StageMapping m = stageMapping();
    const gfx::Point stage{m.toTwipsX(at.x()), m.toTwipsY(at.y())};
    runtime()->mouseMove(stage.x, stage.y);
    // A hand over what can be clicked, as the player shows it.
    const bool interactive = runtime()->input().topInteractive(stage) != nullptr;
    if (interactive != (cursor().shape() == Qt::PointingHandCursor))
        setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FlashControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!runtime())
        return;
    pointerAt(event->position());
    update();
}

void FlashControl::mousePressEvent(QMouseEvent* event)
{
    if (!runtime() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    pointerAt(event->position());
    runtime()->mouseDown();
    update();
}

void FlashControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!runtime() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pointerAt(event->position());
    runtime()->mouseUp();
    update();
}

void FlashControl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (runtime())
        runtime()->mouseLeave();
}

void FlashControl::keyPressEvent(QKeyEvent* event)
{
    const FlashKey k = TranslateKey(event->key(), event->modifiers() & Qt::KeypadModifier, event->text());
    if (!runtime() || (k.code == 0 && k.ascii == 0)) {
        event->ignore();
        return;
    }
    runtime()->keyDown(k.code, k.ascii);
    update();
}

void FlashControl::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats its presses only, as the movie expects.
    const FlashKey k = TranslateKey(event->key(), event->modifiers() & Qt::KeypadModifier, event->text());
    if (!runtime() || event->isAutoRepeat() || (k.code == 0 && k.ascii == 0)) {
        event->ignore();
        return;
    }
    runtime()->keyUp(k.code, k.ascii);
    update();
}

void FlashControl::paintEvent(QPaintEvent*)
{
    renderFrame();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

} // namespace platform

#include "platform/widgets/FlashControl.h"

#include "app/AppError.h"

#include <QStringList>

namespace platform {

// FIXME: the movie runtime is not part of the build yet. Until it is, the
// control keeps its properties but cannot be created as a player: every
// member that needs a movie raises error 339, and nothing plays.
struct FlashControl::State {
    bool loop = true;
    bool playing = true;
    QString quality2 = QStringLiteral("Medium");
    int scaleMode = 2;
    QString bgColor = QStringLiteral("FFFFFF");
};

namespace {
[[noreturn]] void notCreated()
{
    throw app::AppError(app::kErrCantCreateComponent, QStringLiteral("FlashControl"),
                        QStringLiteral("ActiveX component can't create object"));
}

const QStringList& qualityNames()
{
    static const QStringList names = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High"),
                                      QStringLiteral("AutoLow"), QStringLiteral("AutoHigh")};
    return names;
}
} // namespace

FlashControl::FlashControl(QWidget* parent) : QWidget(parent), m_state(new State) {}

FlashControl::~FlashControl()
{
    delete m_state;
}

bool FlashControl::isCreated() const { return false; }
void FlashControl::Play() { m_state->playing = true; }
void FlashControl::Stop() { m_state->playing = false; }
void FlashControl::Rewind() { m_state->playing = false; }
void FlashControl::Forward() { m_state->playing = false; }
void FlashControl::Back() { m_state->playing = false; }
void FlashControl::GotoFrame(int) {}
void FlashControl::LoadMovie(int, const QString&) { notCreated(); }
void FlashControl::SetVariable(const QString&, const QString&) { notCreated(); }
bool FlashControl::Playing() const { return m_state->playing; }
void FlashControl::setPlaying(bool playing) { m_state->playing = playing; }
bool FlashControl::Loop() const { return m_state->loop; }
void FlashControl::setLoop(bool loop) { m_state->loop = loop; }
int FlashControl::FrameNum() const { return -1; }
int FlashControl::TotalFrames() const { return 0; }

int FlashControl::Quality() const
{
    const QString& q = m_state->quality2;
    if (q == QLatin1String("Low"))
        return 0;
    if (q == QLatin1String("High"))
        return 1;
    if (q == QLatin1String("AutoLow"))
        return 2;
    if (q == QLatin1String("AutoHigh"))
        return 3;
    return kQualityMedium;
}

void FlashControl::setQuality(int quality)
{
    static const char* const kByNumber[] = {"Low", "High", "AutoLow", "AutoHigh", "Medium"};
    if (quality >= 0 && quality <= kQualityMedium)
        m_state->quality2 = QString::fromLatin1(kByNumber[quality]);
}

QString FlashControl::Quality2() const { return m_state->quality2; }

void FlashControl::setQuality2(const QString& quality)
{
    for (const QString& name : qualityNames())
        if (name.compare(quality, Qt::CaseInsensitive) == 0)
            m_state->quality2 = name;
}

int FlashControl::ScaleMode() const { return m_state->scaleMode; }

void FlashControl::setScaleMode(int mode)
{
    if (mode >= 0 && mode <= 2)
        m_state->scaleMode = mode;
}

QString FlashControl::BGColor() const { return m_state->bgColor; }

void FlashControl::setBGColor(const QString& rrggbb)
{
    if (rrggbb.size() == 6)
        m_state->bgColor = rrggbb.toUpper();
}

int FlashControl::FlashVersion() const { return 8 << 16; }

} // namespace platform

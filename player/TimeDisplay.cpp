#include "player/TimeDisplay.h"

#include <cmath>
#include <limits>

namespace player {

namespace {
// Rounds to a 16-bit integer, halves to even; a value that is not finite or
// does not fit is a failed step and gives 0.
int16_t roundedInt16(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max())
        return 0;
    return static_cast<int16_t>(r);
}
} // namespace

QString GetTime(int32_t frame, double frameRate)
{
    // 2. The time in seconds.
    const double t = double(frame) / frameRate;
    // 3. Whole seconds within the minute; the remainder keeps the dividend's sign.
    const int16_t s = static_cast<int16_t>(roundedInt16(t) % 60);
    // 4. Minutes from what the seconds leave.
    const int16_t m = std::isfinite(t) ? roundedInt16((t - s) / 60.0) : int16_t(0);
    // 5. "m:ss".
    return QString::number(m) + (s >= 10 ? QStringLiteral(":") : QStringLiteral(":0")) + QString::number(s);
}

std::optional<QString> TimeInfoText(int32_t timeMode, int32_t frameNum, int32_t totalFrames, double frameRate)
{
    switch (timeMode) {
    case 0:
        return QStringLiteral("Прошло времени: ") + GetTime(frameNum, frameRate);
    case 1:
        return QStringLiteral("Осталось времени: ") + GetTime(totalFrames - frameNum, frameRate);
    case 2:
        return QStringLiteral("Всего времени: ") + GetTime(totalFrames, frameRate);
    case 3:
        return QStringLiteral("Прошло кадров: ") + QString::number(frameNum);
    case 4:
        return QStringLiteral("Осталось кадров: ") + QString::number(int64_t(totalFrames) - frameNum);
    case 5:
        return QStringLiteral("Всего кадров: ") + QString::number(totalFrames);
    default:
        return std::nullopt;
    }
}

int32_t NextTimeMode(int32_t timeMode)
{
    const int64_t next = int64_t(timeMode) + 1;
    return next > 5 ? 0 : int32_t(next);
}

} // namespace player

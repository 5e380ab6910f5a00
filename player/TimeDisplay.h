#pragma once
// The time and frame texts of the status display. The status timer turns the
// Flash control's frame counters into TimeInfo with these; skins show it.

#include <QString>

#include <cstdint>
#include <optional>

namespace player {

// The time at which frame number frame is reached at frameRate frames per
// second, as minutes and seconds: seconds rounded (halves to even) and taken
// modulo 60, minutes rounded from what is left ("1:02", "0:04", "120:00").
// A step that gives no finite 16-bit value counts as 0, so a rate of 0 gives
// "0:00".
QString GetTime(int32_t frame, double frameRate);

// TimeInfo for a TimeMode of 0 to 5 ("Прошло времени: 0:02", "Осталось
// кадров: 70", ...); no value for other modes, which leave TimeInfo alone.
std::optional<QString> TimeInfoText(int32_t timeMode, int32_t frameNum, int32_t totalFrames, double frameRate);

// The next TimeMode: one more, and 0 after 5 (or after any out-of-range mode).
int32_t NextTimeMode(int32_t timeMode);

} // namespace player

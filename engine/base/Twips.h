#pragma once
// Twips, the coordinate unit of SWF movies: 20 twips are one pixel at 100 %.
// (The program's window code also speaks of twips at 15 per pixel: that is the
// desktop's unit and lives with the program, not here.)

#include <cmath>
#include <cstdint>

namespace base {

constexpr int kTwipsPerPixel = 20;

constexpr double twipsToPixels(int64_t twips) { return double(twips) / kTwipsPerPixel; }
inline int32_t pixelsToTwips(double pixels) { return int32_t(std::lround(pixels * kTwipsPerPixel)); }
// Whole pixels, halves to the even neighbour.
inline int64_t twipsToWholePixels(int64_t twips) { return int64_t(std::nearbyint(double(twips) / kTwipsPerPixel)); }

} // namespace base

/*
 * Computes a window's outer size by putting width and height through one formula, and converts the
 * result back to pixels.
 */
#include "player/Zoom.h"

#include <cmath>

namespace player {

namespace {
int64_t roundHalfEven(double v)
{
    return static_cast<int64_t>(std::nearbyint(v)); // default rounding mode: halves to even
}

int64_t side(int32_t percent, int32_t frame, int32_t offset, int32_t skinOffset, int32_t minimum)
{
    // Starting from double avoids 32-bit overflow, and the sum is rounded only once.
    const double t = double(percent) * frame * kTwipsPerPixel / 100.0 + double(offset) * kTwipsPerPixel +
                     double(skinOffset) * kTwipsPerPixel;
    const int64_t rounded = roundHalfEven(t);
    const int64_t least = int64_t(minimum) * kTwipsPerPixel;
    return rounded < least ? least : rounded;
}
} // namespace

TwipSize ZoomOuterSize(const ZoomInput& in)
{
    return {side(in.percent, in.frameWidth, in.xOffset, in.skinXOffset, in.minWidth),
            side(in.percent, in.frameHeight, in.yOffset, in.skinYOffset, in.minHeight)};
}

int TwipsToPixels(int64_t twips)
{
    // Twips are whole and 15 is odd, so no exact half arises: 23 twips give 1.53, hence 2.
    return static_cast<int>(roundHalfEven(double(twips) / kTwipsPerPixel));
}

} // namespace player

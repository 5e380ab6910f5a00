#pragma once
// The window-size arithmetic of ZoomFlash. Window geometry the program
// computes is in twips, 15 to a pixel, rounded to whole twips with halves to
// the even neighbour.

#include <cstdint>

namespace player {

inline constexpr int kTwipsPerPixel = 15;

struct TwipSize {
    int64_t width = 0;  // twips
    int64_t height = 0; // twips
    bool operator==(const TwipSize&) const = default;
};

// What the zoom needs to know, all in pixels but percent.
struct ZoomInput {
    int32_t percent = 100;
    int32_t frameWidth = 0, frameHeight = 0; // stage
    int32_t xOffset = 0, yOffset = 0;        // outer minus client size of the window
    int32_t skinXOffset = 0, skinYOffset = 0;
    int32_t minWidth = 0, minHeight = 0;     // the skin's minimum outer size
};

// The outer window size that shows the movie at percent of its stage size:
// percent × stage × 15 / 100 + offsets × 15, each rounded (halves to even) and
// held at least at the minimum size × 15. 200 % of 550 × 400 with offsets 8
// and 46 gives 16620 × 12690 twips (1108 × 846 pixels).
TwipSize ZoomOuterSize(const ZoomInput& in);

// Twips to whole pixels, halves to even.
int TwipsToPixels(int64_t twips);

} // namespace player

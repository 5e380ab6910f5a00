#pragma once
// Where the stage lies in the control: the mapping from stage twips to the
// control's pixels for each ScaleMode, and back for the pointer.

#include <cstdint>

namespace platform {

// x' = scaleX × x + offsetX, y' = scaleY × y + offsetY; x, y in twips,
// x', y' in pixels of the control.
struct StageMapping {
    double scaleX = 1.0 / 20;
    double scaleY = 1.0 / 20;
    double offsetX = 0;
    double offsetY = 0;

    double toPixelX(double twipsX) const { return scaleX * twipsX + offsetX; }
    double toPixelY(double twipsY) const { return scaleY * twipsY + offsetY; }
    double toTwipsX(double pixelX) const { return (pixelX - offsetX) / scaleX; }
    double toTwipsY(double pixelY) const { return (pixelY - offsetY) / scaleY; }
};

// The stage rectangle (twips) shown in a control of width × height pixels:
//   0 show all   the whole stage, uniformly scaled, centred (bands at two sides);
//   1 no border  the stage fills the control, uniformly scaled, centred (cut at two sides);
//   2 exact fit  the stage stretched to the control in each direction.
// An empty stage or control gives the plain 1:1 mapping.
StageMapping MapStage(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int width, int height, int scaleMode);

} // namespace platform

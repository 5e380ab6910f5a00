#pragma once
// A bitmap character placed directly (PlaceObject3 with an image, or
// attachBitmap): draws the decoded pixels, one pixel a twip scaled by 20.

#include "runtime/DisplayObject.h"

namespace rt {

class Bitmap : public DisplayObject {
public:
    Bitmap(std::shared_ptr<const MovieLibrary> library, const Character* character);
    gfx::Rect localBounds() const override;
    bool smoothing = false;
};

} // namespace rt

#pragma once
// A bitmap placed directly: a bitmap character (PlaceObject3 with an image),
// or the pixels of a script's BitmapData (attachBitmap), which it shows as
// they are at each frame. One bitmap pixel is 20 twips.

#include "runtime/DisplayObject.h"
#include "gfx/Shape.h"

namespace rt {

class ScriptBitmap;

class Bitmap : public DisplayObject {
public:
    Bitmap(std::shared_ptr<const MovieLibrary> library, const Character* character);
    // attachBitmap: shows `pixels`, and every later change to them.
    Bitmap(std::shared_ptr<const MovieLibrary> library, std::shared_ptr<ScriptBitmap> pixels);
    gfx::Rect localBounds() const override;
    // What to draw now (null: nothing, a missing character or a disposed
    // bitmap).
    gfx::BitmapRef pixels() const;
    bool smoothing = false;

private:
    std::shared_ptr<ScriptBitmap> m_script;
};

} // namespace rt

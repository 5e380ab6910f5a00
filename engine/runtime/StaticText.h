#pragma once
// A placed DefineText/DefineText2: glyph runs of embedded fonts. The glyph
// outlines are turned into one gfx::Shape per character, cached in the library.

#include "runtime/DisplayObject.h"

namespace rt {

class StaticText : public DisplayObject {
public:
    StaticText(std::shared_ptr<const MovieLibrary> library, const Character* character);
    gfx::Rect localBounds() const override;
    // On a glyph's outline, not merely inside the text's rectangle.
    bool hitTestLocal(gfx::Point local) const override;
};

} // namespace rt

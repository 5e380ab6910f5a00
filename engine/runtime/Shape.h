#pragma once
// A placed shape character (DefineShape 1-4). Its geometry is converted once
// per character into a gfx::Shape (ShapeConverter) and shared by every
// instance; the object itself only carries its placement.

#include "runtime/DisplayObject.h"

namespace rt {

class Shape : public DisplayObject {
public:
    Shape(std::shared_ptr<const MovieLibrary> library, const Character* character);
    gfx::Rect localBounds() const override;
    bool hitTestLocal(gfx::Point local) const override;
};

} // namespace rt

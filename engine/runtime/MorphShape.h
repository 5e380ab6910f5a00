#pragma once
// A placed morph shape (DefineMorphShape 1-2): drawn at its ratio, which the
// timeline sets with each PlaceObject (0 the start shape, 65535 the end).
// The interpolated gfx::Shape is kept per instance and rebuilt only when the
// ratio changes. Scripts measure it by its start shape; drawing and the
// shape-flag hit test follow the ratio.

#include "runtime/DisplayObject.h"

namespace rt {

class MorphShape : public DisplayObject {
public:
    MorphShape(std::shared_ptr<const MovieLibrary> library, const Character* character);
    // The start shape's bounds (what scripts measure, at any ratio).
    gfx::Rect localBounds() const override;
    // The bounds of the shape as drawn at the current ratio.
    gfx::Rect boundsAtRatio() const;
    bool hitTestLocal(gfx::Point local) const override;

    // The shape at the current ratio (built on first use after a change).
    std::shared_ptr<const gfx::Shape> shapeAtRatio() const;

private:
    mutable std::shared_ptr<const gfx::Shape> m_cache;
    mutable int m_cacheRatio = -1;
};

} // namespace rt

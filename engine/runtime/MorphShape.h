#pragma once
// A placed morph shape (DefineMorphShape 1-2): drawn at its ratio, which the
// timeline sets with each PlaceObject (0 the start shape, 65535 the end).
// The interpolated gfx::Shape is kept per instance and rebuilt only when the
// ratio changes.

#include "runtime/DisplayObject.h"

namespace rt {

class MorphShape : public DisplayObject {
public:
    MorphShape(std::shared_ptr<const MovieLibrary> library, const Character* character);
    gfx::Rect localBounds() const override;
    bool hitTestLocal(gfx::Point local) const override;

    // The shape at the current ratio (built on first use after a change).
    std::shared_ptr<const gfx::Shape> shapeAtRatio() const;

private:
    mutable std::shared_ptr<const gfx::Shape> m_cache;
    mutable int m_cacheRatio = -1;
};

} // namespace rt

#include "runtime/MorphShape.h"

#include "runtime/ShapeConverter.h"

namespace rt {

MorphShape::MorphShape(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::MorphShape, std::move(library), character)
{
}

gfx::Rect MorphShape::localBounds() const
{
    const swf::MorphShapeDefinition* def = m_character->as<swf::DefineMorphShape>();
    if (!def)
        def = m_character->as<swf::DefineMorphShape2>();
    if (!def)
        return {};
    double t = m_ratio / 65535.0;
    auto lerp = [t](int32_t a, int32_t b) { return a + (b - a) * t; };
    return {lerp(def->startBounds.xMin, def->endBounds.xMin), lerp(def->startBounds.yMin, def->endBounds.yMin),
            lerp(def->startBounds.xMax, def->endBounds.xMax), lerp(def->startBounds.yMax, def->endBounds.yMax)};
}

std::shared_ptr<const gfx::Shape> MorphShape::shapeAtRatio() const
{
    if (!m_cache || m_cacheRatio != m_ratio) {
        m_cache = morphShapeAt(*m_library, *m_character, m_ratio);
        m_cacheRatio = m_ratio;
    }
    return m_cache;
}

bool MorphShape::hitTestLocal(gfx::Point local) const
{
    return DisplayObject::hitTestLocal(local) && shapeContains(*shapeAtRatio(), local);
}

} // namespace rt

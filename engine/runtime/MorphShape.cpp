/*
 * Answers size and hit queries for a shape that blends from a start to an end form by `m_ratio`.
 * The box is interpolated on each call, while the outline is built on demand and kept for the last
 * ratio asked. The hit test tries the box first and needs the outline only for points within it.
 */
#include "runtime/MorphShape.h"

#include "runtime/ShapeConverter.h"

namespace rt {

MorphShape::MorphShape(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::MorphShape, std::move(library), character)
{
}

namespace {

const swf::MorphShapeDefinition* definitionOf(const Character& c)
{
    if (const auto* d = c.as<swf::DefineMorphShape>())
        return d;
    return c.as<swf::DefineMorphShape2>();
}

} // namespace

gfx::Rect MorphShape::localBounds() const
{
    // Sizes, getBounds and hitTest without the shape flag see the start
    // shape's rectangle whatever the ratio.
    const swf::MorphShapeDefinition* def = definitionOf(*m_character);
    return def ? toRect(def->startBounds) : gfx::Rect{};
}

gfx::Rect MorphShape::boundsAtRatio() const
{
    const swf::MorphShapeDefinition* def = definitionOf(*m_character);
    if (!def)
        return {};
    // Ratio 0 gives the start box, 65535 the end box; an edge going from 0 to 200 is at about 100
    // for 32768.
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
    // The painted shape at the ratio, as it is drawn.
    gfx::Rect b = boundsAtRatio();
    // Points on the box's edge go on to the outline test.
    if (b.isEmpty() || local.x < b.x0 || local.x > b.x1 || local.y < b.y0 || local.y > b.y1)
        return false;
    return shapeContains(*shapeAtRatio(), local, halfStagePixel());
}

} // namespace rt

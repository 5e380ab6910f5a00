/*
 * Answers for the bounds and the hit test of a placed shape: bounds come straight from whichever
 * shape definition the character holds, hits from the converted geometry cached on the character.
 */
#include "runtime/Shape.h"

#include "runtime/ShapeConverter.h"

namespace rt {

Shape::Shape(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::Shape, std::move(library), character)
{
}

gfx::Rect Shape::localBounds() const
{
    if (auto* def = m_character ? m_character->as<swf::DefineShape>() : nullptr)
        return toRect(def->bounds);
    if (auto* d2 = m_character->as<swf::DefineShape2>())
        return toRect(d2->bounds);
    if (auto* d3 = m_character->as<swf::DefineShape3>())
        return toRect(d3->bounds);
    if (auto* d4 = m_character->as<swf::DefineShape4>())
        return toRect(d4->bounds);
    return {};
}

bool Shape::hitTestLocal(gfx::Point local) const
{
    // The base test goes first, so a point it refuses costs no walk over the edges.
    if (!DisplayObject::hitTestLocal(local))
        return false;
    return shapeContains(*shapeOfCharacter(*m_library, *m_character), local, halfStagePixel());
}

} // namespace rt

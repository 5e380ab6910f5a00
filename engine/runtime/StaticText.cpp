#include "runtime/StaticText.h"

#include "runtime/ShapeConverter.h"
#include "runtime/TextShapes.h"

namespace rt {

StaticText::StaticText(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::StaticText, std::move(library), character)
{
}

gfx::Rect StaticText::localBounds() const
{
    const swf::TextDefinition* def = m_character->as<swf::DefineText>();
    if (!def)
        def = m_character->as<swf::DefineText2>();
    if (!def)
        return {};
    return toRect(def->bounds); // already in character space
}

bool StaticText::hitTestLocal(gfx::Point local) const
{
    // A text set for advanced anti-aliasing is hit anywhere in the box its
    // rectangle takes in the parent's space.
    if (m_character->textSettings && m_character->textSettings->useFlashType) {
        gfx::Rect box = localBounds().mapped(m_matrix);
        gfx::Point p = m_matrix.map(local);
        return !box.isEmpty() && p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
    }
    if (!DisplayObject::hitTestLocal(local))
        return false;
    auto shape = staticTextShape(*m_library, *m_character);
    return shape && shapeContains(*shape, local);
}

} // namespace rt

#include "runtime/StaticText.h"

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

} // namespace rt

#include "runtime/EditText.h"

#include "runtime/MovieFonts.h"

#include <algorithm>

namespace rt {

EditText::EditText(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::EditText, std::move(library), character)
{
    if (const swf::DefineEditText* r = record()) {
        m_field = std::make_unique<text::TextField>(*r, m_library->fonts());
        variableName = r->variableName;
        if (const swf::CSMTextSettings* t = character->textSettings) {
            m_field->advancedAntiAlias = t->useFlashType == 1;
            m_field->gridFit = uint8_t(std::min<int>(t->gridFit, 2));
            m_field->thickness = t->thickness;
            m_field->sharpness = t->sharpness;
        }
    } else {
        m_field = std::make_unique<text::TextField>(0, 0, 2000, 400, m_library->fonts());
    }
}

EditText::EditText(std::shared_ptr<const MovieLibrary> library, double x, double y, double width, double height)
    : DisplayObject(DisplayKind::EditText, std::move(library), nullptr)
{
    m_field = std::make_unique<text::TextField>(x, y, width, height, m_library->fonts());
}

gfx::Rect EditText::localBounds() const
{
    return m_field->bounds();
}

} // namespace rt

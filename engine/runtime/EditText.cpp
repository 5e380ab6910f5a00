#include "runtime/EditText.h"

#include "runtime/MovieFonts.h"

#include <algorithm>

namespace rt {

EditText::EditText(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::EditText, std::move(library), character)
{
    if (const swf::DefineEditText* r = record()) {
        m_field = std::make_unique<text::TextField>(*r, m_library->fonts(), m_library->swfVersion());
        variableName = r->variableName;
        if (const swf::CSMTextSettings* t = character->textSettings) {
            m_field->advancedAntiAlias = t->useFlashType == 1;
            m_field->gridFit = uint8_t(std::min<int>(t->gridFit, 2));
            m_field->thickness = t->thickness;
            m_field->sharpness = t->sharpness;
        }
    } else {
        m_field = std::make_unique<text::TextField>(0, 0, 2000, 400, m_library->fonts());
        m_field->swfVersion = m_library->swfVersion();
    }
}

EditText::EditText(std::shared_ptr<const MovieLibrary> library, double x, double y, double width, double height)
    : DisplayObject(DisplayKind::EditText, std::move(library), nullptr)
{
    m_field = std::make_unique<text::TextField>(x, y, width, height, m_library->fonts());
    m_field->swfVersion = m_library->swfVersion();
}

double EditText::x() const
{
    return (m_matrix.tx + m_field->bounds().x0) / 20.0;
}

double EditText::y() const
{
    return (m_matrix.ty + m_field->bounds().y0) / 20.0;
}

void EditText::setX(double px)
{
    DisplayObject::setX(px - m_field->bounds().x0 / 20.0);
}

void EditText::setY(double px)
{
    DisplayObject::setY(px - m_field->bounds().y0 / 20.0);
}

std::shared_ptr<EditText> EditText::freshCopy() const
{
    auto copy = character() ? std::make_shared<EditText>(m_library, character())
                            : std::make_shared<EditText>(m_library, 0.0, 0.0, 0.0, 0.0);
    if (!character())
        copy->field().input = m_field->input; // the one setting a script's field passes on
    copy->setTimelineTransform(matrix());
    copy->setColorTransform(colorTransform());
    return copy;
}

gfx::Rect EditText::localBounds() const
{
    return m_field->bounds();
}

} // namespace rt

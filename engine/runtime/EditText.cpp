#include "runtime/EditText.h"

namespace rt {

EditText::EditText(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::EditText, std::move(library), character)
{
    if (const swf::DefineEditText* r = record()) {
        if (r->initialText)
            text = *r->initialText;
        variableName = r->variableName;
    }
}

gfx::Rect EditText::localBounds() const
{
    const swf::DefineEditText* r = record();
    return r ? toRect(r->bounds) : gfx::Rect{};
}

} // namespace rt

#pragma once
// A placed DefineEditText: a text field with its text, which scripts read
// and write (through `text`, or the variable it is bound to). Text layout and
// drawing with embedded and device fonts come with the text work; until then
// the field draws its border and background only.
// FIXME: text layout and glyph drawing of edit texts are not done yet.

#include "runtime/DisplayObject.h"

namespace rt {

class EditText : public DisplayObject {
public:
    EditText(std::shared_ptr<const MovieLibrary> library, const Character* character);
    gfx::Rect localBounds() const override;

    const swf::DefineEditText* record() const { return character()->as<swf::DefineEditText>(); }
    std::string text;         // the field's text (plain, UTF-8)
    std::string variableName; // the variable it shows, from the record; scripts may change it
};

} // namespace rt

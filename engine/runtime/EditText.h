#pragma once
// A placed DefineEditText, or a field a script made with createTextField. It
// owns the field's model (text::TextField: text, formats, layout, scrolling,
// editing, drawing) and forwards to it; scripts reach the model through
// field(). The variable binding (`variableName`) is kept here for the VM.

#include "runtime/DisplayObject.h"
#include "runtime/text/TextField.h"

#include <memory>

namespace rt {

class EditText : public DisplayObject {
public:
    EditText(std::shared_ptr<const MovieLibrary> library, const Character* character);
    // A script-made field with a box in twips.
    EditText(std::shared_ptr<const MovieLibrary> library, double x, double y, double width, double height);
    gfx::Rect localBounds() const override;
    // Flash places a field by the corner of its box: the box's offset in the
    // field's own space counts into _x and _y.
    double x() const override;
    double y() const override;
    void setX(double px) override;
    void setY(double px) override;
    // A fresh field of the same definition (an empty one for a script's
    // field) with this one's transform, for duplicateMovieClip.
    std::shared_ptr<EditText> freshCopy() const;

    const swf::DefineEditText* record() const { return character() ? character()->as<swf::DefineEditText>() : nullptr; }
    // The field's model; drawing lays it out, so it is reachable from const objects.
    text::TextField& field() const { return *m_field; }
    std::string variableName; // the variable it shows, from the record; scripts may change it

private:
    std::unique_ptr<text::TextField> m_field;
};

} // namespace rt

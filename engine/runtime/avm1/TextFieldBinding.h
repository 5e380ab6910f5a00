#pragma once
// The script side of text: the TextFormat class and the TextField object's
// properties and methods, over the runtime's text field model
// (rt::text::TextField). The stage that creates a text field's script object
// attaches the model with attachTextField(); ClipObject-style objects forward
// their unknown names to textFieldGet/textFieldSet.

#include "runtime/avm1/Object.h"
#include "runtime/text/TextField.h"

#include <string_view>

namespace rt {
class EditText;
}

namespace rt::avm1 {

class Vm;

// The native slot of a TextField script object.
struct TextFieldLink : Object::NativeData {
    rt::text::TextField* field = nullptr; // owned by the display object
};

void attachTextField(Object* scriptObject, rt::text::TextField* field);
// A field's new script object is a broadcaster that listens to itself
// (its _listeners start with it), as Flash makes every TextField.
void initTextFieldObject(Vm& vm, Object* scriptObject);
rt::text::TextField* textFieldOf(Object* scriptObject);

// TextFormat (global class) and the methods of TextField.prototype
// (getTextFormat, setTextFormat, getNewTextFormat, setNewTextFormat,
// replaceSel, replaceText) and TextField.getFontList. vm.textFieldProto must
// exist; it is created when missing.
void installText(Vm& vm, Object* global);

// A TextField property by name (text, htmlText, scroll, autoSize, ...). True when
// the name is one of them.
bool textFieldGet(Vm& vm, rt::text::TextField& field, std::string_view name, Value& out);
bool textFieldSet(Vm& vm, rt::text::TextField& field, std::string_view name, const Value& v);

// Variable binding of a field (its `variable`, resolved from its parent clip;
// "a.b.name" and "/a/b:name" name other timelines):
// - bindTextField: when the field is placed or given a variable, a variable
//   that does not exist yet takes the field's text (an empty text sets none);
// - boundTextGet/Set: `text` of a bound field reads and writes the variable
//   (false when the field is not bound there);
// - syncBoundField: the field shows the variable's value (at a frame's end).
void bindTextField(Vm& vm, EditText& field);
bool boundTextGet(Vm& vm, EditText& field, Value& out);
bool boundTextSet(Vm& vm, EditText& field, const Value& v);
void syncBoundField(Vm& vm, EditText& field);

// Conversions between script TextFormat objects and the model's formats.
Object* newTextFormatObject(Vm& vm, const rt::text::TextFormat& f);
rt::text::TextFormat textFormatFromObject(Vm& vm, Object* o);

} // namespace rt::avm1

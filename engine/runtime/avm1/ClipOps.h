#pragma once
// The timeline operations the interpreter's SWF 3/4 actions perform on a clip
// object. Implemented by the display-list side (Clip.cpp); every function
// accepts any object and does nothing when it is not a live clip.

#include "runtime/avm1/Value.h"

#include <string>
#include <string_view>

namespace rt::avm1 {

class Object;
class Vm;

// The property names of GetProperty/SetProperty by their index (0.._ymouse), or nullptr.
const char* clipPropertyName(int index);
// The index of a property name (any case), or -1.
int clipPropertyIndex(std::string_view name);
// What GetProperty reads: the display property itself, even where a child
// of the same name hides it from member access.
Value clipGetProperty(Vm& vm, Object* target, const char* name);

void clipGotoFrame(Vm& vm, Object* clip, int frame, bool play); // frame counted from 0
bool clipGotoLabel(Vm& vm, Object* clip, const std::string& label, bool play);
// GotoFrame2's operand: a number, or a text naming a label, a number, or "target:frame".
void clipGotoValue(Vm& vm, Object* clip, const Value& frame, bool play, int bias);
// The Call action: runs the frame's actions now, without going there.
void clipCallFrame(Vm& vm, Object* clip, const Value& frame);
void clipPlay(Object* clip, bool play);
void clipStep(Vm& vm, Object* clip, int delta);
bool clipFrameLoaded(Object* clip, int frame); // frame counted from 0
void clipClone(Vm& vm, Object* clip, const std::string& name, int depth); // depth of the display list
void clipRemove(Vm& vm, Object* clip);
void clipStartDrag(Vm& vm, Object* clip, bool lockCenter, bool constrain, double x1, double y1, double x2, double y2);
void clipStopDrag(Vm& vm);
// A clip object that has been removed from the display list.
bool clipIsDead(Object* clip);

} // namespace rt::avm1

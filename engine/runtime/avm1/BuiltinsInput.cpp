// Key and Mouse: the keyboard and pointer as scripts see them. Both are
// broadcasters (AsBroadcaster); the bridge sends their listeners onKeyDown,
// onKeyUp, onMouseDown, onMouseUp, onMouseMove and onMouseWheel. The state
// they report (keys held, the last key, toggles) is kept by the player's
// rt::Interaction, so scripts and the pointer tracker agree.

#include "runtime/EditText.h"
#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>

namespace rt::avm1 {

namespace {

const Interaction* inputOf(Vm& vm)
{
    return vm.bridge() ? &vm.bridge()->player().input() : nullptr;
}

uint16_t keyArg(CallInfo& c)
{
    double n = c.vm.toNumber(c.arg(0));
    return n >= 0 && n < 256 ? uint16_t(n) : 0;
}

Value keyIsDown(CallInfo& c)
{
    const Interaction* in = inputOf(c.vm);
    return Value(in && c.count() > 0 && in->keyIsDown(keyArg(c)));
}

Value keyIsToggled(CallInfo& c)
{
    const Interaction* in = inputOf(c.vm);
    return Value(in && c.count() > 0 && in->keyIsToggled(keyArg(c)));
}

Value keyGetCode(CallInfo& c)
{
    const Interaction* in = inputOf(c.vm);
    return Value(double(in ? in->lastKeyCode() : 0));
}

Value keyGetAscii(CallInfo& c)
{
    const Interaction* in = inputOf(c.vm);
    return Value(double(in ? in->lastCharCode() : 0));
}

Value mouseShow(CallInfo&) { return Value(1.0); }
Value mouseHide(CallInfo&) { return Value(0.0); }

FocusControl* focusOf(Vm& vm) { return vm.bridge() ? &vm.bridge()->focus() : nullptr; }

Value selGetFocus(CallInfo& c)
{
    FocusControl* f = focusOf(c.vm);
    DisplayObject* d = f ? f->focused() : nullptr;
    if (!d)
        return Value::null();
    return Value(d->targetPath(false));
}

Value selSetFocus(CallInfo& c)
{
    FocusControl* f = focusOf(c.vm);
    if (!f || c.count() == 0)
        return Value(false);
    Value v = c.arg(0);
    if (v.isNullish())
        return Value(f->setFocus(nullptr));
    Object* o = v.asObject();
    if (!o && v.isString()) {
        Object* base = c.vm.bridge()->objectFor(*c.vm.bridge()->player().level(0));
        o = c.vm.resolveTarget(base, v.asString());
    }
    DisplayObject* d = o ? o->clip() : nullptr;
    return Value(d ? f->setFocus(d) : false);
}

// The focused text field's model, or null. Its selection counts only once a
// script set one since the field got the focus (before that: -1).
text::TextField* focusedField(Vm& vm, bool needSelection = true)
{
    FocusControl* f = focusOf(vm);
    auto* et = f ? dynamic_cast<EditText*>(f->focused()) : nullptr;
    if (!et || (needSelection && !f->selectionSet()))
        return nullptr;
    return &et->field();
}

Value selGetBeginIndex(CallInfo& c)
{
    text::TextField* t = focusedField(c.vm);
    return Value(t ? double(t->selectionBegin()) : -1.0);
}

Value selGetEndIndex(CallInfo& c)
{
    text::TextField* t = focusedField(c.vm);
    return Value(t ? double(t->selectionEnd()) : -1.0);
}

Value selGetCaretIndex(CallInfo& c)
{
    text::TextField* t = focusedField(c.vm);
    return Value(t ? double(t->caret()) : -1.0);
}

// setSelection(anchor, caret): indices clamp to the text (a missing caret
// goes to the end); the caret sits at the second.
Value selSetSelection(CallInfo& c)
{
    text::TextField* t = focusedField(c.vm, false);
    if (!t || c.count() == 0)
        return Value();
    auto index = [&](const Value& v, size_t ifNaN) {
        double n = c.vm.toNumber(v);
        if (std::isnan(n))
            return ifNaN;
        if (n <= 0)
            return size_t(0);
        return size_t(std::min(n, double(t->length())));
    };
    size_t anchor = index(c.arg(0), 0);
    size_t caret = index(c.arg(1), t->length());
    t->setSelection(anchor, caret);
    focusOf(c.vm)->noteSelectionSet();
    return Value();
}

// startDrag([lockCenter, [left, top, right, bottom]]) and stopDrag().
Value mcStartDrag(CallInfo& c)
{
    bool constrain = c.count() >= 5;
    clipStartDrag(c.vm, c.thisObject(), c.vm.toBoolean(c.arg(0)), constrain, c.vm.toNumber(c.arg(1)), c.vm.toNumber(c.arg(2)),
                  c.vm.toNumber(c.arg(3)), c.vm.toNumber(c.arg(4)));
    return Value();
}

Value mcStopDrag(CallInfo& c)
{
    clipStopDrag(c.vm);
    return Value();
}

void makeBroadcaster(Vm& vm, Object* o)
{
    Value arg(o);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&arg, 1));
}

} // namespace

void installInput(Vm& vm, Object* g)
{
    Object* key = vm.newObject();
    g->putFlags("Key", Value(key), kDontEnum);
    vm.method(key, "isDown", keyIsDown, 1);
    vm.method(key, "isToggled", keyIsToggled, 1);
    vm.method(key, "getCode", keyGetCode);
    vm.method(key, "getAscii", keyGetAscii);
    struct { const char* n; int code; } keys[] = {{"BACKSPACE", 8}, {"TAB", 9}, {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17},
        {"ALT", 18}, {"CAPSLOCK", 20}, {"ESCAPE", 27}, {"SPACE", 32}, {"PGUP", 33}, {"PGDN", 34}, {"END", 35}, {"HOME", 36},
        {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"INSERT", 45}, {"DELETEKEY", 46}};
    for (auto& k : keys)
        key->putFlags(k.n, Value(double(k.code)), kDontEnum | kDontDelete | kReadOnly);
    makeBroadcaster(vm, key);

    Object* mouse = vm.newObject();
    g->putFlags("Mouse", Value(mouse), kDontEnum);
    vm.method(mouse, "show", mouseShow);
    vm.method(mouse, "hide", mouseHide);
    makeBroadcaster(vm, mouse);

    vm.method(vm.movieClipProto, "startDrag", mcStartDrag);
    vm.method(vm.movieClipProto, "stopDrag", mcStopDrag);

    // Buttons and clips take the pointer and show the hand unless a script
    // says otherwise.
    for (Object* proto : {vm.movieClipProto, vm.buttonProto}) {
        // A button lists its enabled among its properties; a clip does not.
        proto->putFlags("enabled", Value(true), proto == vm.buttonProto ? 0 : kDontEnum);
        proto->putFlags("useHandCursor", Value(true), kDontEnum);
    }

    Object* selection = vm.newObject();
    g->putFlags("Selection", Value(selection), kDontEnum);
    vm.method(selection, "getFocus", selGetFocus);
    vm.method(selection, "setFocus", selSetFocus, 1);
    vm.method(selection, "getBeginIndex", selGetBeginIndex);
    vm.method(selection, "getEndIndex", selGetEndIndex);
    vm.method(selection, "getCaretIndex", selGetCaretIndex);
    vm.method(selection, "setSelection", selSetSelection, 2);
    makeBroadcaster(vm, selection);
}

} // namespace rt::avm1

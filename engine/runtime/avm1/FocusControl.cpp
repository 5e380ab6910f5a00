#include "runtime/avm1/FocusControl.h"

#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/input/Keys.h"

#include <cmath>

namespace rt::avm1 {

DisplayObject* FocusControl::focused() const
{
    auto f = m_focus.lock();
    return f && !f->isRemoved() ? f.get() : nullptr;
}

Object* FocusControl::scriptObject(DisplayObject& object) { return m_bridge.objectFor(object); }

bool FocusControl::canFocus(DisplayObject& object)
{
    // A level's root never takes the focus.
    if (object.isRemoved() || !object.parent())
        return false;
    switch (object.kind()) {
    case DisplayKind::EditText:
    case DisplayKind::Button:
        return true;
    case DisplayKind::MovieClip: {
        // Scripts may focus a clip that asks for it or acts as a button; the
        // tab order reaches others too (tabEnabled, tabIndex).
        Vm& vm = m_bridge.vm();
        if (vm.toBoolean(vm.get(scriptObject(object), "focusEnabled")))
            return true;
        return m_bridge.isButtonLike(*object.asClip());
    }
    default:
        return false;
    }
}

void FocusControl::pointerMoved()
{
    // The highlight of a focused button or clip goes (the pointer tracker
    // rolls it out unless the pointer is on it).
    m_keysActive = false;
}

void FocusControl::checkFocusShown()
{
    auto f = m_focus.lock();
    if (!f)
        return;
    bool shown = true, removed = false;
    for (DisplayObject* d = f.get(); d; d = d->parent()) {
        shown = shown && d->visible();
        removed = removed || d->isRemoved();
    }
    if (shown && !removed)
        return;
    // An object that leaves the stage still shows its path to the focus
    // handlers, as to its own unload handler.
    auto* o = dynamic_cast<ClipObject*>(scriptObject(*f));
    const bool was = o && o->unloading;
    if (o && removed)
        o->unloading = true;
    setFocus(nullptr);
    if (o)
        o->unloading = was;
}

bool FocusControl::setFocus(DisplayObject* object, RollEvents rolls)
{
    if (object && !canFocus(*object))
        return false;
    return moveFocus(object, rolls);
}

bool FocusControl::moveFocus(DisplayObject* object, RollEvents rolls)
{
    Vm& vm = m_bridge.vm();
    Player& player = m_bridge.player();
    std::shared_ptr<DisplayObject> keepOld = m_focus.lock();
    DisplayObject* old = keepOld.get();
    std::shared_ptr<DisplayObject> keepNew = object ? object->shared_from_this() : nullptr;
    auto valueOf = [&](DisplayObject* d) { return d ? Value(scriptObject(*d)) : Value::null(); };
    // A focused button or clip shows as hovered: it rolls out as the focus
    // leaves and over as it arrives.
    if (rolls == RollEvents::Now) {
        // Tab: what shows as hovered (the focus highlight or the pointer's
        // target) rolls out, the new focus rolls over and shows as hovered.
        if (DisplayObject* out = player.input().hovered(); out && !out->isRemoved())
            player.input().focusRoll(*out, false, true);
        else if (old && !old->isRemoved() && m_keysActive)
            player.input().focusRoll(*old, false, true);
        bool hoverable = object && (object->kind() == DisplayKind::Button || object->isClip());
        if (object)
            player.input().focusRoll(*object, true, true);
        player.input().setFocusHover(hoverable ? object : nullptr);
    } else if (rolls == RollEvents::Queued) {
        if (old && !old->isRemoved() && m_keysActive)
            player.input().focusRoll(*old, false, false);
        if (object)
            player.input().focusRoll(*object, true, false);
    }
    m_keysActive = true;
    if (old == object) {
        // Focusing the focused field again (by script or Tab) selects all
        // its text anew; a click places the caret itself.
        if (auto* et = dynamic_cast<EditText*>(object); et && rolls != RollEvents::None)
            et->field().setSelection(0, et->field().length());
        return true;
    }
    m_focus = keepNew;
    m_selectionSet = false;
    // The field the keyboard edits follows (its caret and selection show).
    player.input().setFocus(dynamic_cast<EditText*>(object));
    if (old) {
        Value arg = valueOf(object);
        vm.callHandler(scriptObject(*old), "onKillFocus", std::span<const Value>(&arg, 1));
    }
    if (object && !object->isRemoved()) {
        Value arg = valueOf(old);
        vm.callHandler(scriptObject(*object), "onSetFocus", std::span<const Value>(&arg, 1));
    }
    vm.forEachRealm([&] {
        if (Object* selection = vm.get(vm.global(), "Selection").asObject()) {
            Value args[] = {Value("onSetFocus"), valueOf(old), valueOf(object)};
            vm.callHandler(selection, "broadcastMessage", args);
        }
    });
    return true;
}

std::optional<int> FocusControl::tabIndexOf(DisplayObject& object)
{
    Vm& vm = m_bridge.vm();
    Value ti = vm.get(scriptObject(object), "tabIndex");
    // The player keeps the index as a 32-bit integer where -1 means none.
    if (ti.isNumber() && !std::isnan(vm.toNumber(ti)) && vm.toInt32(ti) != -1)
        return vm.toInt32(ti);
    return std::nullopt;
}

bool FocusControl::isTabbable(DisplayObject& object)
{
    Vm& vm = m_bridge.vm();
    switch (object.kind()) {
    case DisplayKind::EditText: {
        auto& et = static_cast<EditText&>(object);
        Value te = vm.get(scriptObject(object), "tabEnabled");
        return et.field().input && (te.isUndefined() || vm.toBoolean(te));
    }
    case DisplayKind::Button: {
        Value te = vm.get(scriptObject(object), "tabEnabled");
        return te.isUndefined() || vm.toBoolean(te);
    }
    case DisplayKind::MovieClip: {
        Value te = vm.get(scriptObject(object), "tabEnabled");
        if (!te.isUndefined())
            return vm.toBoolean(te);
        // A clip given a place in the custom order takes part like a button.
        return tabIndexOf(object).has_value() || m_bridge.isButtonLike(*object.asClip());
    }
    default:
        return false;
    }
}

void FocusControl::collect(DisplayObject& object, std::vector<DisplayObject*>& out)
{
    if (!object.visible() || object.isRemoved())
        return;
    if (object.parent() && isTabbable(object))
        out.push_back(&object);
    MovieClip* clip = object.asClip();
    if (!clip)
        return;
    Value tc = m_bridge.vm().get(scriptObject(object), "tabChildren");
    if (!tc.isUndefined() && !m_bridge.vm().toBoolean(tc))
        return;
    for (auto& [depth, child] : clip->children())
        collect(*child, out);
}

std::vector<DisplayObject*> FocusControl::tabOrder()
{
    std::vector<DisplayObject*> objects;
    for (auto& [n, root] : m_bridge.player().levels())
        collect(*root, objects);
    std::vector<input::TabCandidate> candidates;
    bool custom = false;
    for (DisplayObject* d : objects) {
        input::TabCandidate c;
        c.id = d;
        c.tabIndex = tabIndexOf(*d);
        custom = custom || c.tabIndex;
        gfx::Rect b = d->boundsIn(nullptr);
        // Positions compare in whole twips, as the player keeps them.
        c.x = std::round(b.x0);
        c.y = std::round(b.y0);
        candidates.push_back(c);
    }
    if (custom)
        std::erase_if(candidates, [](const input::TabCandidate& c) { return !c.tabIndex; });
    input::sortTabOrder(candidates.data(), candidates.data() + candidates.size());
    input::dropSamePlace(candidates);
    std::vector<DisplayObject*> order;
    for (auto& c : candidates)
        order.push_back(static_cast<DisplayObject*>(const_cast<void*>(c.id)));
    return order;
}

namespace {

// The topmost visible text field whose box holds the stage point.
EditText* textFieldAt(DisplayObject& o, gfx::Point p)
{
    if (!o.visible() || o.isRemoved())
        return nullptr;
    if (o.kind() == DisplayKind::EditText)
        return o.hitTest(p, false) ? static_cast<EditText*>(&o) : nullptr;
    MovieClip* clip = o.asClip();
    if (!clip)
        return nullptr;
    const auto& kids = clip->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (it->second->clipDepth() == 0)
            if (EditText* hit = textFieldAt(*it->second, p))
                return hit;
    return nullptr;
}

} // namespace

void FocusControl::mouseDown(gfx::Point p, DisplayObject* interactive)
{
    EditText* field = nullptr;
    if (!interactive) {
        const auto& levels = m_bridge.player().levels();
        for (auto it = levels.rbegin(); it != levels.rend() && !field; ++it)
            field = textFieldAt(*it->second, p);
    }
    // Only a selectable field takes the focus from a click, input or not.
    if (field && !field->field().selectable)
        field = nullptr;
    setFocus(field, RollEvents::None);
}

void FocusControl::tab(bool reverse)
{
    std::vector<DisplayObject*> order = tabOrder();
    if (order.empty())
        return;
    DisplayObject* current = focused();
    auto it = std::find(order.begin(), order.end(), current);
    size_t n = order.size();
    size_t next;
    if (it == order.end())
        next = reverse ? n - 1 : 0;
    else {
        size_t i = size_t(it - order.begin());
        next = reverse ? (i + n - 1) % n : (i + 1) % n;
    }
    moveFocus(order[next], RollEvents::Now);
}

} // namespace rt::avm1

#pragma once
// FocusControl: which object has the keyboard focus (a text field, a button,
// or a clip that takes focus), Selection.setFocus and getFocus, and moving the
// focus with Tab and Shift+Tab. A change calls onKillFocus of the object that
// loses it, onSetFocus of the one that gets it, then the Selection listeners'
// onSetFocus; buttons and clips losing or gaining focus also get their roll
// out and roll over handlers, queued after the script that moved the focus.
//
// The tab order takes every visible object that accepts focus from Tab: input
// text fields, buttons and clips acting as buttons unless their tabEnabled is
// false, clips whose tabEnabled is true; children of clips whose tabChildren
// is false are left out. When any of them has a numeric tabIndex, only those
// count, by index; otherwise they go by position (runtime/input/Keys.h).
// Owned by the ScriptBridge, on the Player's thread.

#include "runtime/DisplayObject.h"

#include <memory>
#include <optional>
#include <vector>

namespace rt::avm1 {

class ScriptBridge;
class Object;

class FocusControl {
public:
    explicit FocusControl(ScriptBridge& bridge) : m_bridge(bridge) {}

    // The focused object, null when none (or it left the stage).
    DisplayObject* focused() const;
    // How the roll over/out of a focus change runs: after the running script
    // (Selection.setFocus), at once (Tab), or not at all (a click).
    enum class RollEvents : uint8_t { Queued, Now, None };
    // Moves the focus (null clears it). False when `object` cannot take it.
    bool setFocus(DisplayObject* object, RollEvents rolls = RollEvents::Queued);
    // Can the object take the focus from a script?
    bool canFocus(DisplayObject& object);
    // The focused object left the stage or was hidden (itself or a parent):
    // the focus goes to nothing, with the usual events.
    void checkFocusShown();
    // Tab (reverse: Shift+Tab) moves to the next object of the tab order.
    void tab(bool reverse);
    // A press of the mouse at a stage point (twips) over `interactive` (the
    // button or clip it went to, or null): a selectable text field under it
    // takes the focus, anything else clears it.
    void mouseDown(gfx::Point stageTwips, DisplayObject* interactive);
    // Keys reach a focused button or clip (onKeyDown, Space and Enter
    // clicks) only while the focus is shown: from a focus change until the
    // pointer moves.
    bool keysReachFocus() const { return m_keysActive; }
    void pointerMoved();
    // The player's _focusrect: whether focus shows as a rectangle (and so
    // whether Space and Enter click a focused button or clip).
    bool showFocusRect() const { return m_focusRect; }
    void setShowFocusRect(bool on) { m_focusRect = on; }
    // A script set the focused text field's selection since it got the
    // focus (Selection's indices are -1 until then).
    bool selectionSet() const { return m_selectionSet; }
    void noteSelectionSet() { m_selectionSet = true; }
    // The objects Tab visits, in order.
    std::vector<DisplayObject*> tabOrder();

private:
    ScriptBridge& m_bridge;
    std::weak_ptr<DisplayObject> m_focus;
    bool m_keysActive = true;
    bool m_focusRect = true;
    bool m_selectionSet = false;

    bool moveFocus(DisplayObject* object, RollEvents rolls);
    void collect(DisplayObject& object, std::vector<DisplayObject*>& out);
    bool isTabbable(DisplayObject& object);
    std::optional<int> tabIndexOf(DisplayObject& object);
    // A script property of the object's script object, undefined when absent.
    Object* scriptObject(DisplayObject& object);
};

} // namespace rt::avm1

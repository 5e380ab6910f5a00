/*
 * Turns successive hit-test results and button states into ordered pointer events. update()
 * compares the new hit and button state with what the last call stored, emits the transitions
 * between them and stores the new state, so it has to see the changes in the order they happen.
 * visualOf() and rolesOf() read that same state, while forget() and adopt() change it without
 * events.
 */
#include "runtime/input/PointerTracker.h"

namespace rt::input {

// The push button and menu item forms of a drag share a name, so nine transitions give seven
// names.
const char* PointerEvent::handlerName() const
{
    switch (transition) {
    case ButtonTransition::IdleToOverUp: return "onRollOver";
    case ButtonTransition::OverUpToIdle: return "onRollOut";
    case ButtonTransition::OverUpToOverDown: return "onPress";
    case ButtonTransition::OverDownToOverUp: return "onRelease";
    case ButtonTransition::OverDownToOutDown:
    case ButtonTransition::OverDownToIdle: return "onDragOut";
    case ButtonTransition::OutDownToOverDown:
    case ButtonTransition::IdleToOverDown: return "onDragOver";
    case ButtonTransition::OutDownToIdle: return "onReleaseOutside";
    }
    return "";
}

// Groups the transitions exactly as handlerName() does; the two switches have to stay in step.
const char* PointerEvent::eventName() const
{
    switch (transition) {
    case ButtonTransition::IdleToOverUp: return "rollOver";
    case ButtonTransition::OverUpToIdle: return "rollOut";
    case ButtonTransition::OverUpToOverDown: return "press";
    case ButtonTransition::OverDownToOverUp: return "release";
    case ButtonTransition::OverDownToOutDown:
    case ButtonTransition::OverDownToIdle: return "dragOut";
    case ButtonTransition::OutDownToOverDown:
    case ButtonTransition::IdleToOverDown: return "dragOver";
    case ButtonTransition::OutDownToIdle: return "releaseOutside";
    }
    return "";
}

// Handles four cases, from the stored button state and the new one: hovering, press, held and
// release. Each stores `hit` as m_over, so repeating a call with the same arguments adds no
// events.
std::vector<PointerEvent> PointerTracker::update(PointerTarget hit, bool down)
{
    std::vector<PointerEvent> out;
    auto emit = [&](TargetId t, ButtonTransition tr) { out.push_back({t, tr}); };

    if (!m_down && !down) {
        // Hovering: roll out of the old target, then over the new one.
        if (hit.id != m_over.id) {
            if (m_over.id)
                emit(m_over.id, ButtonTransition::OverUpToIdle);
            if (hit.id)
                emit(hit.id, ButtonTransition::IdleToOverUp);
        }
        m_over = hit;
        return out;
    }

    if (!m_down && down) {
        // A press: first catch up with where the pointer is, then press there.
        if (hit.id != m_over.id) {
            if (m_over.id)
                emit(m_over.id, ButtonTransition::OverUpToIdle);
            if (hit.id)
                emit(hit.id, ButtonTransition::IdleToOverUp);
        }
        m_over = hit;
        m_down = true;
        // A press on nothing is stored too: m_pressed is then empty while m_down is true, and a
        // later slide or release sees that no target owns the press.
        m_pressed = hit;
        m_inside = hit.id != nullptr;
        if (hit.id)
            emit(hit.id, ButtonTransition::OverUpToOverDown);
        return out;
    }

    if (m_down && down) {
        if (m_pressed.id && !m_pressed.trackAsMenu) {
            // A pressed push button holds the pointer: only it hears of moves.
            const bool inside = hit.id == m_pressed.id;
            // Only crossing the button's edge makes an event; moves that stay inside or outside
            // are silent.
            if (inside != m_inside)
                emit(m_pressed.id, inside ? ButtonTransition::OutDownToOverDown : ButtonTransition::OverDownToOutDown);
            m_inside = inside;
            // Still follows the pointer although the object under it hears nothing until the
            // release.
            m_over = hit;
            return out;
        }
        // Menu tracking: the press slides from item to item.
        if (hit.id != m_over.id) {
            // Sliding from menu item A to menu item B sends A OverDownToIdle, then B
            // IdleToOverDown, and B now owns the press.
            if (m_pressed.id && m_pressed.id == m_over.id)
                emit(m_over.id, ButtonTransition::OverDownToIdle);
            m_pressed = {};
            m_inside = false;
            // A push button reached this way gets no event and no press. A menu item takes the
            // press even if it began on nothing.
            if (hit.id && hit.trackAsMenu) {
                emit(hit.id, ButtonTransition::IdleToOverDown);
                m_pressed = hit;
                m_inside = true;
            }
        }
        m_over = hit;
        return out;
    }

    // A release.
    m_down = false;
    if (m_pressed.id) {
        if (hit.id == m_pressed.id) {
            emit(m_pressed.id, ButtonTransition::OverDownToOverUp);
        } else if (!m_pressed.trackAsMenu) {
            // Pressed on push button A and released over B: A gets OutDownToIdle, then B gets
            // IdleToOverUp.
            emit(m_pressed.id, ButtonTransition::OutDownToIdle);
            if (hit.id)
                emit(hit.id, ButtonTransition::IdleToOverUp);
        } else if (hit.id) {
            // The old menu item hears no release, since its press does not count outside it.
            emit(hit.id, ButtonTransition::IdleToOverUp);
        }
    } else if (hit.id) {
        // Released over something the press did not start on.
        emit(hit.id, ButtonTransition::IdleToOverUp);
    }
    m_pressed = {};
    m_inside = false;
    m_over = hit;
    return out;
}

ButtonVisual PointerTracker::visualOf(TargetId id) const
{
    if (!id)
        return ButtonVisual::Up;
    // While the button is held, only the pressed target can look different from Up, and nothing
    // shows Over, not even the object under the pointer.
    if (m_down && id == m_pressed.id)
        return m_inside ? ButtonVisual::Down : ButtonVisual::Up;
    if (!m_down && id == m_over.id)
        return ButtonVisual::Over;
    return ButtonVisual::Up;
}

PointerTracker::Roles PointerTracker::rolesOf(TargetId id) const
{
    Roles r;
    // Without this test a null id would match the empty m_over and m_pressed and seem to hold both
    // roles.
    if (!id)
        return r;
    r.over = m_over.id == id;
    r.pressed = m_pressed.id == id;
    r.inside = r.pressed && m_inside;
    // The flag comes from whichever role the target holds, with hovering asked first.
    r.trackAsMenu = r.over ? m_over.trackAsMenu : r.pressed && m_pressed.trackAsMenu;
    return r;
}

// Fills only vacant roles. To replace a target, call rolesOf() on the old one, then forget() it,
// then adopt() the new one; adopting before forgetting would find the roles still taken.
void PointerTracker::adopt(TargetId id, Roles roles)
{
    if (roles.over && !m_over.id)
        m_over = {id, roles.trackAsMenu};
    if (roles.pressed && !m_pressed.id) {
        m_pressed = {id, roles.trackAsMenu};
        m_inside = roles.inside;
    }
}

// m_down is left alone because the button is still held. With m_pressed empty, the coming release
// sends no release event, only a roll over for whatever is then under the pointer.
void PointerTracker::forget(TargetId id)
{
    if (m_over.id == id)
        m_over = {};
    if (m_pressed.id == id) {
        m_pressed = {};
        m_inside = false;
    }
}

} // namespace rt::input

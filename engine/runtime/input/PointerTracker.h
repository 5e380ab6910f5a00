#pragma once
// PointerTracker: turns the pointer's movements and button presses into the
// button events Flash Player sends, in its order (roll out before roll over,
// release before the roll over that follows a release outside), and keeps the
// state each button shows (up, over, down).
//
// It knows targets only as opaque ids: after every pointer move, press or
// release the player hit-tests the stage and calls update() with the topmost
// interactive object under the pointer (a button, or a clip with button
// handlers). Push buttons capture the pointer while pressed; buttons that
// track as menu items do not, and take over a press as the pointer slides onto
// them. Runs on the runtime's thread.

#include <cstdint>
#include <vector>

namespace rt::input {

using TargetId = const void*;

struct PointerTarget {
    TargetId id = nullptr;   // nullptr: nothing interactive under the pointer
    bool trackAsMenu = false;
};

// The transitions of a button, as DefineButton2's condition flags name them.
enum class ButtonTransition : uint16_t {
    IdleToOverUp = 1u << 8,       // roll over
    OverUpToIdle = 1u << 9,       // roll out
    OverUpToOverDown = 1u << 10,  // press
    OverDownToOverUp = 1u << 11,  // release
    OverDownToOutDown = 1u << 12, // drag out (push button)
    OutDownToOverDown = 1u << 13, // drag over (push button)
    OutDownToIdle = 1u << 14,     // release outside
    IdleToOverDown = 1u << 15,    // drag over (menu item)
    OverDownToIdle = 1u << 0,     // drag out (menu item)
};

struct PointerEvent {
    TargetId target = nullptr;
    ButtonTransition transition = ButtonTransition::IdleToOverUp;

    // The ActionScript handler the transition calls ("onRollOver", ...).
    const char* handlerName() const;
    // The on(...) clip-event name ("rollOver", ...).
    const char* eventName() const;
    // DefineButton2's condition bit of the transition.
    uint16_t conditionBit() const { return uint16_t(transition); }
};

enum class ButtonVisual : uint8_t { Up, Over, Down };

class PointerTracker {
public:
    // The pointer is now over `hit` with the button `down`. Returns the events
    // of the change, in order.
    std::vector<PointerEvent> update(PointerTarget hit, bool down);

    // The state target `id` shows.
    ButtonVisual visualOf(TargetId id) const;

    // The keyboard focus moved onto `target` and shows it as hovered (its
    // roll out/over were sent by the caller): while no button is held, the
    // tracker takes it as the target the pointer is over, so the next
    // pointer move rolls it out unless the pointer is on it.
    void setHovered(PointerTarget target)
    {
        if (!m_down)
            m_over = target;
    }

    // A target left the stage: it is forgotten without events.
    void forget(TargetId id);

    // What a target is to the tracker, so that another may take its place.
    struct Roles {
        bool over = false, pressed = false, inside = false, trackAsMenu = false;
        bool any() const { return over || pressed; }
    };
    Roles rolesOf(TargetId id) const;
    // `id` takes the roles a forgotten target had (where no other target took
    // them meanwhile), without events.
    void adopt(TargetId id, Roles roles);

    TargetId hovered() const { return m_over.id; }
    TargetId pressed() const { return m_pressed.id; }
    bool buttonDown() const { return m_down; }

private:
    PointerTarget m_over;    // under the pointer, as last reported
    PointerTarget m_pressed; // the button a press went to (captured for push buttons)
    bool m_inside = false;   // the pointer is over m_pressed
    bool m_down = false;
};

} // namespace rt::input

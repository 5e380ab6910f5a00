#pragma once
// Mouse and keyboard input of a Player: where the pointer is (stage twips),
// which interactive object is under it, the button transitions of
// input::PointerTracker, and the events they give: clip events to every clip
// (newest first), button condition actions and button sounds, button-like
// events of clips, the shown state of buttons, and the VM's listeners. Owned
// by the Player; the front end reaches it through Player::mouseMove etc.

#include "runtime/input/PointerTracker.h"

#include "gfx/Matrix.h"

#include <cstdint>

namespace rt {

class Player;
class DisplayObject;

class Interaction {
public:
    explicit Interaction(Player& player) : m_player(player) {}

    void mouseMove(double xTwips, double yTwips);
    void mouseDown();
    void mouseUp();
    void mouseLeave();
    void keyDown(uint16_t keyCode, uint32_t charCode);
    void keyUp(uint16_t keyCode, uint32_t charCode);

    gfx::Point position() const { return m_pos; } // stage twips
    bool isDown() const { return m_down; }
    // The topmost interactive object at a stage point (a button, or a clip
    // the VM says acts as one), or null.
    DisplayObject* topInteractive(gfx::Point stageTwips) const;
    // An object left the stage.
    void forget(const DisplayObject* object) { m_tracker.forget(object); }

private:
    Player& m_player;
    input::PointerTracker m_tracker;
    gfx::Point m_pos;
    bool m_down = false;
    bool m_inside = false; // the pointer is over the stage

    void update();
    void broadcast(uint8_t kind, uint16_t keyCode, uint32_t charCode);
};

} // namespace rt

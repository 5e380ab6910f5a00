#pragma once
// Mouse and keyboard input of a Player: where the pointer is (stage twips),
// which interactive object is under it, the button transitions of
// input::PointerTracker, and the events they give: clip events to every clip
// (newest first), button condition actions and button sounds, button-like
// events of clips, the shown state of buttons, and the VM's listeners. Owned
// by the Player; the front end reaches it through Player::mouseMove etc.

#include "runtime/input/PointerTracker.h"

#include "gfx/Matrix.h"

#include <bitset>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <memory>

namespace rt {

class Player;
class DisplayObject;
class Button;
class EditText;

// Editing commands of the focused text field that are no plain keys: the
// host's Edit menu and Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+A reach it as these.
enum class TextCommand : uint8_t { Copy, Cut, Paste, SelectAll };

class Interaction {
public:
    explicit Interaction(Player& player) : m_player(player) {}

    void mouseMove(double xTwips, double yTwips);
    void mouseDown();
    void mouseUp();
    void mouseLeave();
    // The right or middle button (key codes 2 and 4): scripts see them only
    // through Key.isDown and Key.isToggled.
    void otherButton(uint16_t keyCode, bool down);
    // After each frame: objects that appeared, moved or hid under a still
    // pointer get their roll over/out.
    void frameEnded();
    void keyDown(uint16_t keyCode, uint32_t charCode);
    void keyUp(uint16_t keyCode, uint32_t charCode);
    // A character typed (after its keyDown), and an editing command of the
    // text input ("Enter", "Backspace", "Paste", ...): both go to the focused
    // text field.
    void textInput(uint32_t codepoint);
    void textControl(const std::string& command);
    // The window gained or lost the keyboard.
    void windowFocus(bool gained);
    // Hosts that deliver typed characters and editing commands through
    // textInput and textControl (a recorded input script) rather than with
    // their keyDown: keys then no longer edit the focused field themselves.
    void setSeparateTextInput(bool on) { m_separateText = on; }

    gfx::Point position() const { return m_pos; } // stage twips
    // Keyboard state for Key.isDown/getCode/getAscii/isToggled.
    bool keyIsDown(uint16_t keyCode) const { return keyCode < 256 && m_keysDown[keyCode]; }
    uint16_t lastKeyCode() const { return m_lastKey; }
    uint32_t lastCharCode() const { return m_lastChar; }
    // A button's key-press condition took the last key down (Tab then does
    // not move the focus).
    bool keyTakenByButton() const { return m_keyTaken; }
    // Each key's toggle flips on each of its presses.
    bool keyIsToggled(uint16_t keyCode) const { return keyCode < 256 && m_toggled[keyCode]; }
    bool isDown() const { return m_down; }
    // The last mouseMove went somewhere else (a repeated position is no move).
    bool lastMoveMoved() const { return m_moved; }
    // The topmost interactive object at a stage point (a button, or a clip
    // the VM says acts as one), or null. Disabled ones count only with
    // `withDisabled`: a still pointer keeps a button it was over.
    DisplayObject* topInteractive(gfx::Point stageTwips, bool withDisabled = false) const;
    // The button inside `button` (its state's, at any depth) that takes a
    // stage point `button` was hit at; `button` itself when none does.
    DisplayObject* innermostButton(Button& button, const gfx::Matrix& toStage, gfx::Point p, bool withDisabled) const;
    // Keyboard focus shows on a button or clip as if the pointer rolled over
    // it: its roll over (over) or roll out handlers and actions run, at once
    // with `now`, else queued.
    void focusRoll(DisplayObject& object, bool over, bool now);
    // Space on a focused button clicks it: press, then release, at once.
    void focusClick(DisplayObject& object);
    // startDrag: the object follows the pointer (its centre on the pointer
    // with lockCenter, else keeping its distance), within `bounds` (pixels of
    // its parent's space) when given. One object at a time.
    void startDrag(DisplayObject& object, bool lockCenter, std::optional<gfx::Rect> bounds);
    // stopDrag: the dragged clip gets its _droptarget, the slash path of the
    // clip under the pointer ("" over nothing).
    void stopDrag();
    DisplayObject* dragged() const;
    // The button or clip the pointer is over, as the tracker last saw it.
    DisplayObject* hovered() const
    {
        return static_cast<DisplayObject*>(const_cast<void*>(m_tracker.hovered()));
    }
    // The focus shows on `object` (null: on nothing) as if hovered.
    void setFocusHover(DisplayObject* object);
    // An object left the stage. When the timeline puts the same character
    // at the same depth before the pointer is looked at again (a goto back
    // that places it anew), the new object carries on as the pointer saw the
    // old one: no roll over, and a press stays a press.
    void forget(const DisplayObject* object);

    // --- keyboard focus of text fields ----------------------------------------
    // The object that takes typed keys: a text field the user clicked (or a
    // script focused), else null.
    DisplayObject* focus() const;
    // Moves the focus (null: none); a text field shows its caret and selection
    // only while it has it, and gets all its text selected.
    void setFocus(DisplayObject* object);
    // Runs a command on the focused text field through the Player's
    // clipboard; password fields give nothing to Copy or Cut. True when the
    // field's text changed.
    bool textCommand(TextCommand command);

private:
    Player& m_player;
    input::PointerTracker m_tracker;
    gfx::Point m_pos;
    bool m_down = false;
    bool m_inside = false; // the pointer is over the stage
    bool m_windowFocused = true;
    bool m_moved = false;
    const DisplayObject* m_lastHit = nullptr; // what the last update found, disabled ones too
    struct Heir {
        std::weak_ptr<DisplayObject> parent;
        int32_t depth = 0;
        uint16_t characterId = 0;
        input::PointerTracker::Roles roles;
    };
    std::optional<Heir> m_heir; // the place of a removed hovered or pressed object
    struct Drag {
        std::weak_ptr<DisplayObject> object;
        gfx::Point offset; // twips of the parent's space, object minus pointer
        std::optional<gfx::Rect> bounds; // twips of the parent's space
    } m_drag;
    void followPointer();
    std::bitset<256> m_keysDown;
    std::bitset<256> m_toggled;
    uint16_t m_lastKey = 0;
    uint32_t m_lastChar = 0;
    bool m_keyTaken = false;
    bool m_separateText = false;
    std::weak_ptr<DisplayObject> m_focus;
    bool m_ctrl = false, m_shift = false; // modifier keys held
    bool m_selecting = false;             // a press in the focused field: moves extend its selection

    EditText* focusedField() const;
    // The topmost selectable or input field at a stage point, with the point
    // in pixels from the field box's corner.
    // The topmost text field at a point that takes clicks (input or
    // selectable, or any with `anyField`), and the point in its box.
    EditText* topTextField(gfx::Point stageTwips, gfx::Point& boxPixels, bool anyField = false) const;
    // The link under the pointer when it went down, if any: a release on
    // the same link follows it.
    std::string linkUnderPointer(std::string* target = nullptr) const;
    std::string m_pressedLink;
    void pressOnText();
    void dragOnText();
    void keyToField(uint16_t keyCode, uint32_t charCode);
    // Tells the scripts the user changed the field's text (its onChanged).
    void textEdited(EditText& field);

    // Hit-tests and sends the pointer's events; `frame`: after a frame, not a
    // pointer change.
    void update(bool frame = false);
    // Queues the key-press condition of the first visible button that has
    // one for the key (DefineButton2's key code); false when none has.
    // Without `run` it only looks.
    bool runKeyPress(uint8_t buttonKey, bool run = true);
    // Queues what a button transition runs on `object`: a button's condition
    // actions, then its handler, and its sound; a clip's handler. `now` runs
    // the scripts at once instead.
    void dispatch(DisplayObject& object, input::ButtonTransition transition, bool now);
    void broadcast(uint8_t kind, uint16_t keyCode, uint32_t charCode);
};

} // namespace rt

#pragma once
// InputScript: a recorded sequence of mouse and keyboard events (the JSON
// list a test keeps beside its movie) and the replay of it into a Player.
//
// The file is an array of objects, each with a "type": MouseMove, MouseDown,
// MouseUp ("pos": [x, y] in stage pixels, "btn": Left/Middle/Right), KeyDown
// and KeyUp ("key": a key name such as "Tab" or {"Char": "a"}), TextInput
// ("codepoint": one character), TextControl ("code": an editing command),
// SetClipboardText, FocusLost, FocusGained, and Wait. Events between two
// Waits happen together after one frame: the driver runs a frame, then calls
// playUntilWait(), which sends events up to the next Wait and consumes it.
// Types it does not know are skipped. Used by vellumo-cli run and the corpus
// tests (through MovieRunner); runs on the Player's thread.

#include "base/Error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {
class Player;
}

namespace rt::input {

struct ScriptedEvent {
    enum class Kind : uint8_t {
        Wait, MouseMove, MouseDown, MouseUp, KeyDown, KeyUp, TextInput, TextControl,
        SetClipboardText, FocusLost, FocusGained, Unknown
    };
    enum class Button : uint8_t { Left, Middle, Right };

    Kind kind = Kind::Unknown;
    double x = 0, y = 0; // stage pixels
    Button button = Button::Left;
    uint16_t keyCode = 0;   // Flash key code of a key event
    uint32_t charCode = 0;  // the character a key or text event types (0: none)
    std::string text;       // TextControl's command, SetClipboardText's text
};

class InputScript {
public:
    // Reads the JSON form. Fails on malformed JSON or a top level that is not
    // an array; events of unknown types are kept as Unknown and skipped.
    static base::Expected<InputScript> parse(std::string_view json);

    const std::vector<ScriptedEvent>& events() const { return m_events; }
    bool finished() const { return m_next >= m_events.size(); }

    // Sends the events up to the next Wait (consuming it) into the player.
    void playUntilWait(Player& player);

    // Positions are device pixels, `ratio` of them to a stage pixel (a
    // screen scaled by 2 gives 2); 1 unless set.
    void setPixelRatio(double ratio) { m_ratio = ratio > 0 ? ratio : 1; }

private:
    double m_ratio = 1;
    std::vector<ScriptedEvent> m_events;
    size_t m_next = 0;
};

// The Flash key code of a key as the script names it ("Tab", "ArrowLeft",
// "LeftShift", "F5"), or 0.
uint16_t keyCodeForName(std::string_view name);

} // namespace rt::input

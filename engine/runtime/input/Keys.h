#pragma once
// Keyboard input as the script side sees it: Flash's virtual key codes (the
// values Key.getCode() returns and Key.isDown() takes), the character code of
// a key press (Key.getAscii()), and the key codes of button key conditions
// (on (keyPress "<Left>")). The front end translates its own key events into
// a KeyCode and the typed character; the runtime never sees toolkit codes.

#include <cstdint>
#include <optional>
#include <vector>

namespace rt::input {

namespace KeyCode {
constexpr uint16_t LeftButton = 1, RightButton = 2, MiddleButton = 4;
constexpr uint16_t Backspace = 8, Tab = 9, Clear = 12, Enter = 13, Shift = 16, Control = 17, Alt = 18;
constexpr uint16_t Pause = 19, CapsLock = 20, Escape = 27, Space = 32, PageUp = 33, PageDown = 34;
constexpr uint16_t End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
constexpr uint16_t Digit0 = 48;          // ... Digit9 = 57
constexpr uint16_t A = 65;               // ... Z = 90
constexpr uint16_t Numpad0 = 96;         // ... Numpad9 = 105
constexpr uint16_t NumpadMultiply = 106, NumpadAdd = 107, NumpadEnter = 108, NumpadSubtract = 109;
constexpr uint16_t NumpadDecimal = 110, NumpadDivide = 111;
constexpr uint16_t F1 = 112;             // ... F15 = 126
constexpr uint16_t NumLock = 144, ScrollLock = 145;
constexpr uint16_t Semicolon = 186, Equal = 187, Comma = 188, Minus = 189, Period = 190, Slash = 191;
constexpr uint16_t Backquote = 192, BracketLeft = 219, Backslash = 220, BracketRight = 221, Quote = 222;
} // namespace KeyCode

// The key code a printable character's key has on a US layout ('a' and 'A' ->
// 65, '1' and '!' -> 49, ';' -> 186), or nothing for characters without a key
// of their own (letters of other alphabets report the code the front end gives).
std::optional<uint16_t> keyCodeForChar(char32_t ch);

// The character code Key.getAscii() reports for a key without a typed
// character (Enter 13, Backspace 8, Escape 27, Tab 9, Delete 127, Space 32;
// 0 for keys that type nothing).
uint32_t asciiForKey(uint16_t keyCode);

// The key of a DefineButton2 key condition for a key press: special keys have
// codes 1 to 19 (Left 1, Right 2, Home 3, End 4, Insert 5, Delete 6, Backspace
// 8, Enter 13, Up 14, Down 15, PageUp 16, PageDown 17, Tab 18, Escape 19),
// other keys the character they type (32 to 126). 0: no condition matches.
uint8_t buttonKeyCode(uint16_t keyCode, uint32_t ascii);

// The automatic tab order: objects sorted top to bottom, then left to right,
// by the top-left corner of their bounds on the stage. Objects with an
// explicit tabIndex come first, by that index; equal indices keep their order.
struct TabCandidate {
    const void* id = nullptr;
    std::optional<int> tabIndex;
    double x = 0, y = 0; // stage twips of the bounds' top-left corner, whole
};
// Sorts in place.
void sortTabOrder(TabCandidate* begin, TabCandidate* end);
// After sorting: of the objects without a tabIndex whose corners meet, keeps
// the first.
void dropSamePlace(std::vector<TabCandidate>& sorted);

} // namespace rt::input

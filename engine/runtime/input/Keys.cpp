/*
 * Maps between characters, key codes and button condition codes through plain switches, and puts
 * tab candidates in order. The mapping functions keep no state and report an unmapped input by an
 * empty optional or 0. The two tab functions work in sequence: sortTabOrder() brings candidates at
 * one place next to each other, and dropSamePlace() relies on that.
 */
#include "runtime/input/Keys.h"

#include <algorithm>

namespace rt::input {

// Ignores case and shift, since both characters of a key give one code: 'q' and 'Q' give 65 + 16 =
// 81, '5' and '%' give 53.
std::optional<uint16_t> keyCodeForChar(char32_t ch)
{
    if (ch >= U'a' && ch <= U'z')
        return uint16_t(KeyCode::A + (ch - U'a'));
    if (ch >= U'A' && ch <= U'Z')
        return uint16_t(KeyCode::A + (ch - U'A'));
    if (ch >= U'0' && ch <= U'9')
        return uint16_t(KeyCode::Digit0 + (ch - U'0'));
    switch (ch) {
    case U' ': return KeyCode::Space;
    case U'!': return uint16_t(KeyCode::Digit0 + 1);
    case U'@': return uint16_t(KeyCode::Digit0 + 2);
    case U'#': return uint16_t(KeyCode::Digit0 + 3);
    case U'$': return uint16_t(KeyCode::Digit0 + 4);
    case U'%': return uint16_t(KeyCode::Digit0 + 5);
    case U'^': return uint16_t(KeyCode::Digit0 + 6);
    case U'&': return uint16_t(KeyCode::Digit0 + 7);
    case U'*': return uint16_t(KeyCode::Digit0 + 8);
    case U'(': return uint16_t(KeyCode::Digit0 + 9);
    // The shifted 0 key, so it breaks the run of 1 to 9 above.
    case U')': return KeyCode::Digit0;
    case U';': case U':': return KeyCode::Semicolon;
    case U'=': case U'+': return KeyCode::Equal;
    case U',': case U'<': return KeyCode::Comma;
    case U'-': case U'_': return KeyCode::Minus;
    case U'.': case U'>': return KeyCode::Period;
    case U'/': case U'?': return KeyCode::Slash;
    case U'`': case U'~': return KeyCode::Backquote;
    case U'[': case U'{': return KeyCode::BracketLeft;
    case U'\\': case U'|': return KeyCode::Backslash;
    case U']': case U'}': return KeyCode::BracketRight;
    case U'\'': case U'"': return KeyCode::Quote;
    case U'\r': case U'\n': return KeyCode::Enter;
    case U'\t': return KeyCode::Tab;
    case U'\b': return KeyCode::Backspace;
    case 0x1B: return KeyCode::Escape;
    default: return std::nullopt;
    }
}

// Letters, digits and punctuation give 0, because their character depends on more than the key.
uint32_t asciiForKey(uint16_t keyCode)
{
    switch (keyCode) {
    case KeyCode::Backspace: return 8;
    case KeyCode::Tab: return 9;
    case KeyCode::Enter:
    case KeyCode::NumpadEnter: return 13;
    case KeyCode::Escape: return 27;
    case KeyCode::Space: return 32;
    case KeyCode::Delete: return 127;
    default: return 0;
    }
}

// Special keys are tested before the character, so Tab gives 18 whatever `ascii` holds. Space is
// not among them and comes out as 32 through its character.
uint8_t buttonKeyCode(uint16_t keyCode, uint32_t ascii)
{
    switch (keyCode) {
    case KeyCode::Left: return 1;
    case KeyCode::Right: return 2;
    case KeyCode::Home: return 3;
    case KeyCode::End: return 4;
    case KeyCode::Insert: return 5;
    case KeyCode::Delete: return 6;
    case KeyCode::Backspace: return 8;
    case KeyCode::Enter:
    case KeyCode::NumpadEnter: return 13;
    case KeyCode::Up: return 14;
    case KeyCode::Down: return 15;
    case KeyCode::PageUp: return 16;
    case KeyCode::PageDown: return 17;
    case KeyCode::Tab: return 18;
    case KeyCode::Escape: return 19;
    default: break;
    }
    return ascii >= 32 && ascii <= 126 ? uint8_t(ascii) : 0;
}

void sortTabOrder(TabCandidate* begin, TabCandidate* end)
{
    // Positions are compared only when neither candidate has an index. A corner at y 40, x 300
    // therefore precedes one at y 100, x 50. The stable sort keeps full ties in their incoming
    // order, which decides whom dropSamePlace() keeps.
    std::stable_sort(begin, end, [](const TabCandidate& a, const TabCandidate& b) {
        if (a.tabIndex.has_value() != b.tabIndex.has_value())
            return a.tabIndex.has_value();
        if (a.tabIndex && b.tabIndex)
            return *a.tabIndex < *b.tabIndex;
        if (a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    });
}

void dropSamePlace(std::vector<TabCandidate>& sorted)
{
    // Tabbing moves on to the next place in the order, so of the objects at
    // one place only the first in the display list is ever reached.
    auto last = std::unique(sorted.begin(), sorted.end(), [](const TabCandidate& a, const TabCandidate& b) {
        // A candidate with an explicit index is never dropped, even where corners meet.
        return !a.tabIndex && !b.tabIndex && a.x == b.x && a.y == b.y;
    });
    // std::unique only moves the kept entries forward; the leftover tail has to be erased.
    sorted.erase(last, sorted.end());
}

} // namespace rt::input

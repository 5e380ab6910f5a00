/*
 * Turns a toolkit key press into the movie's key code and character code. The key and keypad flag
 * are first matched against fixed ranges and tables. The typed text then supplies the character
 * and, for some keys, a replacement code. No state is kept between calls.
 */
#include "platform/widgets/KeyTranslation.h"

#include "runtime/input/Keys.h"

#include <QList>

namespace platform {

namespace {

namespace K = rt::input::KeyCode;

// Gives 0 for a key with no entry. The range cases need both numberings to be consecutive:
// Qt::Key_C is Key_A + 2 and becomes K::A + 2.
uint16_t codeForQtKey(int key, bool keypad)
{
    // Qt gives keypad digits the same key values as the main row, so the flag must be tested
    // first. Unmatched keypad keys, such as Home, go on to the general table.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return uint16_t(K::Numpad0 + (key - Qt::Key_0));
        switch (key) {
        case Qt::Key_Asterisk: return K::NumpadMultiply;
        case Qt::Key_Plus: return K::NumpadAdd;
        case Qt::Key_Enter: return K::NumpadEnter;
        case Qt::Key_Minus: return K::NumpadSubtract;
        case Qt::Key_Period:
        case Qt::Key_Comma: return K::NumpadDecimal;
        case Qt::Key_Slash: return K::NumpadDivide;
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t(K::A + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t(K::Digit0 + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15)
        return uint16_t(K::F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return K::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return K::Tab;
    case Qt::Key_Clear: return K::Clear;
    case Qt::Key_Return:
    case Qt::Key_Enter: return K::Enter;
    case Qt::Key_Shift: return K::Shift;
    case Qt::Key_Control: return K::Control;
    case Qt::Key_Alt: return K::Alt;
    case Qt::Key_Pause: return K::Pause;
    case Qt::Key_CapsLock: return K::CapsLock;
    case Qt::Key_Escape: return K::Escape;
    case Qt::Key_Space: return K::Space;
    case Qt::Key_PageUp: return K::PageUp;
    case Qt::Key_PageDown: return K::PageDown;
    case Qt::Key_End: return K::End;
    case Qt::Key_Home: return K::Home;
    case Qt::Key_Left: return K::Left;
    case Qt::Key_Up: return K::Up;
    case Qt::Key_Right: return K::Right;
    case Qt::Key_Down: return K::Down;
    case Qt::Key_Insert: return K::Insert;
    case Qt::Key_Delete: return K::Delete;
    case Qt::Key_NumLock: return K::NumLock;
    case Qt::Key_ScrollLock: return K::ScrollLock;
    default: return 0;
    }
}

} // namespace

FlashKey TranslateKey(int qtKey, bool keypad, const QString& text)
{
    FlashKey k;
    k.code = codeForQtKey(qtKey, keypad);
    // A printable character: its own code, and the key of a US layout when
    // the toolkit's key has none (punctuation, shifted digits).
    const QList<uint> chars = text.toUcs4();
    // Empty text, several characters or a control character (Ctrl+A types 1) take the else branch,
    // which derives the character from the key code set above.
    if (chars.size() == 1 && chars[0] >= 32 && chars[0] != 127) {
        k.ascii = chars[0];
        const bool letterOrDigit = (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9);
        // A keypad plus also types "+", but has to keep NumpadAdd. For "!" Qt reports Key_Exclam,
        // which has no table entry, so the character decides; if the lookup finds nothing, the
        // code stays.
        if (!keypad && !letterOrDigit && qtKey != Qt::Key_Space)
            if (const auto code = rt::input::keyCodeForChar(char32_t(chars[0])))
                k.code = *code;
    } else {
        k.ascii = rt::input::asciiForKey(k.code);
    }
    return k;
}

} // namespace platform

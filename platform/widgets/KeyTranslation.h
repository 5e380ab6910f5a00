#pragma once
// Qt key events as the movie sees them: Flash's virtual key code and the
// character code of the press. The runtime knows no toolkit codes, so the
// control translates every key event through here.

#include <Qt>
#include <QString>

#include <cstdint>

namespace platform {

struct FlashKey {
    uint16_t code = 0;  // Flash key code (Key.getCode()); 0 when the key has none
    uint32_t ascii = 0; // character code (Key.getAscii()); 0 when the key types nothing
};

// qtKey is QKeyEvent::key(), keypad whether the key sits on the numeric
// keypad, text the typed text (QKeyEvent::text()).
FlashKey TranslateKey(int qtKey, bool keypad, const QString& text);

} // namespace platform

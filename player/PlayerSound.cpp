// Sound state: volume, balance and mute, applied through the sound panel and
// directly by the player control.

#include "app/AppError.h"
#include "media/MediaRecord.h"
#include "platform/widgets/FlashControl.h"
#include "player/EncodeUrlText.h"
#include "player/Player.h"

#include <QAction>

#include <algorithm>

namespace player {

void Player::SetSound(int16_t Value, int16_t Pan)
{
    // 1. - 3. Errors are ignored; the values are limited and kept.
    Volume = uint8_t(std::clamp<int>(Value, 0, 100));
    StereoPan = int16_t(std::clamp<int>(Pan, -100, 100));
    // 4. The sound panel over the movie; each call replaces the last one.
    app::IgnoreErrors([&] { SWF->LoadMovie(6000, SoundPanelAddress(Volume, StereoPan)); });
    // The control applies them itself as well, so the sound follows the
    // state without the gadget.
    SWF->setSoundVolumePan(Volume, StereoPan);
    // 5. The movie's background again.
    if (media::CurrentMedia.BackgroundFromHeader)
        app::IgnoreErrors([&] { SWF->setBGColor(media::CurrentMedia.BackgroundColor); });
}

void Player::MuteSound(bool Mute)
{
    // 2. Both marks.
    mnuMute->setChecked(Mute);
    mnuPopMute->setChecked(Mute);
    // 3. The volume to return to.
    if (Mute) {
        LastVolume = Volume;
        Volume = 0;
    } else {
        Volume = LastVolume;
    }
    // 4. - 5.
    SetSound(Volume, StereoPan);
    Muted = Mute;
}

} // namespace player

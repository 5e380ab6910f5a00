// Playback commands, quality and scale marks, zoom, opacity, and the status
// timer with its time display.

#include "app/AppError.h"
#include "media/MediaRecord.h"
#include "media/Status.h"
#include "platform/widgets/FlashControl.h"
#include "player/Player.h"
#include "player/TimeDisplay.h"
#include "player/Zoom.h"

#include <QAction>
#include <QLayout>

namespace player {

void Player::PlayMedia()
{
    SWF->Play();
}

void Player::PauseMedia()
{
    SWF->Stop();
}

void Player::PlayPauseMedia()
{
    if (SWF->Playing())
        PauseMedia();
    else
        PlayMedia();
}

void Player::StopMedia()
{
    SWF->Rewind();
}

void Player::onRepeat()
{
    // The mark shows what the control reports back, not what was asked.
    SWF->setLoop(!SWF->Loop());
    mnuLoop->setChecked(SWF->Loop());
}

void Player::SetQuality(const QString& Q)
{
    // 1. The control takes the quality, or keeps its own.
    SWF->setQuality2(Q);
    // 2. Every item, the separator included, follows what the control reports.
    for (QAction* item : mnuQLvl)
        item->setChecked(SWF->Quality2() == item->data().toString());
}

void Player::SetScaleMode(int16_t M)
{
    SWF->setScaleMode(M);
    for (size_t i = 0; i < mnuSMode.size(); ++i)
        mnuSMode[i]->setChecked(int(i) == SWF->ScaleMode());
}

void Player::ZoomFlash(int32_t& Percent, uint8_t& Count)
{
    for (;;) {
        // 1. A full-screen window first returns to its normal form.
        FullScreen(false);
        // 2. - 4. The outer size in twips.
        ZoomInput in;
        in.percent = Percent;
        in.frameWidth = media::CurrentMedia.FrameWidth;
        in.frameHeight = media::CurrentMedia.FrameHeight;
        in.xOffset = XOffset;
        in.yOffset = YOffset;
        in.skinXOffset = SkinXOffset;
        in.skinYOffset = SkinYOffset;
        in.minWidth = MinWidth;
        in.minHeight = MinHeight;
        const TwipSize outer = ZoomOuterSize(in);
        // 5. Same top-left corner, new outer size. Qt sizes the window
        // inside its frame, so the frame's share comes off first; the resize
        // runs the layout pass, which refreshes XOffset and YOffset.
        const QRect frame = frameGeometry();
        const int frameW = frame.width() - width();
        const int frameH = frame.height() - height();
        resize(qMax(1, TwipsToPixels(outer.width) - frameW), qMax(1, TwipsToPixels(outer.height) - frameH));
        // A hidden window lays itself out only when shown; the offsets are
        // wanted now.
        if (layout() && !isVisible())
            layout()->setGeometry(QRect(QPoint(0, 0), size()));
        UpdateLayout();
        // 6. Again, with the refreshed offsets, while Count lasts.
        if (Count == 0)
            break;
        --Count;
    }
}

void Player::zoomTo(int32_t percent)
{
    uint8_t count = 2;
    ZoomFlash(percent, count);
}

void Player::SetFlashAlpha(uint8_t Value)
{
    app::IgnoreErrors([&] { SWF->SetVariable(QStringLiteral("_alpha"), QString::number(Value)); });
}

void Player::SWF_OnReadyStateChange(int newState)
{
    // Only a colour the header really held replaces the movie's own.
    if (newState == 4 && media::CurrentMedia.BackgroundFromHeader)
        SWF->setBGColor(media::CurrentMedia.BackgroundColor);
}

void Player::tmrUpdate_Timer()
{
    // 1. The time text, for the six known modes.
    if (const auto text = TimeInfoText(TimeMode, SWF->FrameNum(), SWF->TotalFrames(), media::CurrentMedia.FrameRate))
        TimeInfo = *text;
    // 2. The play state; the caption is written only when it changes.
    const bool playing = SWF->Playing();
    media::SetStatus(playing ? QStringLiteral("Воспроизведение") : QStringLiteral("Остановлено"));
    const QString caption = playing ? QStringLiteral("Приостановить") : QStringLiteral("Воспроизвести");
    if (mnuPlay->text() != caption)
        mnuPlay->setText(caption);
    // 3. The quality marks follow the control, written only when they differ.
    const QString quality = SWF->Quality2();
    for (QAction* item : mnuQLvl) {
        const bool wanted = quality == item->data().toString();
        if (item->isChecked() != wanted)
            item->setChecked(wanted);
    }
}

void Player::UpdateInfo()
{
    // FIXME: the active skin view's OnInfoUpdate statement runs here once the
    // skin engine lands; without a skin there is nothing to run.
}

QString Player::GetTime(int32_t Frame) const
{
    return player::GetTime(Frame, media::CurrentMedia.FrameRate);
}

void Player::ToggleTimeMode()
{
    TimeMode = NextTimeMode(TimeMode);
}

} // namespace player

// Window modes (full screen, maximise, menu bar, top-most) and the sound state.

#include "PlayerFixture.h"

#include "platform/widgets/FlashControl.h"
#include "runtime/Player.h"

#include <QAction>
#include <QMenuBar>

using player_test::PlayerFixture;

TEST_F(PlayerFixture, FullScreenEnteredTwiceChangesNothingTheSecondTime)
{
    player->show();
    player->SetCaption("Vellumo - a.swf");
    player->FullScreen(true);
    EXPECT_TRUE(player->mnuFullScreen->isChecked());
    EXPECT_TRUE(player->mnuPopFullScreen->isChecked());
    EXPECT_TRUE(player->windowState() & Qt::WindowFullScreen);
    player->FullScreen(true);
    EXPECT_TRUE(player->mnuFullScreen->isChecked());
    EXPECT_TRUE(player->windowState() & Qt::WindowFullScreen);

    // The caption waits for the frame to come back.
    player->SetCaption("Vellumo - b.swf");
    EXPECT_EQ(player->windowTitle(), "Vellumo - a.swf");
    // The popup item leaves full screen, back to the normal state.
    player->mnuPopFullScreen->trigger();
    EXPECT_FALSE(player->mnuFullScreen->isChecked());
    EXPECT_FALSE(player->mnuPopFullScreen->isChecked());
    EXPECT_EQ(player->windowState(), Qt::WindowNoState);
    EXPECT_EQ(player->windowTitle(), "Vellumo - b.swf");
    // The menu item enters it again.
    player->mnuFullScreen->trigger();
    EXPECT_TRUE(player->mnuFullScreen->isChecked());
}

TEST_F(PlayerFixture, ZoomWindowStates)
{
    player->show();
    player->ZoomWindow(2);
    EXPECT_TRUE(player->windowState() & Qt::WindowMaximized);
    player->ZoomWindow(2);
    EXPECT_EQ(player->windowState(), Qt::WindowNoState);
    player->Minimize();
    EXPECT_TRUE(player->windowState() & Qt::WindowMinimized);
    player->ZoomWindow(2);
    EXPECT_EQ(player->windowState(), Qt::WindowNoState);
    player->ZoomWindow(1);
    EXPECT_TRUE(player->windowState() & Qt::WindowMaximized);
    player->ZoomWindow(0);
    EXPECT_EQ(player->windowState(), Qt::WindowNoState);
}

TEST_F(PlayerFixture, ToggleMenuShowsAndHidesTheBar)
{
    player->show();
    player->mnuMenuBar->trigger();
    EXPECT_TRUE(player->mnuMenuBar->isChecked());
    EXPECT_TRUE(player->MenuBar);
    EXPECT_TRUE(player->menuBar()->isVisible());
    player->ToggleMenu();
    EXPECT_FALSE(player->MenuBar);
    EXPECT_FALSE(player->menuBar()->isVisible());
}

TEST_F(PlayerFixture, SetSoundLimits)
{
    struct Row {
        int value, pan;
        int volume, stereoPan;
    };
    for (const Row& r : {Row{150, -300, 100, -100}, Row{-5, 300, 0, 100}, Row{70, -40, 70, -40}}) {
        player->SetSound(int16_t(r.value), int16_t(r.pan));
        EXPECT_EQ(player->Volume, r.volume);
        EXPECT_EQ(player->StereoPan, r.stereoPan);
    }
}

TEST_F(PlayerFixture, VolumeStepsStayInRange)
{
    player->SetSound(5, 0);
    player->mnuVolumeDown->trigger();
    EXPECT_EQ(player->Volume, 0);
    player->SetSound(95, 0);
    player->mnuVolumeUp->trigger();
    EXPECT_EQ(player->Volume, 100);
}

TEST_F(PlayerFixture, MuteAndUnmute)
{
    player->SetSound(70, -40);
    player->mnuMute->trigger();
    EXPECT_TRUE(player->Muted);
    EXPECT_EQ(player->Volume, 0);
    EXPECT_EQ(player->LastVolume, 70);
    EXPECT_TRUE(player->mnuMute->isChecked());
    EXPECT_TRUE(player->mnuPopMute->isChecked());

    // Louder while muted: volume 10, still muted.
    player->mnuVolumeUp->trigger();
    EXPECT_EQ(player->Volume, 10);
    EXPECT_TRUE(player->mnuMute->isChecked());

    // The popup item unmutes and clears both marks; the balance never moved.
    player->mnuPopMute->trigger();
    EXPECT_FALSE(player->Muted);
    EXPECT_EQ(player->Volume, 70);
    EXPECT_EQ(player->StereoPan, -40);
    EXPECT_FALSE(player->mnuMute->isChecked());
    EXPECT_FALSE(player->mnuPopMute->isChecked());
}

TEST_F(PlayerFixture, AFreshWindowPlaysAtFullVolume)
{
    // Before any setting is read the window is heard: the control gets 100.
    EXPECT_EQ(player->Volume, 100);
    EXPECT_FALSE(player->Muted);
    player->SetSound(int16_t(player->Volume), player->StereoPan);
    EXPECT_EQ(player->SWF->runtime()->volume(), 100);
    // Unmuting a window that was never muted keeps it audible.
    player->MuteSound(true);
    player->MuteSound(false);
    EXPECT_EQ(player->Volume, 100);
}

// Playback commands and their marks, the status timer's tick, the zoom.

#include "PlayerFixture.h"

#include "media/MediaRecord.h"
#include "platform/widgets/FlashControl.h"
#include "player/Zoom.h"

#include <QAction>
#include <QMenuBar>
#include <QTimer>

using player_test::PlayerFixture;

namespace {
QString checkedItems(const std::vector<QAction*>& items)
{
    QString marks;
    for (QAction* a : items)
        marks += a->isChecked() ? 'x' : '.';
    return marks;
}
} // namespace

TEST_F(PlayerFixture, QualityMarksFollowWhatTheControlTakes)
{
    struct Row {
        const char* asked;
        const char* marks; // High Medium Low - AutoHigh AutoLow
    };
    for (const Row& r : {Row{"AutoHigh", "....x."}, Row{"High", "x....."}, Row{"Medium", ".x...."}, Row{"Low", "..x..."},
                         Row{"AutoLow", ".....x"}, Row{"Nonsense", ".....x"}, Row{"-", ".....x"}}) {
        player->SetQuality(r.asked);
        EXPECT_EQ(checkedItems(player->mnuQLvl), r.marks) << r.asked;
    }
    // A click passes the item's tag.
    player->mnuQLvl[1]->trigger();
    EXPECT_EQ(player->SWF->Quality2(), "Medium");
    EXPECT_EQ(checkedItems(player->mnuQLvl), ".x....");
}

TEST_F(PlayerFixture, ScaleMarksFollowTheControl)
{
    player->SetScaleMode(1);
    EXPECT_EQ(checkedItems(player->mnuSMode), ".x.");
    player->mnuSMode[0]->trigger();
    EXPECT_EQ(player->SWF->ScaleMode(), 0);
    EXPECT_EQ(checkedItems(player->mnuSMode), "x..");
    player->SetScaleMode(7); // refused by the control
    EXPECT_EQ(checkedItems(player->mnuSMode), "x..");
}

TEST_F(PlayerFixture, RepeatTogglesTheControlAndItsMark)
{
    ASSERT_TRUE(player->SWF->Loop());
    player->mnuLoop->trigger();
    EXPECT_FALSE(player->SWF->Loop());
    EXPECT_FALSE(player->mnuLoop->isChecked());
    player->mnuLoop->trigger();
    EXPECT_TRUE(player->SWF->Loop());
    EXPECT_TRUE(player->mnuLoop->isChecked());
}

TEST_F(PlayerFixture, TimerTickSetsStatusCaptionTimeAndQualityMarks)
{
    player->TimeMode = 3;
    player->SWF->setPlaying(true);
    player->tmrUpdate_Timer();
    EXPECT_EQ(player->StatusInfo, "Воспроизведение");
    EXPECT_EQ(player->mnuPlay->text(), "Приостановить");
    EXPECT_EQ(player->TimeInfo, "Прошло кадров: -1"); // no movie: the control reports frame -1

    player->PlayPauseMedia();
    EXPECT_FALSE(player->SWF->Playing());
    player->tmrUpdate_Timer();
    EXPECT_EQ(player->StatusInfo, "Остановлено");
    EXPECT_EQ(player->mnuPlay->text(), "Воспроизвести");

    // A quality set behind the menu's back is picked up by the next tick.
    player->SWF->setQuality2("AutoLow");
    player->tmrUpdate_Timer();
    EXPECT_EQ(checkedItems(player->mnuQLvl), ".....x");

    // Modes outside 0 to 5 freeze the time text.
    player->TimeMode = 9;
    player->TimeInfo = "frozen";
    player->tmrUpdate_Timer();
    EXPECT_EQ(player->TimeInfo, "frozen");
    player->ToggleTimeMode();
    EXPECT_EQ(player->TimeMode, 0);
}

TEST_F(PlayerFixture, TimerTicksOnItsOwn)
{
    player->SWF->setPlaying(false);
    player->StatusInfo.clear();
    QEventLoop loop;
    QTimer::singleShot(700, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(player->StatusInfo, "Остановлено");
}

TEST(ZoomArithmetic, TwipsWithHalvesToEven)
{
    struct Row {
        player::ZoomInput in;
        player::TwipSize outer;
    };
    const Row rows[] = {
        // 200 % of 550 × 400 with the frame's 8 and 46 pixels: 1108 × 846 pixels.
        {{200, 550, 400, 8, 46, 0, 0, 0, 0}, {16620, 12690}},
        // 50 % of 551 pixels is 4132.5 twips; with 120 twips of frame 4252.5 gives 4252.
        {{50, 551, 401, 8, 0, 0, 0, 0, 0}, {4252, 3008}},
        // 50 % of 553 pixels: 4147.5 + 120 = 4267.5 gives 4268.
        {{50, 553, 400, 8, 0, 0, 0, 0, 0}, {4268, 3000}},
        // The skin's offsets count, and its minimum holds.
        {{100, 100, 100, 0, 0, 10, 20, 0, 0}, {1650, 1800}},
        {{50, 100, 100, 8, 46, 0, 0, 300, 200}, {4500, 3000}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(player::ZoomOuterSize(r.in), r.outer) << r.in.percent << "% of " << r.in.frameWidth;
    EXPECT_EQ(player::TwipsToPixels(16620), 1108);
    EXPECT_EQ(player::TwipsToPixels(4252), 283);
}

TEST_F(PlayerFixture, ZoomSizesTheClientAreaToTheStage)
{
    media::CurrentMedia = {};
    media::CurrentMedia.FrameWidth = 320;
    media::CurrentMedia.FrameHeight = 240;
    int32_t percent = 100;
    uint8_t count = 2;
    player->ZoomFlash(percent, count);
    EXPECT_EQ(count, 0); // counted down in the caller's variable
    EXPECT_EQ(player->client()->size(), QSize(320, 240));
    EXPECT_EQ(player->SWF->size(), QSize(320, 240));
    player->mnuZoom200->trigger();
    EXPECT_EQ(player->client()->size(), QSize(640, 480));
    player->mnuZoom50->trigger();
    EXPECT_EQ(player->client()->size(), QSize(160, 120));
}

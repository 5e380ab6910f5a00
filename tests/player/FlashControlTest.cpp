// The Flash control over the runtime: members, frames, the stage's place in
// the widget, the rendered image, and a control that cannot be created.

#include "MovieBytes.h"
#include "PlayerFixture.h"

#include "app/AppError.h"
#include "audio/AudioSink.h"
#include "media/MediaRecord.h"
#include "platform/widgets/FlashControl.h"
#include "platform/widgets/StageView.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"

#include <QAction>
#include <QMouseEvent>

using namespace player_test;

// Walks one control through loading, stepping and drawing. The steps build on each other: each
// frame number expected below follows from the calls before it.
TEST_F(AppFolderFixture, ControlPlaysAMovie)
{
    const QString path = WriteFile(dir() + "m.swf", PlainMovie(40, 30, 10, 5, 0x3366CC));
    platform::FlashControl swf;
    // The initial settings of the main window's instance.
    EXPECT_EQ(swf.FrameNum(), -1);
    EXPECT_TRUE(swf.Playing());
    EXPECT_TRUE(swf.Loop());
    EXPECT_EQ(swf.Quality2(), "Medium");
    EXPECT_EQ(swf.ScaleMode(), 2);
    EXPECT_EQ(swf.WMode, "Window");
    EXPECT_EQ(swf.AllowScriptAccess, "always");
    EXPECT_TRUE(swf.Menu);
    EXPECT_FALSE(swf.DeviceFont);
    EXPECT_FALSE(swf.EmbedMovie);

    // Starts at -1 so that the 4 below can come from the callback alone. Loading is finished when
    // LoadMovie returns; no event loop runs in between.
    int ready = -1;
    swf.OnReadyStateChange = [&](int s) { ready = s; };
    // The text after "?" is a query and not part of the file name, so the file is still found.
    swf.LoadMovie(0, path + "?a=1");
    EXPECT_EQ(ready, 4);
    EXPECT_EQ(swf.FrameNum(), 0);
    EXPECT_EQ(swf.TotalFrames(), 5);
    swf.advance(100); // one frame at 10 per second
    EXPECT_EQ(swf.FrameNum(), 1);
    swf.Stop();
    // 500 ms would be five frames at this rate, but a stopped movie ignores the time.
    swf.advance(500);
    EXPECT_EQ(swf.FrameNum(), 1);
    // Forward and Back step by one frame and work while the movie is stopped.
    swf.Forward();
    EXPECT_EQ(swf.FrameNum(), 2);
    swf.Back();
    EXPECT_EQ(swf.FrameNum(), 1);
    swf.Play();
    swf.advance(100);
    EXPECT_GT(swf.FrameNum(), 1);
    // Rewind goes to the first frame and also stops, although Play was called before it.
    swf.Rewind();
    EXPECT_EQ(swf.FrameNum(), 0);
    EXPECT_FALSE(swf.Playing());

    // The stage's colour fills the rendered image, and BGColor overrides it.
    swf.resize(80, 60);
    // The 40 × 30 stage doubles to 80 × 60 exactly, so no border shows and the pixels at the
    // centre and in the corner both belong to the stage.
    const QImage shot = swf.grab().toImage();
    EXPECT_EQ(shot.pixelColor(40, 30), QColor(0x33, 0x66, 0xCC));
    swf.setBGColor("FF8000");
    EXPECT_EQ(swf.BGColor(), "FF8000");
    EXPECT_EQ(swf.grab().toImage().pixelColor(1, 1), QColor(0xFF, 0x80, 0x00));
    // The image has the size of the control, not that of the stage.
    EXPECT_EQ(swf.frameImage().size(), QSize(80, 60));
    EXPECT_EQ(swf.frameImage().format(), QImage::Format_RGBA8888_Premultiplied);
}

TEST_F(AppFolderFixture, ControlQualityNumbersAndNames)
{
    platform::FlashControl swf;
    struct Row {
        const char* name;
        int number;
    };
    // The numbers do not rise with quality: Medium is 4, above High. Each row is checked in both
    // directions, name to number and back.
    for (const Row& r : {Row{"Low", 0}, Row{"High", 1}, Row{"AutoLow", 2}, Row{"AutoHigh", 3}, Row{"Medium", 4}}) {
        swf.setQuality2(r.name);
        EXPECT_EQ(swf.Quality(), r.number) << r.name;
        swf.setQuality(r.number);
        EXPECT_EQ(swf.Quality2(), r.name);
    }
    // Names match without regard to case. The refused name after it leaves the value at 1 instead
    // of falling back to a default.
    swf.setQuality2("high");
    EXPECT_EQ(swf.Quality(), 1);
    swf.setQuality2("Nonsense");
    EXPECT_EQ(swf.Quality(), 1); // refused
}

TEST_F(AppFolderFixture, ControlWithoutRuntimeRaises339)
{
    // The second argument false gives a control without a runtime. The file is not written either,
    // so the number 339 shows that the missing control is what gets reported.
    platform::FlashControl swf(nullptr, false);
    EXPECT_FALSE(swf.isCreated());
    try {
        swf.LoadMovie(0, dir() + "m.swf");
        FAIL() << "no error";
    } catch (const app::AppError& e) {
        EXPECT_EQ(e.number(), 339);
    }
    EXPECT_EQ(swf.FrameNum(), -1);
}

TEST_F(AppFolderFixture, ControlReportsAnUnreadableMovie)
{
    platform::FlashControl swf;
    EXPECT_THROW(swf.LoadMovie(0, dir() + "missing.swf"), app::AppError);
    EXPECT_EQ(swf.FrameNum(), -1);
}

// Scales are pixels per twip. Across, 800 / 8000 = 0.1; down, 400 / 6000 = 0.0667. Mode 0 takes
// the smaller and leaves 133.3 pixels free on each side. Mode 1 takes the larger, so the stage is
// 600 pixels high and its offset is -100. Mode 2 scales each axis by itself and needs no offset.
TEST(StageView, EachScaleMode)
{
    // A 400 × 300 pixel stage (8000 × 6000 twips) in an 800 × 400 control.
    struct Row {
        int mode;
        double sx, sy, ox, oy;
    };
    for (const Row& r : {Row{0, 400.0 / 6000, 400.0 / 6000, (800 - 8000 * 400.0 / 6000) / 2, 0},
                         Row{1, 0.1, 0.1, 0, (400 - 600.0) / 2}, Row{2, 0.1, 400.0 / 6000, 0, 0}}) {
        const platform::StageMapping m = platform::MapStage(0, 0, 8000, 6000, 800, 400, r.mode);
        EXPECT_DOUBLE_EQ(m.scaleX, r.sx) << r.mode;
        EXPECT_DOUBLE_EQ(m.scaleY, r.sy) << r.mode;
        EXPECT_DOUBLE_EQ(m.offsetX, r.ox) << r.mode;
        EXPECT_DOUBLE_EQ(m.offsetY, r.oy) << r.mode;
        // Mapping to pixels and back must return the same twip, since pointer positions go the
        // opposite way to drawing.
        EXPECT_DOUBLE_EQ(m.toTwipsX(m.toPixelX(1234)), 1234);
    }
    // A stage that does not start at 0 is still centred.
    const platform::StageMapping m = platform::MapStage(2000, 0, 10000, 6000, 400, 300, 0);
    EXPECT_DOUBLE_EQ(m.toPixelX(2000), 0);
    EXPECT_DOUBLE_EQ(m.toPixelX(10000), 400);
    // Nothing to show: 1:1.
    EXPECT_DOUBLE_EQ(platform::MapStage(0, 0, 0, 0, 100, 100, 0).scaleX, 1.0 / 20);
}

TEST_F(PlayerFixture, ReadyStateReappliesTheBackground)
{
    // The record is global, so earlier tests may have left values in it.
    media::CurrentMedia = {};
    media::CurrentMedia.BackgroundColor = "123456";
    // Three bytes that are not a SetBackgroundColor's never paint the stage.
    player->SWF_OnReadyStateChange(4);
    EXPECT_NE(player->SWF->BGColor(), "123456");
    // Both conditions are needed: the colour must come from the header and the state must be 4.
    // State 3 alone changes nothing.
    media::CurrentMedia.BackgroundFromHeader = true;
    player->SWF_OnReadyStateChange(3);
    EXPECT_NE(player->SWF->BGColor(), "123456");
    player->SWF_OnReadyStateChange(4);
    EXPECT_EQ(player->SWF->BGColor(), "123456");
}

// Opacity is a percentage set on level 0, whether it comes from the menu item or from a direct
// call.
TEST_F(PlayerFixture, OpacityGoesToTheRootTimeline)
{
    const QString path = WriteFile(dir() + "m.swf", PlainMovie(40, 30, 10, 5, 0));
    player->LoadFlash(path, "");
    player->mnuOpMed->trigger();
    EXPECT_DOUBLE_EQ(player->SWF->runtime()->level(0)->alpha(), 50);
    player->SetFlashAlpha(25);
    EXPECT_DOUBLE_EQ(player->SWF->runtime()->level(0)->alpha(), 25);
}

TEST_F(AppFolderFixture, PointerReachesTheMovieInStageTwips)
{
    // A 40 × 30 stage shown at 200 % (exact fit in an 80 × 60 control).
    const QString path = WriteFile(dir() + "m.swf", PlainMovie(40, 30, 10, 5, 0));
    platform::FlashControl swf;
    swf.resize(80, 60);
    swf.LoadMovie(0, path);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 30), QPointF(20, 30), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the position can be checked on the next line. Pixel 20 / 2 =
    // 10 stage pixels, times 20 = 200 twips.
    QApplication::sendEvent(&swf, &move);
    EXPECT_DOUBLE_EQ(swf.runtime()->input().position().x, 200); // 10 stage pixels
    EXPECT_DOUBLE_EQ(swf.runtime()->input().position().y, 300); // 15 stage pixels
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 20), QPointF(40, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&swf, &press);
    EXPECT_TRUE(swf.runtime()->input().isDown());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 20), QPointF(40, 20), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&swf, &release);
    EXPECT_FALSE(swf.runtime()->input().isDown());
    // The right button is the window's (its popup menu), not the movie's.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(40, 20), QPointF(40, 20), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // An event left unaccepted travels on to the parent widget, which is how the window gets its
    // right click.
    QApplication::sendEvent(&swf, &right);
    EXPECT_FALSE(swf.runtime()->input().isDown());
    EXPECT_FALSE(right.isAccepted());
}

TEST_F(AppFolderFixture, VolumeAndBalanceReachTheRuntime)
{
    platform::FlashControl swf;
    // Volume and balance are held by the runtime, not by the sink, so replacing the sink must not
    // reset them.
    swf.setSoundVolumePan(30, -50);
    EXPECT_EQ(swf.runtime()->volume(), 30);
    EXPECT_EQ(swf.runtime()->pan(), -50);
    swf.setAudioSink(nullptr); // a new sink keeps the state
    EXPECT_EQ(swf.runtime()->volume(), 30);
    EXPECT_EQ(swf.runtime()->pan(), -50);
}

TEST_F(AppFolderFixture, MovieScriptsRunAndSendCommands)
{
    if (!platform::FlashControl::runsScripts())
        GTEST_SKIP() << "this build has no ActionScript machine";
    const QString path = WriteFile(dir() + "cmd.swf", FsCommandMovie("MEOWLOG", "x=1"));
    platform::FlashControl swf;
    std::vector<QString> commands;
    swf.FSCommand = [&](const QString& c, const QString& a) { commands.push_back(c + "|" + a); };
    // The command arrives during LoadMovie itself; no advance() is needed to run the first frame's
    // script.
    swf.LoadMovie(0, path);
    EXPECT_EQ(commands, std::vector<QString>{"MEOWLOG|x=1"});
    // A second movie gets a machine of its own; the first one's objects are gone.
    swf.LoadMovie(0, path);
    // One command per load: the second load adds exactly one to the first.
    EXPECT_EQ(commands.size(), 2u);
}

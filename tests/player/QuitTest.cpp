// Every way out: the quit entry with its reason, close requests and their origins.

#include "PlayerFixture.h"

#include "app/MainWindowLink.h"

#include <QAction>
#include <QTimer>

#include <csignal>

using player_test::PlayerFixture;

TEST_F(PlayerFixture, QuitLogsTheReasonAndEndsOnce)
{
    player->Quit("Exit Menu", true);
    EXPECT_TRUE(log().endsWith("<br>\r\n<B>Quit: Exit Menu</B><br>\r\n"));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(player->tmrUpdate->isActive());
}

TEST_F(PlayerFixture, ProgramCloseIsFormCode)
{
    player->show();
    player->close();
    EXPECT_TRUE(log().contains("<B>Quit: Query Unload by Form Code</B><br>\r\n"));
    EXPECT_EQ(exits, 1);
}

TEST(CloseOrigin, EachRequestNamesItsOrigin)
{
    EXPECT_EQ(player::CloseOrigin(true, false), "Control Menu");
    EXPECT_EQ(player::CloseOrigin(false, false), "Form Code");
    EXPECT_EQ(player::CloseOrigin(true, true), "Windows");
    EXPECT_EQ(player::CloseOrigin(false, true), "Windows");
}

TEST_F(PlayerFixture, MainWindowLinkQuitsWithoutSaving)
{
    // The error dialog's "Выход" reaches Quit through the core's link.
    ASSERT_TRUE(app::mainWindowLink().quit);
    app::mainWindowLink().quit("Termination On Error", false);
    EXPECT_TRUE(log().contains("<B>Quit: Termination On Error</B>"));
}

TEST_F(PlayerFixture, StatusTimerAndTopMostMark)
{
    EXPECT_EQ(player->tmrUpdate->interval(), 300);
    EXPECT_TRUE(player->tmrUpdate->isActive());
    EXPECT_FALSE(player->mnuTopMost->isChecked());
    EXPECT_EQ(player->mnuTopMost->text(), "Поверх всех окон");
    player->mnuTopMost->trigger();
    EXPECT_TRUE(player->mnuTopMost->isChecked());
    EXPECT_TRUE(player->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(app::mainWindowLink().topMostChecked());
    player->mnuTopMost->trigger();
    EXPECT_FALSE(player->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(PlayerFixture, TerminationRequestIsTheTaskManager)
{
    player->watchTermination();
    ::raise(SIGTERM);
    for (int i = 0; i < 20 && exits == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(log().contains("<B>Quit: Query Unload by Task Manager</B><br>\r\n"));
}

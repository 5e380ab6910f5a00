#pragma once
// Shared by the main window's tests: one QApplication, a scratch application
// folder with a fresh log, and a Player whose Quit does not end the process.

#include "app/Paths.h"
#include "player/Player.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace player_test {

inline QApplication& qapp()
{
    static int argc = 1;
    static char arg0[] = "test_player";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qapp();
        ASSERT_TRUE(m_dir.isValid());
        app::setAppFolders(m_dir.path() + "/");
        player = std::make_unique<player::Player>();
        player->setExitAction([this] { ++exits; });
    }

    // The log written since the fixture began.
    QString log() const
    {
        QFile f(app::LogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    QString dir() const { return m_dir.path() + "/"; }

    std::unique_ptr<player::Player> player;
    int exits = 0;

private:
    QTemporaryDir m_dir;
};

} // namespace player_test

#pragma once
// Shared by the main window's tests: one QApplication, a scratch application
// folder (with its cache and gadget folders) and a fresh log, error reports
// recorded instead of shown, and a Player whose Quit does not end the process.

#include "app/ErrorReport.h"
#include "app/Paths.h"
#include "player/Player.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace player_test {

inline QApplication& qapp()
{
    static int argc = 1;
    static char arg0[] = "test_player";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct Report {
    int number;
    QString label;
    QString details;
};

// A scratch application folder and recorded error reports.
class AppFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qapp();
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath("cache");
        QDir(m_dir.path()).mkpath("media/gadgets");
        app::setAppFolders(dir());
        app::setErrorPresenter([this](const app::AppError& e, const QString& label, const QString& details) {
            reports.push_back({e.number(), label, details});
        });
    }
    void TearDown() override { app::setErrorPresenter({}); }

    // The log written since the fixture began.
    QString log() const
    {
        QFile f(app::LogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    QString dir() const { return m_dir.path() + "/"; }

    std::vector<Report> reports;

private:
    QTemporaryDir m_dir;
};

class PlayerFixture : public AppFolderFixture {
protected:
    void SetUp() override
    {
        AppFolderFixture::SetUp();
        player = std::make_unique<player::Player>();
        player->setExitAction([this] { ++exits; });
        player->setMessageBox([this](const QString& text) { messages.push_back(text); });
    }
    void TearDown() override
    {
        player.reset();
        AppFolderFixture::TearDown();
    }

    std::unique_ptr<player::Player> player;
    int exits = 0;
    std::vector<QString> messages;
};

} // namespace player_test

// The HTML log, start-up entries and the error block.

#include "app/ErrorReport.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a mismatch in the
// comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The exact bytes a fresh log starts with, CR LF line ends included. Only the test that goes
// through RunStartup expects them; those that merely set the folders expect entries alone.
const QByteArray kHeader =
    "<html>\r\n"
    "<head>\r\n"
    "<title>Vellumo</title>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html\">\r\n"
    "</head>\r\n"
    "<body bgcolor=#4974BA text=#FFFFFF link=#EEEEFF vlink=#EEEEFF alink=#EEEEFF>\r\n"
    "<font face=\"Tahoma, Verdana, Arial\" size=\"2\">\r\n"
    "<b>Vellumo</b><br>\r\n"
    "<br>\r\n";

// Gives each test its own temporary folder and collects error reports in a list instead of opening
// a dialog.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash matters, because the expected paths are formed by plain appending:
        // the folder plus "cache/".
        m_folder = m_dir.path() + QLatin1Char('/');
        app::setErrorPresenter([this](const app::AppError& e, const QString& label, const QString& details) {
            m_reports.push_back({e.number(), label, details});
        });
    }
    // The presenter captures this fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { app::setErrorPresenter(nullptr); }

    struct Report {
        int number;
        QString label;
        QString details;
    };
    QTemporaryDir m_dir;
    QString m_folder;
    std::vector<Report> m_reports;
};

TEST_F(LogFixture, StartupWritesHeaderOpeningAndEnvironmentEntries)
{
    // Leaves an old log behind; the full comparison below fails if any of its text survives.
    QFile stale(m_folder + "App.Log.html");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("previous run");
    stale.close();
    stale.setPermissions(QFileDevice::ReadOwner); // a read-only log is still replaced

    bool loaded = false;
    // The argument keeps its quotes and its blank, both on the way to the loader and in the log
    // entry.
    app::RunStartup(m_folder, "\"/tmp/with blank.swf\"", [&](const QString& arg) {
        loaded = true;
        EXPECT_EQ(arg, "\"/tmp/with blank.swf\"");
    });
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(app::AppPath(), m_folder);
    EXPECT_EQ(app::CachePath(), m_folder + "cache/");
    EXPECT_EQ(app::GadgetsPath(), m_folder + "media/gadgets/");
    EXPECT_EQ(app::SkinsPath(), m_folder + "media/skins/");

    const QByteArray expected = kHeader
        + app::AppVersionText().toUtf8() + "<br>\r\n"
        + app::GetSystemVersion().toUtf8() + "<br>\r\n"
        + "<br>\r\n"
        + " :: Start Up<br>\r\n"
        + "Initializing Visual Styles<br>\r\n"
        + "Application Path: " + m_folder.toUtf8() + "<br>\r\n"
        + "Cache Path: " + m_folder.toUtf8() + "cache/<br>\r\n"
        + "Argument: \"/tmp/with blank.swf\"<br>\r\n";
    EXPECT_EQ(readAll(app::LogFile()), expected);
    EXPECT_EQ(app::AppVersionText(), "Vellumo 1.0.0");
    EXPECT_EQ(app::AppTitle(), "Vellumo 1.0");
}

// With false an entry ends in a bare CR LF, which a browser shows as a space; with true it ends in
// <br> as well. The four calls up to "Ok" therefore read as one line on the page.
TEST_F(LogFixture, EntriesWithoutLineBreakJoinIntoOneBrowserLine)
{
    app::setAppFolders(m_folder);
    app::Log(" :: LoadFlash (/m/a.swf)... ", false);
    app::Log("Ordinary File", false);
    app::Log(" ... ", false);
    app::Log("Ok", true);
    app::Log("Сжатый файл", true); // UTF-8 text, written raw
    EXPECT_EQ(readAll(app::LogFile()),
              QByteArray(" :: LoadFlash (/m/a.swf)... \r\nOrdinary File\r\n ... \r\nOk<br>\r\n")
                  + QString("Сжатый файл<br>\r\n").toUtf8());
}

TEST(Log, HtmlEscapeReplacesAngleBracketsAndQuotesButNotAmpersand)
{
    EXPECT_EQ(app::HtmlEscape("a < b > \"c\" & d"), "a &lt; b &gt; &quot;c&quot; & d");
    EXPECT_EQ(app::HtmlEscape("&lt;"), "&lt;"); // no double escaping of an existing entity's ampersand
    EXPECT_EQ(app::HtmlEscape(""), "");
}

// Major and minor come from the release and the build from the leading "#" number of the version
// text: "5.10.0" with "#42 SMP" gives 5.10 and #42. If either part cannot be read, or is null, the
// whole line falls back to "n/a".
TEST(Log, SystemVersionLine)
{
    EXPECT_EQ(app::FormatSystemVersion("6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"), "Linux 6.1 Build #1");
    EXPECT_EQ(app::FormatSystemVersion("5.10.0", "#42 SMP"), "Linux 5.10 Build #42");
    EXPECT_EQ(app::FormatSystemVersion("weird", "#1"), "Linux version is n/a");
    EXPECT_EQ(app::FormatSystemVersion("6.1.0", "SMP"), "Linux version is n/a");
    EXPECT_EQ(app::FormatSystemVersion(nullptr, nullptr), "Linux version is n/a");
    // The real version depends on the machine, so only the prefix is checked, which the fallback
    // text shares.
    EXPECT_TRUE(app::GetSystemVersion().startsWith("Linux "));
}

// Two reports go into one log, and the file has to hold both blocks in order. The first has no
// details and so lacks the italic part.
TEST_F(LogFixture, ErrorBlockWithAndWithoutDetails)
{
    app::setAppFolders(m_folder);
    app::ReportError(app::AppError(53, "LoadFlash", "File not found"), "Чтение файла");
    app::ReportError(app::AppError(-2147024894, "Skin", "Bad <tag> \"x\" & y"), "Обработка ветки описания шкурки",
                     "line 1 <a>\r\nline 2 \"q\" & r");
    const QByteArray expected = QString(
        "<br>\r\n"
        "<B><FONT color=\"#000000\">53<br>\r\n"
        "Чтение файла<br>\r\n"
        "LoadFlash<br>\r\n"
        "File not found<br>\r\n"
        "</FONT></B><br>\r\n"
        "<br>\r\n"
        "<B><FONT color=\"#000000\">-2147024894<br>\r\n"
        "Обработка ветки описания шкурки<br>\r\n"
        "Skin<br>\r\n"
        "Bad <tag> \"x\" & y<br>\r\n"
        "</B><I><FONT color=\"#333333\">line 1 &lt;a&gt;\r\nline 2 &quot;q&quot; & r</FONT></I><B><br>\r\n"
        "</FONT></B><br>\r\n").toUtf8();
    EXPECT_EQ(readAll(app::LogFile()), expected);
    ASSERT_EQ(m_reports.size(), 2u);
    // Escaping applies to the details in the log only; the presenter receives them as they were
    // passed in.
    EXPECT_EQ(m_reports[1].details, "line 1 <a>\r\nline 2 \"q\" & r");
}

// Start-up must survive a log it cannot write: every failure is reported, yet the folders are set
// and the loader still runs.
TEST_F(LogFixture, UnwritableLogIsReportedAndStartupGoesOn)
{
    // A log that cannot be deleted or opened (a folder stands in its place; this
    // holds even for root, unlike file permissions).
    ASSERT_TRUE(QDir(m_folder).mkpath("App.Log.html/keep"));
    bool loaded = false;
    app::RunStartup(m_folder, "", [&](const QString&) { loaded = true; });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(app::CachePath(), m_folder + "cache/"); // folders were set before the failure
    // InitApp fails once, then each of the five environment entries of steps 4 to 8.
    ASSERT_EQ(m_reports.size(), 6u);
    for (const auto& r : m_reports)
        EXPECT_EQ(r.label, "Запуск");
    // The first report comes from opening the log, and its number marks it as a path or file
    // access error.
    EXPECT_EQ(m_reports[0].number, app::kErrPathFileAccess);
}

} // namespace

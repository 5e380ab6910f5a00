// Loading: recognition of every kind of file, each failure row with its log
// entry, status and failure text, the query split, the gadget rule and the
// path of a player control that cannot be created.

#include "MovieBytes.h"
#include "PlayerFixture.h"

#include "app/AppError.h"
#include "app/Paths.h"
#include "media/LoadFlash.h"
#include "media/MediaRecord.h"
#include "media/Status.h"

using namespace player_test;

namespace {

// The window as LoadFlash sees it, recording every call.
class RecordingHost : public media::LoadFlashHost {
public:
    // Keeps the text of each close in order. An empty entry is a close without a failure, as the
    // empty path gives, so the tests tell an empty list from a list holding one empty string.
    void CloseMedia(const QString& errDescr) override { closed.push_back(errDescr); }
    void setStatusTimerEnabled(bool on) override { timer = on; }
    bool fullScreenChecked() const override { return fullScreen; }
    void zoomToMovie() override { ++zooms; }
    void loadMovie(int layer, const QString& url) override
    {
        // The throw comes before the record, so loaded stays empty when the control fails. The
        // number decides what LoadFlash does next: 339 is reported and the load goes on, 7 ends
        // the load with the description as its failure text.
        if (failLoad)
            throw app::AppError(failLoad, "FlashControl", failLoad == 339 ? "ActiveX component can't create object" : "Out of memory");
        loaded.push_back(QString::number(layer) + ":" + url);
    }
    void setBackgroundColor(const QString& c) override { background = c; }
    // Answers white until a load has set a colour, so a test that never reaches setBackgroundColor
    // still hands LoadFlash a usable value.
    QString backgroundColor() const override { return background.isEmpty() ? QStringLiteral("FFFFFF") : background; }
    void enableInfo() override { info = true; }
    void reapplySound() override { ++sounds; }
    void setCaption(const QString& c) override { caption = c; }
    void setCompressCaption(const QString& c) override { compressCaption = c; }
    void setMediaTitle(const QString& t) override { title = t; }
    void addRecentFile(const QString& p) override { recent.push_back(p); }
    void mediaChanged() override { ++changes; }

    std::vector<QString> closed, loaded, recent;
    // The timer starts as on, so a false after a failed load can only come from LoadFlash
    // switching it off.
    bool timer = true, fullScreen = false, info = false;
    int zooms = 0, sounds = 0, changes = 0, failLoad = 0;
    QString background, caption, compressCaption, title;
};

// Ties the two pieces of global state behind LoadFlash, the current media record and the status
// sink, to one test. Each test starts with an empty record and collects its own status texts.
class LoadFlashTest : public AppFolderFixture {
protected:
    void SetUp() override
    {
        AppFolderFixture::SetUp();
        // The record outlives a test. Without this reset the size or path of an earlier movie
        // could satisfy or spoil the checks of the next one.
        media::CurrentMedia = {};
        // The sink holds a pointer to this fixture, so it has to be taken out again before the
        // fixture goes away.
        media::setStatusSink([this](const QString& s) { statuses.push_back(s); });
    }
    void TearDown() override
    {
        // Removed before the base class cleans up. A status sent after the fixture is destroyed
        // would otherwise be written into a dead vector.
        media::setStatusSink({});
        AppFolderFixture::TearDown();
    }
    // Hands back the full path, ready for LoadFlash. WriteFile returns an empty path when the file
    // cannot be opened, and LoadFlash would take that for the welcome screen case.
    QString file(const QString& name, const QByteArray& bytes) { return WriteFile(dir() + name, bytes); }

    RecordingHost host;
    std::vector<QString> statuses;
};

} // namespace

TEST_F(LoadFlashTest, PlainMovieLoadsIntoLayerZero)
{
    const QString path = file("a.swf", PlainMovie(550, 400, 12, 30, 0x0033CC));
    media::LoadFlash(host, path, "");
    EXPECT_TRUE(log().endsWith("<br>\r\n :: LoadFlash (\r\n" + path + ")... \r\nOrdinary File\r\n ... \r\nOk<br>\r\n"));
    EXPECT_EQ(host.loaded, std::vector<QString>{"0:" + path});
    // The colour is read from the movie's SetBackgroundColor tag as six hex digits. The bytes 00
    // 33 CC must keep their leading zeros.
    EXPECT_EQ(host.background, "0033CC");
    // With an empty title the path takes its place, in the caption and in the media title alike.
    EXPECT_EQ(host.caption, "Vellumo - " + path);
    EXPECT_EQ(host.title, path);
    // The caption names what the menu item would do next: compress a plain movie, or undo the
    // compression of a compressed one.
    EXPECT_EQ(host.compressCaption, "Сжать...");
    EXPECT_EQ(host.recent, std::vector<QString>{path});
    EXPECT_TRUE(host.timer);
    EXPECT_TRUE(host.info);
    EXPECT_EQ(host.zooms, 1);
    EXPECT_EQ(host.sounds, 1);
    EXPECT_EQ(host.changes, 1);
    EXPECT_TRUE(host.closed.empty());
    // The whole list is compared, so an extra, missing or reordered status breaks the test.
    EXPECT_EQ(statuses, (std::vector<QString>{"Открытие медиа...", "Загрузка медиа...", "Готово"}));
    const media::MediaRecord& m = media::CurrentMedia;
    EXPECT_EQ(m.FrameWidth, 550);
    EXPECT_EQ(m.FrameHeight, 400);
    EXPECT_EQ(m.FrameRate, 12);
    EXPECT_EQ(m.FrameCount, 30);
    EXPECT_EQ(m.Version, 8);
    EXPECT_FALSE(m.Compressed);
    EXPECT_EQ(m.Path, path);
    // For an ordinary file the played path and the opened path are the same. They part only when a
    // projector is unpacked.
    EXPECT_EQ(m.OpenedPath, path);
}

TEST_F(LoadFlashTest, CompressedMovieAndItsHeaderCopy)
{
    const QString path = file("c.swf", CompressedMovie(PlainMovie(320, 240, 24, 5, 0xFF8000)));
    host.fullScreen = true; // no zoom in full screen
    media::LoadFlash(host, path, "Title");
    EXPECT_TRUE(log().contains(")... \r\nCompressed File\r\n"));
    EXPECT_TRUE(log().endsWith(" ... \r\nOk<br>\r\n"));
    EXPECT_TRUE(media::CurrentMedia.Compressed);
    EXPECT_EQ(media::CurrentMedia.FrameWidth, 320);
    // Colour and frame size lie in the compressed part of the file, so these values show that the
    // body was inflated to read them.
    EXPECT_EQ(media::CurrentMedia.BackgroundColor, "FF8000");
    EXPECT_EQ(host.compressCaption, "Снять сжатие");
    EXPECT_EQ(host.caption, "Vellumo - Title");
    EXPECT_EQ(host.zooms, 0);
    EXPECT_EQ(host.loaded, std::vector<QString>{"0:" + path}); // the compressed file itself
}

// The signature alone does not make a movie compressed, the version byte counts too. CWS with
// version 5 is read as plain, while the same signature with version 8 goes down the compressed
// path in the failure rows.
TEST_F(LoadFlashTest, OldCompressedSignatureReadsAsPlain)
{
    QByteArray movie = PlainMovie(100, 100, 12, 1, 0);
    movie[0] = 'C';
    // Byte 3 is the version. The body stays uncompressed, so a width of 100 can only come out if
    // nothing tried to inflate it.
    movie[3] = 5;
    media::LoadFlash(host, file("old.swf", movie), "");
    EXPECT_FALSE(media::CurrentMedia.Compressed);
    EXPECT_EQ(media::CurrentMedia.FrameWidth, 100);
    EXPECT_TRUE(host.closed.empty());
}

TEST_F(LoadFlashTest, ProjectorPlaysItsExtractedCopy)
{
    const QByteArray movie = PlainMovie(200, 150, 15, 2, 0x102030, 6);
    const QString path = file("game.exe", Projector(movie));
    media::LoadFlash(host, path, "");
    // The copy is named after the whole path of the projector, with each slash turned into a hash
    // sign: /tmp/game.exe becomes #tmp#game.exe.swf. Projectors of the same name in different
    // folders therefore get different copies.
    const QString copy = app::CachePath() + QString(path).replace('/', '#') + ".swf";
    EXPECT_TRUE(log().contains(")... \r\nExecutable<br>\r\n"));
    // After the path change recognition runs again on the copy, which is why the ordinary file
    // entry follows the executable one.
    EXPECT_TRUE(log().contains("File path changed to: " + copy + "<br>\r\nOrdinary File\r\n ... \r\nOk<br>\r\n"));
    // The copy must be the movie byte for byte, without the 2048 bytes before it and the 7 byte
    // trailer after it.
    EXPECT_EQ(ReadFile(copy), movie);
    EXPECT_TRUE(media::CurrentMedia.FromProjector);
    EXPECT_EQ(media::CurrentMedia.Path, copy);
    EXPECT_EQ(media::CurrentMedia.OpenedPath, path);
    // The length on disk is that of the opened projector, not of the smaller copy that plays.
    EXPECT_EQ(media::CurrentMedia.DiskLength, Projector(movie).size());
    EXPECT_EQ(host.loaded, std::vector<QString>{"0:" + copy});
    // The recent list gets the file the user opened, since the cached copy is only a by-product of
    // playing it.
    EXPECT_EQ(host.recent, std::vector<QString>{path});
    EXPECT_EQ(host.caption, "Vellumo - " + path);
}

TEST_F(LoadFlashTest, EveryFailureRow)
{
    // A well-formed eight byte header, CWS, version 8 and length 64, followed by bytes that are no
    // zlib stream. Recognition succeeds and the failure comes from inflating.
    QByteArray badCompressed("CWS");
    badCompressed += char(8);
    badCompressed += QByteArray("\x40\x00\x00\x00", 4);
    badCompressed += QByteArray("not a zlib stream at all");
    // 1502 bytes that start like an executable and hold no movie signature, so the search for an
    // embedded movie runs and finds nothing.
    QByteArray noMovie("MZ");
    noMovie.append(1500, 'x');

    struct Row {
        const char* name;
        QByteArray bytes; // empty name: no file
        const char* logEntry;
        const char* failure;
        const char* status; // nullptr: the status display is not changed
    };
    // The short row is 7 bytes long: six written out plus the literal's closing zero, one below
    // the smallest size that passes.
    const Row rows[] = {
        {nullptr, {}, "Not found<br>\r\n", "Файл не найден", "Файл не найден"},
        {"short.swf", QByteArray("FWS\x08\x00\x00", 7), "File is too short!<br>\r\n", "Файл имеет незначительный размер", nullptr},
        {"text.swf", QByteArray("Hello, world"), "Unknown signature (Hel)<br>\r\n", "Формат файла не поддерживается",
         "Формат файла не поддерживается"},
        {"empty.exe", noMovie, "Executable<br>\r\n", "Файл не содержит медиа", "Файл не содержит медиа"},
        {"broken.swf", badCompressed, "Compressed File\r\n", "Ошибка при чтении сжатого фала", "Ошибка при чтении сжатого фала"},
    };
    for (const Row& r : rows) {
        // The host collects calls, so a fresh one is needed for the exact comparison of closed in
        // each row.
        host = RecordingHost{};
        statuses.clear();
        media::CurrentMedia = {};
        const QString path = r.name ? file(r.name, r.bytes) : dir() + "missing.swf";
        media::LoadFlash(host, path, "");
        const QString l = log();
        EXPECT_TRUE(l.contains(r.logEntry)) << r.failure;
        EXPECT_TRUE(l.endsWith(QString("Failed to load, since ") + r.failure + "<br>\r\n")) << r.failure;
        EXPECT_EQ(host.closed, std::vector<QString>{r.failure});
        EXPECT_FALSE(host.timer) << r.failure; // off at the start, only a success turns it on
        EXPECT_TRUE(host.loaded.empty());
        EXPECT_EQ(media::CurrentMedia.Path, "") << r.failure; // a failed recognition leaves the record alone
        // A file that is too short sends no status at all, not even the opening one, so for that
        // row the list must be empty and back() must not be called.
        if (r.status)
            EXPECT_EQ(statuses.back(), r.status) << r.failure;
        else
            EXPECT_TRUE(statuses.empty()) << r.failure;
    }
}

// The lower edge of the size check: 7 bytes are refused as too short, 8 go on to the signature
// test and fail there.
TEST_F(LoadFlashTest, EightBytesPassTheSizeCheck)
{
    media::LoadFlash(host, file("eight.swf", QByteArray("ABCDEFGH")), "");
    EXPECT_TRUE(log().contains("Unknown signature (ABC)"));
    EXPECT_FALSE(log().contains("File is too short!"));
}

TEST_F(LoadFlashTest, EmptyPathShowsTheWelcomeScreen)
{
    media::LoadFlash(host, "", "");
    // The log stops after the opening line, because an empty path is neither looked up nor counted
    // as a failure.
    EXPECT_TRUE(log().endsWith(" :: LoadFlash (\r\n"));
    EXPECT_EQ(host.closed, std::vector<QString>{""});
}

TEST_F(LoadFlashTest, GadgetQueryAndFailure)
{
    const QString gadget = app::GadgetsPath() + "welcome.swf";
    WriteFile(gadget, PlainMovie(500, 300, 30, 10, 0xFFFFFF));
    media::LoadFlash(host, gadget + "?version=Vellumo 1.0.0&error=&noanim=False", "Экран приветствия");
    // The query is no part of the checks or the log, and goes to the control again.
    EXPECT_TRUE(log().contains(" :: LoadFlash (\r\n" + gadget + ")... \r\n"));
    EXPECT_EQ(host.loaded, std::vector<QString>{"0:" + gadget + "?version=Vellumo 1.0.0&error=&noanim=False"});
    EXPECT_EQ(host.caption, "Vellumo - Экран приветствия");

    // A gadget that fails is only logged: no welcome screen loop. Letter case
    // of the gadget folder does not matter.
    host = RecordingHost{};
    media::LoadFlash(host, app::GadgetsPath().toUpper() + "missing.swf?x=1", "");
    EXPECT_TRUE(log().endsWith("Failed to load, since Файл не найден<br>\r\n"));
    // Closing with an error would bring up the welcome gadget, and if that is the file that
    // failed, the load would start over.
    EXPECT_TRUE(host.closed.empty());
}

TEST_F(LoadFlashTest, ControlThatCannotBeCreatedIsReportedAndTheLoadGoesOn)
{
    const QString path = file("a.swf", PlainMovie(100, 80, 12, 1, 0xABCDEF));
    host.failLoad = 339;
    media::LoadFlash(host, path, "");
    // An assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].number, 339);
    EXPECT_EQ(reports[0].label, "Создание окна (проблема с Flash?)");
    EXPECT_EQ(reports[0].details, "");
    // The steps after the failing one still ran.
    EXPECT_EQ(host.background, "ABCDEF");
    EXPECT_EQ(host.caption, "Vellumo - " + path);
    EXPECT_TRUE(host.timer);
    EXPECT_TRUE(host.closed.empty());
}

TEST_F(LoadFlashTest, OtherRunTimeErrorBecomesTheFailureText)
{
    const QString path = file("a.swf", PlainMovie(100, 80, 12, 1, 0));
    host.failLoad = 7;
    media::LoadFlash(host, path, "");
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(log().endsWith("Failed to load, since Out of memory<br>\r\n"));
    EXPECT_EQ(host.closed, std::vector<QString>{"Out of memory"});
    // The caption is set after the movie is handed to the control, so an empty one shows that this
    // error, unlike 339, cut the load short.
    EXPECT_EQ(host.caption, "");
}

// The question mark stays with the query, so file and query joined give the input again. Only the
// last one splits, which keeps a folder named with a question mark intact.
TEST(SplitQuery, AtTheLastQuestionMark)
{
    EXPECT_EQ(media::SplitQuery("/a/b.swf").file, "/a/b.swf");
    EXPECT_EQ(media::SplitQuery("/a/b.swf").query, "");
    EXPECT_EQ(media::SplitQuery("/a?/b.swf?x=1").file, "/a?/b.swf");
    EXPECT_EQ(media::SplitQuery("/a?/b.swf?x=1").query, "?x=1");
}

// Save As for each kind of movie, the cancel, the unsupported pattern and the
// error report with its four detail lines.

#include "MovieBytes.h"
#include "PlayerFixture.h"

#include "app/Paths.h"
#include "media/LoadFlash.h"
#include "media/MediaRecord.h"
#include "media/SaveAs.h"

#include <QFileInfo>

using namespace player_test;

namespace {

class SaveHost : public media::SaveAsHost {
public:
    void setStatusTimerEnabled(bool on) override { timer.push_back(on); }
    bool chooseSaveFile(QString& filter, QString& fileName) override
    {
        shownFilter = filter;
        if (chosen.isEmpty())
            return false;
        fileName = chosen;
        filter = pattern;
        return true;
    }
    void message(const QString& text) override { messages.push_back(text); }

    QString chosen, pattern = "*.swf", shownFilter;
    std::vector<bool> timer;
    std::vector<QString> messages;
};

class SaveAsTest : public AppFolderFixture {
protected:
    // Recognises the file the way loading does, so CurrentMedia is real.
    void open(const QString& name, const QByteArray& bytes)
    {
        media::CurrentMedia = {};
        QString path = WriteFile(dir() + name, bytes);
        ASSERT_EQ(media::ReadMediaInfo(path), "");
    }
    SaveHost host;
};

} // namespace

TEST_F(SaveAsTest, EachKindOfMovie)
{
    const QByteArray plain = PlainMovie(100, 100, 12, 3, 0x112233, 6); // projectors carry version 7 or lower
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* filter;
    };
    const Row rows[] = {
        {"plain.swf", plain, "Сохранение без изменений|*.swf"},
        {"packed.swf", CompressedMovie(plain), "Сохранение со снятием сжатия|*.swf"},
        {"game.exe", Projector(plain), "Сохранение медиа из проектора|*.swf"},
    };
    for (const Row& r : rows) {
        open(r.name, r.bytes);
        host = SaveHost{};
        host.chosen = dir() + "out-" + r.name + ".swf";
        media::SaveMediaAs(host, media::CurrentMedia);
        EXPECT_EQ(host.shownFilter, r.filter);
        EXPECT_EQ(ReadFile(host.chosen), plain) << r.name; // always the uncompressed movie
        EXPECT_EQ(host.timer, (std::vector<bool>{false, true}));
        EXPECT_TRUE(reports.empty()) << r.name;
    }
    EXPECT_TRUE(log().contains("<br>\r\n :: Open Save As Dialog<br>\r\n"));
    // Saving the compressed movie decompressed the opened file as well, with a backup.
    EXPECT_EQ(ReadFile(dir() + "packed.swf"), plain);
    EXPECT_EQ(ReadFile(app::CachePath() + QString(dir() + "packed.swf").replace('/', '#') + ".swf"), CompressedMovie(plain));
}

TEST_F(SaveAsTest, CancelWritesNothingAndRestoresTheTimer)
{
    open("plain.swf", PlainMovie(10, 10, 12, 1, 0));
    media::SaveMediaAs(host, media::CurrentMedia);
    EXPECT_EQ(host.timer, (std::vector<bool>{false, true}));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(QDir(dir()).entryList({"out*"}).size(), 0);
}

TEST_F(SaveAsTest, OtherPatternIsRefusedForAnUncompressedMovie)
{
    open("plain.swf", PlainMovie(10, 10, 12, 1, 0));
    host.chosen = dir() + "out.swf";
    host.pattern = "*.*";
    media::SaveMediaAs(host, media::CurrentMedia);
    EXPECT_EQ(host.messages, std::vector<QString>{"Сохранение с заданными условиями не поддерживается"});
    EXPECT_FALSE(QFileInfo::exists(host.chosen));
}

TEST_F(SaveAsTest, ErrorsAreReportedWithFourDetailLines)
{
    // Saving a compressed movie twice: the second decompression finds a plain file.
    const QByteArray plain = PlainMovie(10, 10, 12, 1, 0);
    open("packed.swf", CompressedMovie(plain));
    host.chosen = dir() + "first.swf";
    media::SaveMediaAs(host, media::CurrentMedia);
    ASSERT_TRUE(reports.empty());
    host.chosen = dir() + "second.swf";
    media::SaveMediaAs(host, media::CurrentMedia);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].label, "Сохранение медиа");
    EXPECT_EQ(reports[0].details, "Фильтр: *.swf\r\nФайл: " + dir() + "second.swf\r\nСжатие: True\r\nПроектор: False");
    EXPECT_FALSE(QFileInfo::exists(dir() + "second.swf"));
    EXPECT_EQ(host.timer.back(), true);

    // A target folder that does not exist.
    open("plain.swf", plain);
    host = SaveHost{};
    host.chosen = dir() + "no/such/folder/out.swf";
    media::SaveMediaAs(host, media::CurrentMedia);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].details, "Фильтр: *.swf\r\nФайл: " + host.chosen + "\r\nСжатие: False\r\nПроектор: False");
    EXPECT_EQ(host.timer, (std::vector<bool>{false, true}));
}

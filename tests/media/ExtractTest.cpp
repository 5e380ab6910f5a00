// Finding and extracting the movie of a projector.

#include "MediaFixture.h"

#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/ExtractEXE.h"

#include <QFile>

#include <sys/resource.h>

using namespace mediatest;

#if defined(__SANITIZE_ADDRESS__)
// GCC sets __SANITIZE_ADDRESS__ itself; Clang answers through __has_feature, which needs its own
// nested #if because a preprocessor without it could not parse the call.
#define MEDIA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEDIA_TEST_ASAN 1
#endif
#endif

namespace {

// Player code of a projector: "MZ", then bytes that hold neither "FWS" nor zeros.
QByteArray playerCode(int size)
{
    // Fill bytes run from 0x21 to 0x7A, so no zero occurs. Neighbours differ by +31 or -59, while
    // "F" to "W" is +17, so "FWS" cannot arise by chance. The result has at least the two bytes
    // "MZ", whatever the size.
    QByteArray code("MZ");
    for (int i = 2; i < size; ++i)
        code += char(0x21 + (i * 31) % 90);
    return code;
}

// A stray "FWS" as player code may hold it: version and length look like a
// movie's, but the extent or the end mark do not fit.
QByteArray strayFws(uint8_t version, uint32_t length)
{
    QByteArray s("FWS");
    s += char(version);
    // Length goes in lowest byte first, as in a real header; with "code" behind it the whole stray
    // piece is 12 bytes.
    for (int i = 0; i < 4; ++i)
        s += char((length >> (8 * i)) & 0xFF);
    return s + "code";
}

TEST(ProjectorSearch, FindsTheLastAcceptableMovie)
{
    const QByteArray movie = plainMovie(sampleBody(), 7);
    const QByteArray v8 = plainMovie(sampleBody(), 8);
    const QByteArray compressed = compressedMovie(movie);
    const QByteArray code = playerCode(2000);
    // The movie is 230 bytes, so with 2000 bytes of code the stray piece inside the code moves the
    // expected offset to 2012. The short candidate needs its explicit size of 10, since the
    // literal holds zeros; its length 0 makes it end where it starts, right behind the two zero
    // bytes, at offset 2232.
    const struct {
        const char* name;
        QByteArray file;
        int64_t offset; // -1: nothing accepted
        int64_t length;
    } cases[] = {
        {"movie at the end", code + movie, code.size(), movie.size()},
        {"trailer after the movie", code + movie + "TRAILER\x01", code.size(), movie.size()},
        {"stray FWS in the player code", code.left(500) + strayFws(5, 40) + code.mid(500) + movie, code.size() + strayFws(5, 40).size(), movie.size()},
        {"stray FWS after the movie", code + movie + strayFws(6, 100000), code.size(), movie.size()},
        {"version 8 passed over", code + movie + v8, code.size(), movie.size()},
        {"only version 8", code + v8, -1, 0},
        {"compressed movie", code + compressed, -1, 0},
        {"no FWS at all", code, -1, 0},
        {"movie runs past the end", code + movie.left(movie.size() - 1), -1, 0},
        // An accepted candidate shorter than 9 bytes stops the search (the
        // caller fails): the good movie before it is not tried.
        {"short candidate last", code + movie + QByteArray("\0\0FWS\x05\0\0\0\0", 10), code.size() + movie.size() + 2, 0},
        {"FWS at the very end", code + movie + "FWS", code.size(), movie.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const media::ProjectorMovie found = media::FindProjectorMovie(c.file);
        EXPECT_EQ(found.offset, c.offset);
        // A refused file promises just the offset -1, so its length is left unchecked.
        if (c.offset >= 0) {
            EXPECT_EQ(found.length, c.length);
        }
    }
}

// Gives these tests their own suite name. Each test gets a new fixture object, hence an empty
// cache and an empty log.
class Extract : public MediaFixture {};

TEST_F(Extract, WritesTheMovieIntoTheCacheOnce)
{
    const QByteArray movie = plainMovie(sampleBody(), 6);
    const QString exe = moviePath(QStringLiteral("intro.exe"));
    writeFile(exe, playerCode(4096) + movie + "trailer");

    // The copy is named after the whole flattened projector path, extension included, so it ends
    // in "#movies#intro.exe.swf".
    const QString target = app::CachePath() + media::CacheFileName(exe, QStringLiteral(".swf"));
    ASSERT_EQ(media::ExtractEXE(exe), target);
    EXPECT_EQ(readFile(target), movie);
    // The whole log can be compared because nothing else has written to this test's folder.
    EXPECT_EQ(log(), QByteArray("<br>\r\n :: ExtractEXE (") + exe.toUtf8() + ")... \r\nWriting data... \r\nOk<br>\r\n");
    EXPECT_EQ(m_status, (QStringList{QStringLiteral("Чтение исполняемого файла"), QStringLiteral("Чтение файла"),
                                     QStringLiteral("Запись файла"), QStringLiteral("Готово")}));

    // Opened again: the copy is reused and the projector is not read (here it is gone).
    ASSERT_TRUE(QFile::remove(exe));
    // Remember where the log ends, so that mid() below sees the second call alone.
    const qsizetype logged = log().size();
    m_status.clear();
    EXPECT_EQ(media::ExtractEXE(exe), target);
    EXPECT_EQ(log().mid(logged), QByteArray("<br>\r\n :: ExtractEXE (") + exe.toUtf8() + ")... \r\nFile exists<br>\r\n");
    EXPECT_TRUE(m_status.isEmpty());
}

// Every failure must return an empty path, describe itself and leave no file in the cache. The
// size check precedes the search: 1023 bytes fail even with a complete movie at their end.
TEST_F(Extract, FailuresCarryADescription)
{
    const QString noMedia = QStringLiteral("Файл не содержит медиа");
    const QByteArray movie = plainMovie(sampleBody(), 6);
    const struct {
        const char* name;
        QByteArray file; // empty: no file at all
        QString failure;
        // All cases write to one log, so the end of it is what belongs to the latest call.
        const char* lastLog;
    } cases[] = {
        {"1023 bytes", playerCode(1023), noMedia, "Too short file<br>\r\n"},
        {"1023 bytes with a movie", playerCode(1023 - movie.size()) + movie, noMedia, "Too short file<br>\r\n"},
        {"compressed movie", playerCode(2000) + compressedMovie(movie), noMedia, ")... \r\n"},
        {"short candidate", playerCode(2000) + QByteArray("\0\0FWS\x05\0\0\0\0", 10), noMedia, ")... \r\n"},
        {"missing projector", {}, QStringLiteral("File not found"), ")... \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name, "1023 bytes" giving "1023_bytes.exe". Distinct
        // names keep one case from meeting the cache entry of another.
        const QString exe = moviePath(QString::fromLatin1(c.name).replace(' ', '_') + QStringLiteral(".exe"));
        if (!c.file.isEmpty())
            writeFile(exe, c.file);
        QString failure;
        EXPECT_TRUE(media::ExtractEXE(exe, &failure).isEmpty());
        EXPECT_TRUE(failure.startsWith(c.failure)) << failure.toStdString();
        EXPECT_TRUE(log().endsWith(c.lastLog)) << log().right(40).toStdString();
        EXPECT_FALSE(QFile::exists(app::CachePath() + media::CacheFileName(exe, QStringLiteral(".swf"))));
    }
}

TEST_F(Extract, SmallestSearchedProjector)
{
    // A 1024-byte projector is the smallest one searched.
    const QByteArray movie = plainMovie(sampleBody(), 7);
    const QString exe = moviePath(QStringLiteral("edge.exe"));
    // 794 bytes of code plus the 230-byte movie make exactly 1024.
    writeFile(exe, playerCode(1024 - movie.size()) + movie);
    const QString copy = media::ExtractEXE(exe);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(readFile(copy), movie);
}

TEST_F(Extract, ProjectorTooLargeForMemoryFailsCleanly)
{
    // A sparse 1 GB projector under an address-space limit 256 MB above what
    // the process uses: reading it whole cannot succeed, and must not crash.
#ifdef MEDIA_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer aborts on a failed allocation";
#endif
    const QString exe = moviePath(QStringLiteral("huge.exe"));
    QFile f(exe);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ");
    // Growing the file by resize leaves a hole, so the gigabyte takes hardly any disk space on a
    // file system with sparse files.
    ASSERT_TRUE(f.resize(1LL << 30));
    f.close();
    qint64 usedKb = 0;
    // The line reads like "VmSize:   123456 kB"; cutting the 7-character label and trimming leaves
    // the number as the first word.
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmSize:"))
            usedKb = line.mid(7).trimmed().split(' ').first().toLongLong();
    // With 0 here the limit would fall below what the process already uses, and unrelated
    // allocations would fail.
    ASSERT_GT(usedKb, 0);

    struct rlimit old {};
    getrlimit(RLIMIT_AS, &old);
    struct rlimit tight = old;
    // Kilobytes plus 262144 (256 MB), times 1024, gives bytes. Lowering just the soft limit lets
    // the process raise it again without privileges.
    tight.rlim_cur = rlim_t(usedKb + 256 * 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    QString failure;
    const QString copy = media::ExtractEXE(exe, &failure);
    // Restore the limit before any check, because a failing check allocates its message and later
    // tests share this process.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(failure, QStringLiteral("Out of memory"));
}

} // namespace

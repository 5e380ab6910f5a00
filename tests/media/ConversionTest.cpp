// Decompression (header copy and full) and compression of movie files.

#include "MediaFixture.h"

#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/Compress.h"
#include "media/CompressFlash.h"
#include "media/DecompressFlash.h"
#include "media/MediaRecord.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <csignal>
#include <sys/resource.h>

using namespace mediatest;

namespace {

TEST(Compress, BytesRoundTripAndFailures)
{
    const QByteArray body = sampleBody(5000);
    QByteArray packed;
    int code = -99;
    ASSERT_TRUE(media::CompressBytes(body, packed, 9, code));
    EXPECT_EQ(code, Z_OK);
    EXPECT_EQ(inflateAll(packed), body);

    const struct {
        const char* name;
        QByteArray source;
        int64_t bound;
        bool ok;
        int code;
    } cases[] = {
        {"exact bound", packed, body.size(), true, Z_OK},
        // A forged 2 GB bound on a small stream: same result, no 2 GB buffer.
        {"huge bound", packed, 0x7FFFFFFF, true, Z_OK},
        {"one byte short", packed, body.size() - 1, false, Z_BUF_ERROR},
        {"bound above 2^31 - 1", packed, 0x80000000LL, false, Z_BUF_ERROR},
        {"corrupt stream", QByteArray("\x78\xDA\xFF\xFF\xFF\xFF", 6), 1000, false, Z_DATA_ERROR},
        {"no stream", QByteArray(), 1000, false, Z_DATA_ERROR},
        {"cut stream", packed.left(packed.size() / 2), body.size(), false, Z_DATA_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out("stale");
        EXPECT_EQ(media::DecompressBytes(c.source, out, code, c.bound), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out, c.ok ? body : QByteArray());
    }
}

TEST(Compress, PrefixInflatesOnlyWhatIsAsked)
{
    const QByteArray body = sampleBody(100000);
    QByteArray packed = compressedMovie(plainMovie(body)).mid(8);
    // Garbage after the first kilobyte: the prefix never gets that far.
    packed = packed.left(1024) + QByteArray(packed.size(), char(0xEE));
    QBuffer in(&packed);
    in.open(QIODevice::ReadOnly);
    QByteArray out;
    int code = 0;
    ASSERT_TRUE(media::InflatePrefix(in, 18, out, code));
    EXPECT_EQ(out, body.left(18));
    EXPECT_LE(in.pos(), 1024);
}

class Conversion : public MediaFixture {
protected:
    media::MediaRecord recordFor(const QString& path, const QByteArray& file)
    {
        media::MediaRecord r;
        r.Path = r.OpenedPath = path;
        r.Version = uint8_t(file[3]);
        r.FileLength = uint32_t(uint8_t(file[4])) | uint32_t(uint8_t(file[5])) << 8 | uint32_t(uint8_t(file[6])) << 16
            | uint32_t(uint8_t(file[7])) << 24;
        r.Compressed = file.startsWith("CWS") && r.Version >= 6;
        return r;
    }
    // The owner, group and other permission bits.
    static int modeBits(const QString& path) { return int(QFile::permissions(path)) & 0x7077; }
    QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(Conversion, HeaderCopyIsTheStartOfThePlainMovie)
{
    const QByteArray plain = plainMovie(sampleBody(), 10);
    const QString path = moviePath(QStringLiteral("intro.swf"));
    writeFile(path, compressedMovie(plain));
    auto record = recordFor(path, plain);
    const media::MediaRecord before = record;

    const QString copy = media::DecompressFlash(record, true);
    const QString expected = app::CachePath() + media::CacheFileName(path, QStringLiteral(".tmp"));
    ASSERT_EQ(copy, expected);
    EXPECT_EQ(readFile(copy), plain.left(26));
    EXPECT_EQ(record.Path, before.Path);
    EXPECT_EQ(record.OpenedPath, before.OpenedPath);
    EXPECT_EQ(log(), QByteArray("<br>\r\n :: DecompressFlash (Header Only)<br>\r\n"
                                "Target path: ") + expected.toUtf8() + "<br>\r\n"
                  "Reading data<br>\r\nDecompression<br>\r\nWriting new header<br>\r\n");
    EXPECT_EQ(m_status, (QStringList{QStringLiteral("Чтение файла"), QStringLiteral("Декомпрессия файла")}));

    // Opened again after the movie changed: the old copy is noticed and rebuilt.
    const QByteArray changed = plainMovie(movieBody(frameRect(15, 0, 6400, 0, 4800), 0, 25, 9, 1, 2, 3), 10);
    writeFile(path, compressedMovie(changed));
    const qsizetype logged = log().size();
    ASSERT_EQ(media::DecompressFlash(record, true), expected);
    EXPECT_EQ(readFile(copy), changed.left(26));
    EXPECT_TRUE(log().mid(logged).contains("Header exists - skipping<br>\r\nTarget path: "));
}

TEST_F(Conversion, SameNamedMoviesGetTheirOwnHeaderCopies)
{
    const QByteArray a = plainMovie(sampleBody(), 9);
    const QByteArray b = plainMovie(movieBody(frameRect(15, 0, 640, 0, 480), 0, 12, 1, 9, 9, 9), 9);
    const QString pa = moviePath(QStringLiteral("intro.swf"), QStringLiteral("one"));
    const QString pb = moviePath(QStringLiteral("intro.swf"), QStringLiteral("two"));
    writeFile(pa, compressedMovie(a));
    writeFile(pb, compressedMovie(b));
    auto ra = recordFor(pa, a);
    auto rb = recordFor(pb, b);
    const QString ca = media::DecompressFlash(ra, true);
    const QString cb = media::DecompressFlash(rb, true);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(readFile(ca), a.left(26));
    EXPECT_EQ(readFile(cb), b.left(26));
}

TEST_F(Conversion, HeaderCopyEdgeCases)
{
    const QByteArray shortBody("\x10\x00\x0C\x01\x00\x00", 6); // inflates to 6 bytes
    const struct {
        const char* name;
        QByteArray file;
        QByteArray copy; // empty: the copy cannot be made
    } cases[] = {
        // A length field that describes the whole movie (14) is below 17: see below.
        {"short body padded with zeros", compressedMovie(plainMovie(shortBody, 6, "FWS", 26)),
         plainMovie(shortBody, 6, "FWS", 26) + QByteArray(12, '\0')},
        {"length field of the short body", compressedMovie(plainMovie(shortBody, 6)), {}},
        {"length field 17 still fits a short body", compressedMovie(plainMovie(shortBody, 6, "FWS", 17)),
         plainMovie(shortBody, 6, "FWS", 17) + QByteArray(12, '\0')},
        {"length field 16", compressedMovie(plainMovie(shortBody, 6, "FWS", 16)), {}},
        {"length field 17, body of 18 bytes", compressedMovie(plainMovie(sampleBody(), 6, "FWS", 17)), {}},
        {"length field above 2^31 - 1", compressedMovie(plainMovie(sampleBody(), 6, "FWS", 0x80000000LL)), {}},
        {"no body: 8 bytes", QByteArray("CWS\x06\x40\x00\x00\x00", 8), {}},
        {"not a zlib stream", QByteArray("CWS\x06\x40\x00\x00\x00", 8) + QByteArray(64, 'x'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = moviePath(QString::fromLatin1(c.name).replace(' ', '_') + QStringLiteral(".swf"));
        writeFile(path, c.file);
        auto record = recordFor(path, c.file);
        QString failure;
        const QString copy = media::DecompressFlash(record, true, &failure);
        EXPECT_EQ(copy.isEmpty(), c.copy.isEmpty());
        if (!copy.isEmpty()) {
            EXPECT_EQ(readFile(copy), c.copy);
        } else {
            EXPECT_FALSE(failure.isEmpty());
        }
    }
}

TEST_F(Conversion, FullDecompressionReplacesTheMovieAfterABackup)
{
    const QByteArray plain = plainMovie(sampleBody(20000), 10);
    const QByteArray packed = compressedMovie(plain);
    const QString path = moviePath(QStringLiteral("big.swf"));
    writeFile(path, packed);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    auto record = recordFor(path, packed);
    record.OpenedPath = QStringLiteral("/somewhere/else.exe");

    ASSERT_EQ(media::DecompressFlash(record, false), path);
    EXPECT_EQ(readFile(path), plain);
    const QString backup = app::CachePath() + media::CacheFileName(path, QStringLiteral(".swf"));
    EXPECT_EQ(readFile(backup), packed);
    EXPECT_EQ(record.Path, path);
    EXPECT_EQ(record.OpenedPath, path);
    EXPECT_TRUE(record.Compressed); // changes only when the movie is recognised again
    EXPECT_EQ(modeBits(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(filesIn(m_app + QStringLiteral("movies")), QStringList{QStringLiteral("big.swf")});
    EXPECT_EQ(log(), QByteArray("<br>\r\n :: DecompressFlash (Full)<br>\r\n"
                                "Target path: ") + path.toUtf8() + "<br>\r\n"
                  "Reading data<br>\r\nDecompression<br>\r\nBacking up<br>\r\nRemoving persistent file<br>\r\n"
                  "Writing decompressed data<br>\r\nDecompression succeeded<br>\r\n");
    EXPECT_EQ(m_status, (QStringList{QStringLiteral("Чтение файла"), QStringLiteral("Декомпрессия файла"),
                                     QStringLiteral("Запись"), QStringLiteral("Готово")}));

    // Repeated before the movie is opened again: the plain body does not inflate.
    EXPECT_TRUE(media::DecompressFlash(record, false).isEmpty());
    EXPECT_EQ(readFile(path), plain);
}

TEST_F(Conversion, CompressionReplacesTheMovieAfterABackup)
{
    const QByteArray plain = plainMovie(sampleBody(20000), 8);
    const QString path = moviePath(QStringLiteral("plain.swf"));
    writeFile(path, plain);
    auto record = recordFor(path, plain);

    ASSERT_EQ(media::CompressFlash(record, 9), path);
    const QByteArray packed = readFile(path);
    EXPECT_EQ(packed.left(8), QByteArray("CWS") + plain.mid(3, 5));
    EXPECT_EQ(inflateAll(packed.mid(8)), plain.mid(8));
    EXPECT_EQ(readFile(app::CachePath() + media::CacheFileName(path, QStringLiteral(".swf"))), plain);
    EXPECT_EQ(record.OpenedPath, path);
    EXPECT_EQ(m_status, (QStringList{QStringLiteral("Чтение файла"), QStringLiteral("Сжатие файла"),
                                     QStringLiteral("Запись"), QStringLiteral("Готово")}));
    EXPECT_TRUE(log().isEmpty()); // compression writes no log entries

    // Compressing again would wrap the zlib stream in another: refused.
    QString failure;
    EXPECT_TRUE(media::CompressFlash(record, 9, &failure).isEmpty());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(readFile(path), packed);

    // The same buffer API for files written elsewhere.
    EXPECT_EQ(media::CompressedMovie(plain, 9).value(), packed);
    EXPECT_EQ(media::DecompressedMovie(packed, plain.size()).value(), plain);
}

TEST_F(Conversion, ReadOnlyMovieStaysUnchanged)
{
    // Root may write anything: the permission bit is what makes a movie read-only.
    const QByteArray plain = plainMovie(sampleBody(), 8);
    const QByteArray packed = compressedMovie(plainMovie(sampleBody(), 8));
    for (const QByteArray& file : {plain, packed}) {
        const QString path = moviePath(file.startsWith("CWS") ? QStringLiteral("ro-c.swf") : QStringLiteral("ro-p.swf"));
        writeFile(path, file);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        auto record = recordFor(path, file);
        const media::CompressCommandResult r = media::RunCompressCommand(record);
        EXPECT_TRUE(r.path.isEmpty());
        EXPECT_EQ(r.message, file.startsWith("CWS") ? QStringLiteral("Ошибка при распаковке файла.") : QStringLiteral("Ошибка при сжатии файла."));
        EXPECT_EQ(readFile(path), file);
        EXPECT_EQ(modeBits(path), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        EXPECT_EQ(record.Path, path);
    }
}

TEST_F(Conversion, InterruptedWriteLeavesTheOriginal)
{
    // The plain form (about 100 KB) cannot be written under a 64 KB file size
    // limit, while the compressed backup can: the write fails midway.
    const QByteArray plain = plainMovie(sampleBody(100000), 10);
    const QByteArray packed = compressedMovie(plain);
    ASSERT_LT(packed.size(), 16 * 1024);
    const QString path = moviePath(QStringLiteral("cut.swf"));
    writeFile(path, packed);
    auto record = recordFor(path, packed);

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString failure;
    const QString result = media::DecompressFlash(record, false, &failure);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Device I/O error"))) << failure.toStdString();
    EXPECT_EQ(readFile(path), packed);
    EXPECT_EQ(readFile(app::CachePath() + media::CacheFileName(path, QStringLiteral(".swf"))), packed);
    EXPECT_EQ(filesIn(m_app + QStringLiteral("movies")), QStringList{QStringLiteral("cut.swf")});
}

TEST_F(Conversion, CommandFollowsTheRecordNotTheFile)
{
    const QByteArray plain = plainMovie(sampleBody(), 8);
    const QString path = moviePath(QStringLiteral("toggle.swf"));
    writeFile(path, plain);
    auto record = recordFor(path, plain);
    EXPECT_EQ(media::CompressMenuCaption(record), QStringLiteral("Сжать..."));

    auto r = media::RunCompressCommand(record);
    EXPECT_EQ(r.path, path);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(readFile(path).startsWith("CWS"));
    // Compressed and the caption keep the old direction until the movie is reopened.
    EXPECT_FALSE(record.Compressed);
    EXPECT_EQ(media::CompressMenuCaption(record), QStringLiteral("Сжать..."));
    r = media::RunCompressCommand(record);
    EXPECT_EQ(r.message, QStringLiteral("Ошибка при сжатии файла."));

    // Reopened: now the command decompresses.
    record = recordFor(path, readFile(path));
    EXPECT_EQ(media::CompressMenuCaption(record), QStringLiteral("Снять сжатие"));
    r = media::RunCompressCommand(record);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(readFile(path), plain);
}

TEST_F(Conversion, MissingFilesAndFoldersFail)
{
    media::MediaRecord record;
    record.Path = moviePath(QStringLiteral("absent.swf"));
    record.FileLength = 1000;
    record.Compressed = true;
    QString failure;
    EXPECT_TRUE(media::DecompressFlash(record, true, &failure).isEmpty());
    EXPECT_TRUE(failure.startsWith(QStringLiteral("File not found"))) << failure.toStdString();
    EXPECT_TRUE(media::CompressFlash(record, 9).isEmpty());

    // Cache folder missing: the backup cannot be made and the movie stays.
    const QByteArray plain = plainMovie(sampleBody(), 8);
    record.Path = moviePath(QStringLiteral("present.swf"));
    writeFile(record.Path, plain);
    QDir(app::CachePath()).removeRecursively();
    EXPECT_TRUE(media::CompressFlash(record, 9, &failure).isEmpty());
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Path not found"))) << failure.toStdString();
    EXPECT_EQ(readFile(record.Path), plain);
}

} // namespace

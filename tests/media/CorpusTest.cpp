// Every movie of the outside corpus through both conversions: the header copy
// is the start of the full decompression, and compressing and decompressing
// give back the same bytes.

#include "MediaFixture.h"

#include "media/CompressFlash.h"
#include "media/DecompressFlash.h"
#include "media/MediaRecord.h"
#include "media/SwfHeader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace mediatest;

namespace {

class Corpus : public MediaFixture {};

TEST_F(Corpus, ConversionsAgreeOnEveryMovie)
{
    QStringList movies;
    QDirIterator it(QStringLiteral(VELLUMO_CORPUS_DIR), {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        movies << it.next();
    if (movies.isEmpty())
        GTEST_SKIP() << "no corpus at " VELLUMO_CORPUS_DIR;

    // Header copies go through the file routine; the full conversions through
    // the buffer routines they share with it (the file routines' extra steps,
    // backup and replacement, have their own tests and flush to disk).
    const QString work = moviePath(QStringLiteral("movie.swf"));
    int compressed = 0;
    for (const QString& path : movies) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray original = readFile(path);
        const auto header = media::SwfHeader::fromBytes(original);
        if (!header.isPlain() && !header.isCompressed())
            continue; // a few pictures and broken files carry the extension too

        QByteArray plain = original;
        if (header.isCompressed()) {
            ++compressed;
            const auto full = media::DecompressedMovie(original, header.Length);
            ASSERT_TRUE(full.has_value());
            plain = *full;
            ASSERT_TRUE(plain.startsWith("FWS"));

            writeFile(work, original);
            media::MediaRecord record;
            record.Path = work;
            record.FileLength = header.Length;
            const QString copy = media::DecompressFlash(record, true);
            ASSERT_FALSE(copy.isEmpty());
            EXPECT_EQ(readFile(copy), (plain + QByteArray(26, '\0')).left(26));
            // The stage facts read from the copy are those of the whole movie
            // as far as the copy reaches (a colour past byte 25 reads as 0).
            media::MediaRecord fromCopy, fromMovie;
            media::ReadHeaderFields(readFile(copy), fromCopy);
            media::ReadHeaderFields(plain.left(26), fromMovie);
            EXPECT_EQ(fromCopy.FrameWidth, fromMovie.FrameWidth);
            EXPECT_EQ(fromCopy.FrameRate, fromMovie.FrameRate);
            EXPECT_EQ(fromCopy.BackgroundColor, fromMovie.BackgroundColor);
        }
        const auto packed = media::CompressedMovie(plain, 9);
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(media::DecompressedMovie(*packed, header.Length), std::optional<QByteArray>(plain));
    }
    EXPECT_GT(compressed, 0);
}

} // namespace

// Header facts, cache names and the status contract.

#include "MediaFixture.h"

#include "media/CacheFileName.h"
#include "media/MediaRecord.h"
#include "media/Status.h"
#include "media/SwfHeader.h"

using namespace mediatest;

namespace {

struct FieldsCase {
    const char* name;
    QByteArray file;
    int nbits;
    int width, height; // pixels
    float rate;        // frames per second
    int frames;
    const char* colour;
};

TEST(SwfHeader, ReadsStageFactsFromTheFirstBytes)
{
    const FieldsCase cases[] = {
        // 15 bits: 65 bits of rectangle, 9 bytes; rate 12.5 gives 12.
        {"fifteen bits", plainMovie(sampleBody()), 15, 800, 600, 12, 3, "0033CC"},
        // 5 + 60 = 65 bits round up to 9 bytes; a 1-bit Nbits rectangle takes 2 bytes.
        {"tiny rectangle", plainMovie(movieBody(frameRect(1, 0, 1, 0, 1), 0, 30, 65535, 0xFF, 0x0A, 0x01)), 1, 0, 0, 30, 65535, "FF0A01"},
        // Halves go to the even neighbour: 30 twips = 1.5 -> 2, 50 twips = 2.5 -> 2, 70 = 3.5 -> 4.
        {"halves to even", plainMovie(movieBody(frameRect(7, 0, 30, 0, 50), 0, 1, 1, 1, 2, 3)), 7, 2, 2, 1, 1, "010203"},
        {"rounding up", plainMovie(movieBody(frameRect(7, 0, 70, 0, 31), 0, 1, 1, 1, 2, 3)), 7, 4, 2, 1, 1, "010203"},
        // 16 bits still fit the 72 examined bits: 5 + 64 = 69.
        {"sixteen bits", plainMovie(movieBody(frameRect(16, 0, 65535, 0, 40000), 0, 24, 2, 0, 0, 0)), 16, 3277, 2000, 24, 2, "000000"},
        // 17 bits: y maximum loses its last bit (formed from 16 bits), so 40001
        // twips read as 20000 -> 1000 px.
        {"seventeen bits", plainMovie(movieBody(frameRect(17, 0, 20000, 0, 40001), 0, 24, 2, 0, 0, 0)), 17, 1000, 1000, 24, 2, "000000"},
        // Bytes beyond the end of the file read as 0.
        {"cut after the rectangle", plainMovie(frameRect(15, 0, 16000, 0, 12000)), 15, 800, 600, 0, 0, "000000"},
        {"header only", plainMovie({}), 0, 0, 0, 0, 0, "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media::MediaRecord r;
        media::ReadHeaderFields(c.file, r);
        EXPECT_EQ(media::ReadFrameRect(c.file.mid(8, 9), r), c.nbits);
        EXPECT_EQ(r.FrameWidth, c.width);
        EXPECT_EQ(r.FrameHeight, c.height);
        EXPECT_EQ(r.FrameRate, c.rate);
        EXPECT_EQ(r.FrameCount, c.frames);
        EXPECT_EQ(r.BackgroundColor, QString::fromLatin1(c.colour));
    }
}

TEST(SwfHeader, ColourCountsOnlyWhenTheFirstTagSetsTheBackground)
{
    media::MediaRecord r;
    media::ReadHeaderFields(plainMovie(sampleBody()), r);
    EXPECT_TRUE(r.BackgroundFromHeader);

    // A SWF 8 movie starts with FileAttributes (code 69): its flag bytes are no colour.
    QByteArray body = movieBody(frameRect(15, 0, 16000, 0, 12000), 0, 12, 1, 0, 0, 0);
    const qsizetype tagAt = 9 + 4; // the rectangle's 9 bytes, rate and count
    const uint16_t fileAttributes = (69 << 6) | 4;
    body[tagAt] = char(fileAttributes & 0xFF);
    body[tagAt + 1] = char(fileAttributes >> 8);
    media::ReadHeaderFields(plainMovie(body), r);
    EXPECT_FALSE(r.BackgroundFromHeader);
    EXPECT_EQ(r.BackgroundColor.size(), 6); // still the six digits the record promises
}

TEST(SwfHeader, RectangleFieldsPastTheExaminedBitsAreZero)
{
    // Nbits 31: x maximum spans bits 36 to 66, y minimum starts at 67 and is cut,
    // y maximum starts at 98, beyond the 72 examined bits.
    QByteArray nine(9, char(0xFF));
    media::MediaRecord r;
    EXPECT_EQ(media::ReadFrameRect(nine, r), 31);
    EXPECT_EQ(r.FrameWidth, 107374182); // 0x7FFFFFFF / 20, rounded
    EXPECT_EQ(r.FrameHeight, 0);
    // Bytes after the ninth are not examined.
    EXPECT_EQ(media::ReadFrameRect(nine + QByteArray(8, char(0xFF)), r), 31);
    EXPECT_EQ(r.FrameHeight, 0);
}

TEST(SwfHeader, ReadsAndWritesTheEightBytes)
{
    const QByteArray bytes("CWS\x0A\x78\x56\x34\x12", 8);
    const auto h = media::SwfHeader::fromBytes(bytes);
    EXPECT_TRUE(h.isCompressed());
    EXPECT_EQ(h.Version, 10);
    EXPECT_EQ(h.Length, 0x12345678u);
    EXPECT_EQ(h.toBytes(), bytes);
    EXPECT_EQ(h.withSignature("FWS").toBytes(), QByteArray("FWS\x0A\x78\x56\x34\x12", 8));
    EXPECT_TRUE(media::SwfHeader::fromBytes("MZ\x90").isExecutable());
    // Missing bytes read as 0; the length is unsigned.
    const auto cut = media::SwfHeader::fromBytes("FWS");
    EXPECT_EQ(cut.Version, 0);
    EXPECT_EQ(cut.Length, 0u);
    EXPECT_EQ(media::SwfHeader::fromBytes(QByteArray("FWS\x06\xFF\xFF\xFF\xFF", 8)).Length, 0xFFFFFFFFu);
}

TEST(CacheFileName, FlattensTheWholePath)
{
    const struct {
        const char* path;
        const char* extension;
        const char* name;
    } cases[] = {
        {"/home/a/x.swf", ".tmp", "#home#a#x.swf.tmp"},
        {"/home/b/x.swf", ".tmp", "#home#b#x.swf.tmp"}, // same name, other folder: other file
        {"/home//a/x.swf", ".swf", "#home#a#x.swf.swf"},
        {"C:\\Movies\\intro.swf", ".swf", "C@Movies#intro.swf.swf"},
        {"C:\\Games\\intro.exe", ".swf", "C@Games#intro.exe.swf"},
        {"\\\\server\\share\\m.swf", ".jpg", "#server#share#m.swf.jpg"},
        {"/a/../b.swf", ".swf", "#a#..#b.swf.swf"}, // no separator survives
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::CacheFileName(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)), QString::fromUtf8(c.name)) << c.path;
}

TEST(SetStatus, ReachesTheInstalledSinkOnly)
{
    media::SetStatus(QStringLiteral("no sink: nothing happens"));
    QStringList seen;
    media::setStatusSink([&](const QString& t) { seen << t; });
    media::SetStatus(QStringLiteral("Готово"));
    media::setStatusSink(nullptr);
    media::SetStatus(QStringLiteral("gone"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("Готово")});
}

} // namespace

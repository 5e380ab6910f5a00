// Bitmap decoding: JPEG with separate tables and the stray marker pairs old
// tools wrote, JPEG3 alpha planes, PNG and GIF payloads, lossless formats.

#include "runtime/BitmapDecoder.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

std::vector<uint8_t> encode(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, format, 95));
    return {bytes.begin(), bytes.end()};
}

QImage solidImage(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

std::vector<uint8_t> zlib(const std::vector<uint8_t>& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// Channels of a premultiplied pixel, each within 6 of the wanted value.
void expectPixel(uint32_t p, int r, int g, int b, int a)
{
    EXPECT_NEAR(int(gfx::pixelR(p)), r, 6);
    EXPECT_NEAR(int(gfx::pixelG(p)), g, 6);
    EXPECT_NEAR(int(gfx::pixelB(p)), b, 6);
    EXPECT_NEAR(int(gfx::pixelA(p)), a, 6);
}

} // namespace

TEST(Bitmaps, JpegWithTablesAndStrayMarkers)
{
    std::vector<uint8_t> jpeg = encode(solidImage(16, 8, QColor(200, 40, 40)), "JPEG");
    // Split before the frame header, as DefineBits + JPEGTables store it:
    // tables = SOI..tables EOI, image = SOI frame... EOI.
    size_t sof = 2;
    while (sof + 4 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);
    ASSERT_LT(sof + 4, jpeg.size());
    std::vector<uint8_t> tables(jpeg.begin(), jpeg.begin() + long(sof));
    tables.insert(tables.end(), {0xFF, 0xD9});
    std::vector<uint8_t> image = {0xFF, 0xD8};
    image.insert(image.end(), jpeg.begin() + long(sof), jpeg.end());

    struct Row {
        const char* what;
        std::vector<uint8_t> tables, data;
    };
    std::vector<uint8_t> prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixed.insert(prefixed.end(), jpeg.begin(), jpeg.end());
    std::vector<uint8_t> inner(tables.begin(), tables.end()); // one stream with an EOI SOI pair inside
    inner.insert(inner.end(), image.begin(), image.end());
    const Row rows[] = {
        {"whole file", {}, jpeg},
        {"tables apart", tables, image},
        {"EOI SOI in front", {}, prefixed},
        {"EOI SOI inside", {}, inner},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto bmp = rt::decodeJpeg(r.tables, r.data);
        ASSERT_TRUE(bmp.hasValue()) << bmp.error().describe();
        EXPECT_EQ(bmp->width(), 16);
        EXPECT_EQ(bmp->height(), 8);
        expectPixel(bmp->pixel(5, 5), 200, 40, 40, 255);
    }
    EXPECT_FALSE(rt::decodeJpeg({}, std::vector<uint8_t>{0xFF, 0xD8, 0x00}).hasValue());
}

TEST(Bitmaps, AlphaPlanePngAndGif)
{
    auto bmp = rt::decodeJpeg({}, encode(solidImage(4, 4, QColor(255, 255, 255)), "JPEG"));
    ASSERT_TRUE(bmp.hasValue());
    std::vector<uint8_t> alpha(16, 128);
    ASSERT_TRUE(rt::applyAlphaPlane(*bmp, zlib(alpha)).hasValue());
    expectPixel(bmp->pixel(1, 1), 128, 128, 128, 128); // premultiplied

    QImage rgba(3, 2, QImage::Format_ARGB32);
    rgba.fill(QColor(0, 0, 255, 64));
    auto png = rt::decodePng(encode(rgba, "PNG"));
    ASSERT_TRUE(png.hasValue());
    expectPixel(png->pixel(2, 1), 0, 0, 64, 64);
    EXPECT_FALSE(rt::decodePng(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}).hasValue());

    // A 1x1 GIF whose only pixel is colour 0 of its table (red).
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF,
                                      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    auto g = rt::decodeGif(gif);
    ASSERT_TRUE(g.hasValue()) << g.error().describe();
    expectPixel(g->pixel(0, 0), 255, 0, 0, 255);
}

TEST(Bitmaps, LosslessFormats)
{
    struct Row {
        const char* what;
        uint8_t format;
        bool alpha;
        uint8_t tableSize;
        std::vector<uint8_t> raw; // before zlib
        uint32_t want;            // pixel (1, 0), premultiplied
    };
    // 2x1 pictures; rows padded to 4 bytes where the format says so.
    const Row rows[] = {
        {"8-bit map, RGB", 3, false, 1, {10, 20, 30, 200, 100, 50, 0, 1, 0, 0}, gfx::packPixel(200, 100, 50, 255)},
        {"8-bit map, RGBA", 3, true, 1, {10, 20, 30, 255, 64, 32, 0, 128, 0, 1, 0, 0}, gfx::packPixel(64, 32, 0, 128)},
        {"15-bit", 4, false, 0, {0, 0, 0x7C, 0x00}, gfx::packPixel(255, 0, 0, 255)},
        {"24-bit", 5, false, 0, {0, 1, 2, 3, 0, 9, 8, 7}, gfx::packPixel(9, 8, 7, 255)},
        {"32-bit", 5, true, 0, {255, 1, 2, 3, 100, 90, 80, 70}, gfx::packPixel(90, 80, 70, 100)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        swf::LosslessBitmap b;
        b.format = r.format;
        b.width = 2;
        b.height = 1;
        b.colorTableSize = r.tableSize;
        b.zlibData = zlib(r.raw);
        auto bmp = rt::decodeLossless(b, r.alpha);
        ASSERT_TRUE(bmp.hasValue()) << bmp.error().describe();
        EXPECT_EQ(bmp->pixel(1, 0), r.want);
    }
    // A size the data cannot back is refused before allocating.
    swf::LosslessBitmap huge;
    huge.width = huge.height = 65535;
    EXPECT_FALSE(rt::decodeLossless(huge, false).hasValue());
    swf::LosslessBitmap broken;
    broken.width = broken.height = 2;
    broken.zlibData = {1, 2, 3};
    EXPECT_FALSE(rt::decodeLossless(broken, false).hasValue());
}

/*
 * Moves pixels between bitmaps and PNG files through QImage and measures how far two bitmaps
 * differ. Both directions use the premultiplied RGBA8888 layout, so pixel bytes pass between
 * QImage and Bitmap unchanged.
 */
#include "ImageCompare.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace render::test {

bool writePng(const gfx::Bitmap& b, const std::string& path)
{
    // QImage wraps the bitmap's memory without copying it, so b must stay alive until save
    // returns.
    QImage img(reinterpret_cast<const uchar*>(b.pixels()), b.width(), b.height(), int(b.stride()),
               QImage::Format_RGBA8888_Premultiplied);
    return img.save(QString::fromStdString(path), "PNG");
}

bool readPng(const std::string& path, gfx::Bitmap& b)
{
    QImage img(QString::fromStdString(path));
    if (img.isNull())
        return false;
    img = img.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    b = gfx::Bitmap(img.width(), img.height());
    // Rows are copied one at a time because the two images may pad their rows differently.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(b.row(y), img.constScanLine(y), size_t(img.width()) * 4);
    return true;
}

Difference compare(const gfx::Bitmap& a, const gfx::Bitmap& b, int threshold)
{
    Difference d;
    if (a.width() != b.width() || a.height() != b.height()) {
        // A size mismatch counts every pixel of the larger image as over, leaving firstX and
        // firstY at -1.
        d.maxChannel = 255;
        d.pixelsOver = std::max(a.width() * a.height(), b.width() * b.height());
        return d;
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
            int m = 0;
            for (int ch = 0; ch < 4; ++ch)
                m = std::max(m, std::abs(int((p >> (8 * ch)) & 0xff) - int((q >> (8 * ch)) & 0xff)));
            d.maxChannel = std::max(d.maxChannel, m);
            if (m > threshold) {
                if (d.pixelsOver++ == 0) {
                    d.firstX = x;
                    d.firstY = y;
                }
            }
        }
    return d;
}

} // namespace render::test

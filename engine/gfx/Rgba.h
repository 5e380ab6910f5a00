#pragma once
// Colours of the graphics layer.
//
// Rgba is a straight (not premultiplied) 8-bit colour, the way SWF records
// store fill, line and gradient colours; colour transforms work on it. Pixel
// buffers (Bitmap, BitmapView) hold premultiplied colours instead, packed as
// bytes R, G, B, A in memory order (a little-endian uint32 0xAABBGGRR).

#include <cstdint>

namespace gfx {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    constexpr Rgba() = default;
    constexpr Rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    // From 0xRRGGBB (opaque), as BGColor and SetBackgroundColor give it.
    static constexpr Rgba fromRgb(uint32_t rgb)
    {
        return Rgba(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255);
    }

    // The premultiplied pixel of this colour, packed in memory order R, G, B, A.
    constexpr uint32_t premultiplied() const
    {
        auto mul = [](unsigned c, unsigned alpha) { unsigned t = c * alpha + 128; return (t + (t >> 8)) >> 8; };
        return uint32_t(mul(r, a)) | (uint32_t(mul(g, a)) << 8) | (uint32_t(mul(b, a)) << 16) | (uint32_t(a) << 24);
    }

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// Packs premultiplied channels into a pixel (memory order R, G, B, A).
constexpr uint32_t packPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}
constexpr uint32_t pixelR(uint32_t p) { return p & 0xff; }
constexpr uint32_t pixelG(uint32_t p) { return (p >> 8) & 0xff; }
constexpr uint32_t pixelB(uint32_t p) { return (p >> 16) & 0xff; }
constexpr uint32_t pixelA(uint32_t p) { return p >> 24; }

} // namespace gfx

#pragma once
// The pixels of a bitmap a script made (flash.display.BitmapData), shared
// between the script object that owns them and whatever shows them: a clip
// the bitmap is attached to, a bitmap fill of the drawing API. The script
// side writes the pixels directly; the display side asks for frame() each
// time it records a display list and gets an immutable premultiplied copy,
// made again only after a write (so a bitmap that does not change costs
// nothing from frame to frame, and what the renderer holds never changes
// under it). Only the Player's thread touches it.
//
// Pixels are kept unpremultiplied as 0xAARRGGBB. Every write passes through
// Flash's premultiplied storage (the colour is multiplied by alpha and
// divided back, rounding each way), so what a script reads back loses the
// same precision it does in Flash: a colour written with alpha 0 reads back
// as 0. Opaque bitmaps force alpha to 0xFF on every write.

#include "gfx/Shape.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

class ScriptBitmap {
public:
    int width = 0;  // pixels
    int height = 0; // pixels
    bool transparent = true;
    bool disposed = false;
    std::vector<uint32_t> pixels; // row-major, unpremultiplied ARGB

    // A pixel to write: the next frame() is made afresh. Readers that do not
    // write use get().
    uint32_t& at(int x, int y)
    {
        m_frame.reset();
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
    uint32_t get(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Call after changing `pixels` (or the size) other than through at().
    void touch() { m_frame.reset(); }

    // What the premultiplied store keeps of `argb`.
    uint32_t normalise(uint32_t argb) const;
    // What a script reads back of a premultiplied channel `pre` under alpha
    // `a` (1..254): pre * 255 / a, a fraction of five eighths or more rounding
    // up (Flash's rounding; rounding at one half reads some pixels one too
    // high).
    static uint32_t unpremultiply(uint32_t pre, uint32_t a)
    {
        return std::min<uint32_t>(255, (pre * 255 + a * 3 / 8) / a);
    }
    void put(int x, int y, uint32_t argb) { at(x, y) = normalise(argb); }
    // Writes a premultiplied RGBA pixel (a rendered picture's).
    void putPremultiplied(int x, int y, uint32_t rgba);

    // The pixels as the renderer takes them (premultiplied RGBA); null for a
    // disposed or empty bitmap.
    std::shared_ptr<const gfx::Bitmap> frame();

    // Fills the bitmap from premultiplied RGBA pixels of the same size (a
    // decoded bitmap character, a rendered picture), as writes of each pixel.
    void assignPremultiplied(const gfx::Bitmap& source);

private:
    std::shared_ptr<const gfx::Bitmap> m_frame;
};

} // namespace rt

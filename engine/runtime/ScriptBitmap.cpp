/*
 * Keeps a script's pixels at the precision that premultiplied storage would leave them, and hands
 * the display side a cached premultiplied copy. Writes through put() go by way of normalise() and
 * drop the cached frame, which frame() builds again at the next request. Pictures that arrive
 * premultiplied are divided back by their alpha first and then take the same path.
 */
#include "runtime/ScriptBitmap.h"

#include <algorithm>

namespace rt {

uint32_t ScriptBitmap::normalise(uint32_t argb) const
{
    if (!transparent)
        return argb | 0xFF000000u;
    uint32_t a = argb >> 24;
    if (a == 0xFF)
        return argb;
    if (a == 0)
        return 0;
    uint32_t out = a << 24;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t c = (argb >> shift) & 0xFF;
        // With alpha 128 a channel of 100 is stored as 12927 / 255 = 50 and comes back as 12798 /
        // 128 = 99.
        uint32_t pre = (c * a + 127) / 255;
        out |= unpremultiply(pre, a) << shift;
    }
    return out;
}

std::shared_ptr<const gfx::Bitmap> ScriptBitmap::frame()
{
    if (disposed || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return nullptr;
    if (m_frame)
        return m_frame;
    auto out = std::make_shared<gfx::Bitmap>(width, height);
    uint32_t* dst = out->pixels();
    for (size_t i = 0; i < pixels.size(); ++i) {
        uint32_t p = pixels[i];
        uint32_t a = p >> 24;
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        dst[i] = gfx::packPixel(mul((p >> 16) & 0xFF), mul((p >> 8) & 0xFF), mul(p & 0xFF), a);
    }
    m_frame = std::move(out);
    return m_frame;
}

void ScriptBitmap::putPremultiplied(int x, int y, uint32_t p)
{
    uint32_t a = gfx::pixelA(p);
    // Alpha 0 would divide by zero, so its channels become 0.
    auto un = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
    put(x, y, (a << 24) | (un(gfx::pixelR(p)) << 16) | (un(gfx::pixelG(p)) << 8) | un(gfx::pixelB(p)));
}

void ScriptBitmap::assignPremultiplied(const gfx::Bitmap& source)
{
    int w = std::min(width, source.width()), h = std::min(height, source.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putPremultiplied(x, y, source.pixel(x, y));
}

} // namespace rt

#pragma once
// Pixel buffers.
//
// Every buffer the graphics layer and the renderer see holds premultiplied
// RGBA, 8 bits a channel, bytes R, G, B, A in memory order (QImage's
// Format_RGBA8888_Premultiplied, so the front end can wrap the memory without
// a copy). BitmapView borrows memory somebody else owns (the render target the
// caller supplies); Bitmap owns its pixels (decoded SWF bitmaps, which the
// runtime shares through std::shared_ptr<const Bitmap>).

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx {

struct BitmapView {
    uint8_t* data = nullptr; // first byte of the top row
    int width = 0;           // pixels
    int height = 0;          // pixels
    ptrdiff_t stride = 0;    // bytes from one row to the next (at least width * 4)

    bool isEmpty() const { return !data || width <= 0 || height <= 0; }
    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride); }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
};

class Bitmap {
public:
    Bitmap() = default;
    // A transparent bitmap; sizes are clamped to 0 (callers bound them first).
    Bitmap(int width, int height)
        : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
          m_pixels(size_t(m_width) * size_t(m_height), 0u) {}

    int width() const { return m_width; }
    int height() const { return m_height; }
    ptrdiff_t stride() const { return ptrdiff_t(m_width) * 4; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }

    uint32_t* row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const uint32_t* row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, uint32_t premultiplied) { row(y)[x] = premultiplied; }

    uint32_t* pixels() { return m_pixels.data(); }
    const uint32_t* pixels() const { return m_pixels.data(); }

    void fill(uint32_t premultiplied) { std::fill(m_pixels.begin(), m_pixels.end(), premultiplied); }

    // A view of these pixels (valid while the bitmap lives and keeps its size).
    BitmapView view()
    {
        return BitmapView{reinterpret_cast<uint8_t*>(m_pixels.data()), m_width, m_height, stride()};
    }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

} // namespace gfx

#pragma once
// Shaders: what colour each pixel of a fill gets.
//
// A Paint is prepared once per filled element from its FillStyle, the draw
// command's matrix and colour transform, and the quality: solid colours and
// gradient stops are colour-transformed and premultiplied up front (a
// gradient becomes a 256-entry table), bitmaps keep the transform to apply
// per texel. shade() then writes premultiplied pixels for a run of one row,
// stepping the inverse matrix incrementally along x, with no virtual call
// and one switch per run.
//
// The reference flavour (prepareReference) evaluates every pixel from
// scratch in double precision, interpolating the stops without a table;
// tests diff the two.

#include "gfx/Bitmap.h"
#include "gfx/ColorTransform.h"
#include "gfx/DisplayList.h"
#include "gfx/Styles.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <cstdint>

namespace render {

// Gradient tables kept between frames. Shapes are immutable and shared, so
// a fill style inside a live shape always has the same stops: the table for
// (style, colour transform) can be reused for as long as the shape lives,
// which the entry's weak reference tells. Owned by the Renderer.
class GradientCache {
public:
    struct Entry {
        std::weak_ptr<const gfx::Shape> owner;
        gfx::ColorTransform cx;
        std::array<uint32_t, 256> table{};
        bool opaque = false;
        bool valid = false;
    };
    // The entry for this style of this shape; `hit` says whether its table
    // is already right for cx. The caller fills it otherwise.
    Entry& lookup(const gfx::ShapeRef& owner, const gfx::FillStyle* style, const gfx::ColorTransform& cx, bool& hit);

private:
    static constexpr size_t kMaxEntries = 4096;
    std::unordered_map<const gfx::FillStyle*, Entry> m_entries;
};

// Whether bitmaps are wholly opaque, kept between frames: a bitmap is
// immutable once shared, so the answer holds for as long as it lives, which
// the entry's weak reference tells. Owned by the Renderer.
class BitmapOpacityCache {
public:
    bool isOpaque(const gfx::BitmapRef& bitmap);

private:
    struct Entry {
        std::weak_ptr<const gfx::Bitmap> bitmap;
        bool opaque = false;
    };
    static constexpr size_t kMaxEntries = 4096;
    std::unordered_map<const gfx::Bitmap*, Entry> m_entries;
};

class Paint {
public:
    enum class Kind : uint8_t { None, Solid, Linear, Radial, Focal, Bitmap };

    // False when the style draws nothing (a missing bitmap, a degenerate
    // gradient or bitmap matrix).
    bool prepare(const gfx::FillStyle& style, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                 gfx::Quality quality, bool reference, bool buildTable = true);
    // As prepare(), taking gradient tables from (and leaving them in) the
    // cache for styles of `owner`.
    bool prepareCached(const gfx::FillStyle& style, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                       gfx::Quality quality, const gfx::ShapeRef& owner, GradientCache& cache);
    // A solid premultiplied colour (masks, hairlines, plain colours).
    void prepareSolid(uint32_t premultiplied);

    Kind kind() const { return m_kind; }
    uint32_t solidColor() const { return m_solid; }
    // Whether every pixel it yields is opaque (lets the compositor copy).
    bool isOpaque() const { return m_opaque; }
    // For a bitmap paint: the bitmap has no transparent texel. Without a
    // colour transform every pixel shaded from it is opaque then, smoothed
    // or not.
    void setBitmapOpaque(bool opaque) { m_opaque = m_kind == Kind::Bitmap && m_cxIdentity && opaque; }

    // Premultiplied colours of pixels x .. x + n - 1 of row y into out.
    void shade(int x, int y, int n, uint32_t* out) const;

private:
    void shadeGradient(int x, int y, int n, uint32_t* out) const;
    void shadeBitmap(int x, int y, int n, uint32_t* out) const;
    void shadeReference(int x, int y, int n, uint32_t* out) const;
    uint32_t gradientAt(double t) const; // reference: exact stop interpolation
    void buildTable(const gfx::Gradient& g, const gfx::ColorTransform& cx);
    uint32_t texel(int u, int v) const;   // colour-transformed, wrapped or clamped

    Kind m_kind = Kind::None;
    bool m_reference = false;
    bool m_opaque = false;
    uint32_t m_solid = 0;
    gfx::Matrix m_inverse; // device pixels -> gradient units or bitmap pixels
    // Gradients.
    gfx::Spread m_spread = gfx::Spread::Pad;
    double m_focal = 0;
    std::array<uint32_t, 256> m_lut{};
    const uint32_t* m_table = m_lut.data(); // m_lut or a cache entry's table
    const gfx::FillStyle* m_style = nullptr; // reference evaluation reads the stops
    gfx::ColorTransform m_cx;
    // Bitmaps.
    const gfx::Bitmap* m_bitmap = nullptr;
    bool m_repeat = false;
    bool m_smooth = false;
    bool m_cxIdentity = true;
};

// Gradient position t (0..1 for the stops' range) after the spread mode.
inline double applySpread(double t, gfx::Spread spread)
{
    switch (spread) {
    case gfx::Spread::Pad:
        return t < 0 ? 0 : (t > 1 ? 1 : t);
    case gfx::Spread::Repeat:
        return t - std::floor(t);
    case gfx::Spread::Reflect: {
        double m = t - 2.0 * std::floor(t * 0.5);
        return m > 1 ? 2 - m : m;
    }
    }
    return 0;
}

// The colour transform applied to a premultiplied pixel.
uint32_t transformPixel(uint32_t premultiplied, const gfx::ColorTransform& cx);

} // namespace render

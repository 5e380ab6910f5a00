#pragma once
// The software renderer: plays a gfx::DisplayList into a pixel buffer.
//
// A Renderer is owned by whoever presents frames (the player control, the
// CLI, tests) and used on one thread. render() clears the caller's buffer to
// the list's background and plays every command into it: shapes through the
// scanline rasterizer and the paints, bitmaps as bitmap-filled rectangles,
// masks and layers through off-screen surfaces of the target's size that it
// keeps between frames (so a steady stream of frames allocates nothing once
// the largest frame has been seen).
//
// Mode::Reference swaps the rasterizer for point supersampling and the
// paints for per-pixel exact evaluation; everything else is shared. It is
// slow and exists so tests can diff the fast path against it.

#include "gfx/Bitmap.h"
#include "gfx/DisplayList.h"
#include "render/Filters.h"
#include "render/Geometry.h"
#include "render/Paint.h"
#include "render/Rasterizer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

class Renderer {
public:
    enum class Mode { Fast, Reference };

    explicit Renderer(Mode mode = Mode::Fast) : m_mode(mode) {}

    // Plays list into target (premultiplied RGBA8, see gfx::BitmapView).
    // Malformed lists (unbalanced masks or layers, degenerate matrices,
    // absurd coordinates) draw what they can.
    void render(const gfx::DisplayList& list, gfx::BitmapView target);

    // Deepest nesting of off-screen surfaces honoured (a mask takes two, a
    // layer one); deeper ones draw their content straight into the enclosing
    // surface. Large targets get fewer, so that surfaces never take more than
    // kSurfaceBudget pixels (128 MB) together.
    static constexpr int kMaxDepth = 32;
    static constexpr int64_t kSurfaceBudget = 32 * 1024 * 1024;

    // Pixels composited by the last render() call (coverage > 0), for benchmarks.
    uint64_t pixelsFilled() const { return m_pixelsFilled; }

private:
    enum class SurfaceKind : uint8_t { Target, Mask, MaskedContent, Layer, Skipped };
    struct Surface {
        SurfaceKind kind = SurfaceKind::Target;
        gfx::BitmapView view;
        IRect dirty;            // pixels that may be non-transparent
        int pool = -1;          // index into m_pool, -1 for the target
        const gfx::BeginLayer* layer = nullptr;
    };

    void drawShape(const gfx::DrawShape& cmd);
    void drawBitmap(const gfx::DrawBitmap& cmd);
    // owner: the shape the style belongs to, for the gradient cache.
    bool preparePaint(const gfx::FillStyle& style, const gfx::Matrix& m, const gfx::ColorTransform& cx,
                      const gfx::ShapeRef* owner);
    // geometry maps the path to device pixels; m is the command's matrix,
    // which paints and line widths follow (the two differ under scale-9).
    void fillPath(const gfx::Path& path, const gfx::Matrix& geometry, const gfx::Matrix& m,
                  const gfx::FillStyle& style, const gfx::ColorTransform& cx, gfx::FillRule rule,
                  const gfx::ShapeRef* owner);
    void strokePath(const gfx::Path& path, const gfx::Matrix& geometry, const gfx::Matrix& m,
                    const gfx::LineStyle& style, const gfx::ColorTransform& cx, const gfx::ShapeRef* owner);

    // Scale-9: a piecewise-linear map per axis from shape units to device
    // pixels. Below g0 and above g1 (the grid) one shape unit is one unit at
    // the stage's scale; between them the rest of the placed width stretches.
    struct Scale9Axis {
        double b0 = 0, b1 = 0, g0 = 0, g1 = 0; // shape bounds and grid, shape units
        double d0 = 0, d1 = 0;                 // placed bounds, device pixels
        double lo = 0, hi = 0;                 // corner sizes, device pixels
        double map(double v) const;
    };
    bool setUpScale9(const gfx::DrawShape& cmd);
    gfx::Point mapScale9(gfx::Point p) const { return {m_s9x.map(p.x), m_s9y.map(p.y)}; }
    // Rasterizes m_flat's subpaths (closed) with the current paint.
    void fillFlattened(gfx::FillRule rule);
    template <typename R>
    void sweepInto(R& raster, gfx::FillRule rule);

    void pushSurface(SurfaceKind kind, const gfx::BeginLayer* layer);
    void endMask();
    void popSkipped();
    void endLayer();
    void releaseSurface(Surface& s);
    IRect currentClip() const;
    bool maskMode() const { return m_openMasks > 0; }

    Mode m_mode;
    gfx::Quality m_quality = gfx::Quality::High;
    double m_stageScale = 1.0 / 20;
    std::vector<Surface> m_stack;
    std::vector<std::unique_ptr<gfx::Bitmap>> m_pool;
    std::vector<bool> m_poolUsed;
    int m_openMasks = 0; // BeginMask seen, BeginMasked not yet
    int m_skipped = 0;   // nesting levels past the depth limit
    int m_maxDepth = kMaxDepth; // for the current target's size

    Rasterizer m_raster;
    ReferenceRasterizer m_refRaster;
    Paint m_paint;
    GradientCache m_gradients;
    BitmapOpacityCache m_bitmapOpacity;
    Flattened m_flat;
    Flattened m_outline;
    gfx::Path m_bitmapRect;
    gfx::Path m_scale9Path;
    Scale9Axis m_s9x, m_s9y;
    std::vector<uint32_t> m_span;
    std::vector<uint8_t> m_full; // a row of full coverage
    FilterScratch m_filterScratch;
    std::vector<gfx::Point> m_strokeScratch;
    uint64_t m_pixelsFilled = 0;
};

} // namespace render

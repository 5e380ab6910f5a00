#include "render/Renderer.h"

#include "render/Blend.h"
#include "render/Filters.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Chord tolerance of curve flattening, device pixels. Without anti-aliasing
// a coarser one is invisible.
constexpr double kTolerance = 0.1;
constexpr double kToleranceLow = 0.3;
constexpr gfx::Matrix kIdentity{};

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void clearRect(const gfx::BitmapView& v, const IRect& r, uint32_t value)
{
    for (int y = r.y0; y < r.y1; ++y)
        std::fill_n(v.row(y) + r.x0, r.x1 - r.x0, value);
}

} // namespace

void Renderer::render(const gfx::DisplayList& list, gfx::BitmapView target)
{
    m_pixelsFilled = 0;
    if (target.isEmpty())
        return;
    m_quality = list.quality;
    m_stageScale = list.stageScale;
    // Off-screen surfaces match the target; a new size drops the old ones.
    if (!m_pool.empty() && (m_pool[0]->width() != target.width || m_pool[0]->height() != target.height)) {
        m_pool.clear();
        m_poolUsed.clear();
    }
    m_maxDepth = int(std::clamp<int64_t>(kSurfaceBudget / (int64_t(target.width) * target.height), 2, kMaxDepth));
    m_stack.clear();
    m_openMasks = 0;
    m_skipped = 0;
    Surface root;
    root.kind = SurfaceKind::Target;
    root.view = target;
    root.dirty = {0, 0, target.width, target.height};
    m_stack.push_back(root);
    clearRect(target, root.dirty, list.background.premultiplied());
    if (m_full.size() < size_t(target.width))
        m_full.assign(target.width, 255);
    if (m_span.size() < size_t(target.width))
        m_span.resize(target.width);

    for (const gfx::Command& c : list.commands) {
        std::visit(Overloaded{
                       [&](const gfx::DrawShape& cmd) { drawShape(cmd); },
                       [&](const gfx::DrawBitmap& cmd) { drawBitmap(cmd); },
                       [&](const gfx::BeginMask&) { pushSurface(SurfaceKind::Mask, nullptr); },
                       [&](const gfx::BeginMasked&) {
                           if (m_skipped) {
                               return;
                           }
                           if (m_stack.back().kind != SurfaceKind::Mask)
                               return; // no mask open: ignore the stray command
                           pushSurface(SurfaceKind::MaskedContent, nullptr);
                           --m_openMasks;
                       },
                       [&](const gfx::EndMask&) { endMask(); },
                       [&](const gfx::BeginLayer& cmd) { pushSurface(SurfaceKind::Layer, &cmd); },
                       [&](const gfx::EndLayer&) { endLayer(); },
                   },
                   c);
    }
    // Unbalanced lists: close what is still open, innermost first.
    while (m_stack.size() > 1) {
        const SurfaceKind k = m_stack.back().kind;
        if (k == SurfaceKind::Layer)
            endLayer();
        else
            endMask();
    }
}

IRect Renderer::currentClip() const
{
    const Surface& top = m_stack.back();
    IRect clip{0, 0, top.view.width, top.view.height};
    // Content under a mask can only show where the mask has coverage.
    for (size_t i = 1; i < m_stack.size(); ++i)
        if (m_stack[i].kind == SurfaceKind::MaskedContent)
            clip = clip.intersected(m_stack[i - 1].dirty);
    return clip;
}

void Renderer::pushSurface(SurfaceKind kind, const gfx::BeginLayer* layer)
{
    if (kind == SurfaceKind::Mask)
        ++m_openMasks;
    if (m_skipped || int(m_stack.size()) > m_maxDepth) {
        ++m_skipped;
        // Too deep: the content draws into the current surface, unmasked.
        Surface s;
        s.kind = SurfaceKind::Skipped;
        m_stack.push_back(s);
        m_stack.back().view = m_stack[m_stack.size() - 2].view;
        m_stack.back().dirty = m_stack[m_stack.size() - 2].dirty;
        if (kind == SurfaceKind::Mask)
            --m_openMasks; // the skipped mask's shapes draw as content
        return;
    }
    const gfx::BitmapView& target = m_stack.front().view;
    int index = -1;
    for (size_t i = 0; i < m_pool.size(); ++i)
        if (!m_poolUsed[i]) {
            index = int(i);
            break;
        }
    if (index < 0) {
        m_pool.push_back(std::make_unique<gfx::Bitmap>(target.width, target.height));
        m_poolUsed.push_back(false);
        index = int(m_pool.size() - 1);
    }
    m_poolUsed[index] = true;
    Surface s;
    s.kind = kind;
    s.view = m_pool[index]->view();
    s.pool = index;
    s.layer = layer;
    m_stack.push_back(s);
}

void Renderer::releaseSurface(Surface& s)
{
    if (s.pool < 0)
        return;
    // Pool surfaces go back transparent, so taking one needs no clear.
    clearRect(s.view, s.dirty, 0);
    m_poolUsed[s.pool] = false;
}

void Renderer::popSkipped()
{
    // Its content went straight into the surface below.
    const IRect dirty = m_stack.back().dirty;
    m_stack.pop_back();
    m_stack.back().dirty = m_stack.back().dirty.united(dirty);
    --m_skipped;
}

void Renderer::endMask()
{
    if (m_stack.size() < 2)
        return;
    if (m_stack.back().kind == SurfaceKind::Skipped) {
        popSkipped();
        return;
    }
    Surface top = m_stack.back();
    if (top.kind == SurfaceKind::Mask) {
        // A mask with no content: nothing shows.
        --m_openMasks;
        m_stack.pop_back();
        releaseSurface(top);
        return;
    }
    if (top.kind != SurfaceKind::MaskedContent)
        return; // EndMask where a layer is open: ignore it
    m_stack.pop_back();
    Surface mask = m_stack.back();
    m_stack.pop_back();
    Surface& parent = m_stack.back();
    const IRect r = top.dirty.intersected(mask.dirty);
    for (int y = r.y0; y < r.y1; ++y)
        compositeMasked(parent.view.row(y) + r.x0, top.view.row(y) + r.x0, mask.view.row(y) + r.x0, r.x1 - r.x0);
    parent.dirty = parent.dirty.united(r);
    releaseSurface(top);
    releaseSurface(mask);
}

void Renderer::endLayer()
{
    if (m_stack.size() < 2)
        return;
    if (m_stack.back().kind == SurfaceKind::Skipped) {
        popSkipped();
        return;
    }
    if (m_stack.back().kind != SurfaceKind::Layer) {
        // A mask left open inside the layer closes with it.
        endMask();
        if (m_stack.back().kind != SurfaceKind::Layer)
            return;
    }
    Surface top = m_stack.back();
    m_stack.pop_back();
    Surface& parent = m_stack.back();
    const gfx::BeginLayer& layer = *top.layer;
    IRect r = top.dirty;
    for (const gfx::Filter& f : layer.filters)
        applyFilter(f, top.view, r, m_filterScratch);
    top.dirty = top.dirty.united(r);
    const uint32_t alpha = uint32_t(std::clamp(layer.alpha, 0.0f, 1.0f) * 256.0f + 0.5f);
    for (int y = r.y0; y < r.y1; ++y)
        blendSpan(layer.blend, parent.view.row(y) + r.x0, top.view.row(y) + r.x0, r.x1 - r.x0, alpha);
    if (layer.blend == gfx::BlendMode::Alpha) {
        // Alpha keeps the parent only where the layer has alpha: everything
        // outside the layer's pixels goes transparent too.
        const IRect& pd = parent.dirty;
        for (int y = pd.y0; y < pd.y1; ++y) {
            uint32_t* row = parent.view.row(y);
            for (int x = pd.x0; x < pd.x1; ++x)
                if (y < r.y0 || y >= r.y1 || x < r.x0 || x >= r.x1)
                    row[x] = 0;
        }
    }
    parent.dirty = parent.dirty.united(r);
    releaseSurface(top);
}

void Renderer::drawShape(const gfx::DrawShape& cmd)
{
    if (!cmd.shape)
        return;
    // Shapes wholly outside the surface cost nothing further.
    const gfx::Rect b = cmd.shape->bounds().mapped(cmd.matrix).outset(2);
    const IRect clip = currentClip();
    if (b.x1 < clip.x0 || b.y1 < clip.y0 || b.x0 > clip.x1 || b.y0 > clip.y1)
        return;
    const bool scale9 = setUpScale9(cmd);
    for (const gfx::Shape::Element& e : cmd.shape->elements()) {
        const gfx::Path& source = e.isStroke ? e.stroke.path : e.fill.path;
        const gfx::Path* geometry = &source;
        if (scale9) {
            // Outlines go to device space through the grid; paints and line
            // widths still follow the command's matrix.
            m_scale9Path.clear();
            const auto& pts = source.points();
            size_t i = 0;
            for (gfx::Path::Verb v : source.verbs()) {
                switch (v) {
                case gfx::Path::Verb::Move: { const gfx::Point p = mapScale9(pts[i++]); m_scale9Path.moveTo(p.x, p.y); break; }
                case gfx::Path::Verb::Line: { const gfx::Point p = mapScale9(pts[i++]); m_scale9Path.lineTo(p.x, p.y); break; }
                case gfx::Path::Verb::Quad: {
                    const gfx::Point c = mapScale9(pts[i]), p = mapScale9(pts[i + 1]);
                    i += 2;
                    m_scale9Path.quadTo(c.x, c.y, p.x, p.y);
                    break;
                }
                case gfx::Path::Verb::Close: m_scale9Path.close(); break;
                }
            }
            geometry = &m_scale9Path;
        }
        const gfx::Matrix& gm = scale9 ? kIdentity : cmd.matrix;
        if (e.isStroke)
            strokePath(*geometry, gm, cmd.matrix, e.stroke.style, cmd.cxform, &cmd.shape);
        else
            fillPath(*geometry, gm, cmd.matrix, e.fill.style, cmd.cxform, e.fill.rule, &cmd.shape);
    }
}

bool Renderer::setUpScale9(const gfx::DrawShape& cmd)
{
    const gfx::Matrix& m = cmd.matrix;
    const gfx::Rect bounds = cmd.shape->bounds();
    const gfx::Rect grid = cmd.scale9.grid.intersected(bounds);
    // The grid only works for unrotated, unflipped placements, as in Flash.
    // FIXME: gradient and bitmap fills inside a scale-9 shape follow the
    // plain matrix instead of the grid.
    if (!cmd.scale9.enabled || grid.isEmpty() || m.b != 0 || m.c != 0 || !(m.a > 0) || !(m.d > 0))
        return false;
    auto axis = [&](Scale9Axis& ax, double b0, double b1, double g0, double g1, double scale, double offset) {
        ax.b0 = b0;
        ax.b1 = b1;
        ax.g0 = g0;
        ax.g1 = g1;
        ax.d0 = b0 * scale + offset;
        ax.d1 = b1 * scale + offset;
        // The corners keep their size at the stage's scale; when the whole
        // is smaller than both corners, they shrink together.
        double lo = (g0 - b0) * m_stageScale, hi = (b1 - g1) * m_stageScale;
        const double room = ax.d1 - ax.d0;
        if (lo + hi > room && lo + hi > 0) {
            const double k = room / (lo + hi);
            lo *= k;
            hi *= k;
        }
        ax.lo = lo;
        ax.hi = hi;
    };
    axis(m_s9x, bounds.x0, bounds.x1, grid.x0, grid.x1, m.a, m.tx);
    axis(m_s9y, bounds.y0, bounds.y1, grid.y0, grid.y1, m.d, m.ty);
    return true;
}

double Renderer::Scale9Axis::map(double v) const
{
    if (v <= g0)
        return g0 > b0 ? d0 + (v - b0) * (lo / (g0 - b0)) : d0 + lo + (v - g0) * ((d1 - hi - d0 - lo) / (g1 - g0));
    if (v >= g1)
        return b1 > g1 ? d1 - (b1 - v) * (hi / (b1 - g1)) : d1 - hi + (v - g1) * ((d1 - hi - d0 - lo) / (g1 - g0));
    return d0 + lo + (v - g0) * ((d1 - hi - d0 - lo) / (g1 - g0));
}

void Renderer::drawBitmap(const gfx::DrawBitmap& cmd)
{
    if (!cmd.bitmap || cmd.bitmap->isEmpty())
        return;
    gfx::FillStyle style;
    style.kind = gfx::FillKind::Bitmap;
    style.bitmap = cmd.bitmap;
    style.bitmapRepeat = false;
    style.bitmapSmooth = cmd.smooth;
    m_bitmapRect.clear(); // keeps its memory from frame to frame
    m_bitmapRect.addRect(0, 0, cmd.bitmap->width(), cmd.bitmap->height());
    fillPath(m_bitmapRect, cmd.matrix, cmd.matrix, style, cmd.cxform, gfx::FillRule::NonZero, nullptr);
}

bool Renderer::preparePaint(const gfx::FillStyle& style, const gfx::Matrix& m, const gfx::ColorTransform& cx,
                            const gfx::ShapeRef* owner)
{
    if (m_mode == Mode::Reference)
        return m_paint.prepare(style, m, cx, m_quality, true);
    if (!(owner ? m_paint.prepareCached(style, m, cx, m_quality, *owner, m_gradients)
                : m_paint.prepare(style, m, cx, m_quality, false)))
        return false;
    if (m_paint.kind() == Paint::Kind::Bitmap)
        m_paint.setBitmapOpaque(m_bitmapOpacity.isOpaque(style.bitmap));
    return true;
}

void Renderer::fillPath(const gfx::Path& path, const gfx::Matrix& geometry, const gfx::Matrix& m,
                        const gfx::FillStyle& style, const gfx::ColorTransform& cx, gfx::FillRule rule,
                        const gfx::ShapeRef* owner)
{
    if (maskMode()) {
        // Masks count coverage only: colour and alpha are ignored.
        m_paint.prepareSolid(0xffffffffu);
    } else if (!preparePaint(style, m, cx, owner)) {
        return;
    }
    m_flat.clear();
    flattenPath(path, geometry, m_quality == gfx::Quality::Low ? kToleranceLow : kTolerance, m_flat);
    fillFlattened(rule);
}

void Renderer::strokePath(const gfx::Path& path, const gfx::Matrix& geometry, const gfx::Matrix& m,
                          const gfx::LineStyle& style, const gfx::ColorTransform& cx, const gfx::ShapeRef* owner)
{
    StrokeParams sp;
    double width;
    if (style.hairline) {
        width = 1;
    } else if (style.noHScale && style.noVScale) {
        width = style.width * m_stageScale;
    } else if (style.noHScale) {
        // FIXME: one no-scale axis is approximated by the mean of the stage
        // scale and the other axis's scale.
        width = style.width * std::sqrt(m_stageScale * m.scaleY());
    } else if (style.noVScale) {
        width = style.width * std::sqrt(m_stageScale * m.scaleX());
    } else {
        // FIXME: a non-uniform scale gives one mean width, not a stroke
        // thicker along one axis.
        width = style.width * m.meanScale();
    }
    // Lines never get thinner than a pixel on screen.
    if (!(width >= 1))
        width = 1;
    width = std::min(width, 1e5);
    sp.halfWidth = width / 2;
    sp.startCap = style.startCap;
    sp.endCap = style.endCap;
    sp.join = style.join;
    sp.miterLimit = std::max(1.0, style.miterLimit);
    sp.noClose = style.noClose;
    if (maskMode()) {
        m_paint.prepareSolid(0xffffffffu);
    } else if (style.hasFill) {
        if (!preparePaint(style.fill, m, cx, owner))
            return;
    } else {
        m_paint.prepareSolid(cx.apply(style.color).premultiplied());
        if (gfx::pixelA(m_paint.solidColor()) == 0)
            return;
    }
    m_flat.clear();
    const double tol = m_quality == gfx::Quality::Low ? kToleranceLow : kTolerance;
    flattenPath(path, geometry, tol, m_flat);
    if (style.pixelHinting) {
        // Hinted lines sit on the pixel grid: an odd width centred on pixel
        // centres, an even one on pixel edges, so they come out crisp.
        const bool odd = (int(std::lround(width)) & 1) != 0;
        for (gfx::Point& p : m_flat.points) {
            p.x = odd ? std::floor(p.x) + 0.5 : std::round(p.x);
            p.y = odd ? std::floor(p.y) + 0.5 : std::round(p.y);
        }
    }
    sp.tolerance = std::max(tol, 0.15);
    m_outline.clear();
    strokeOutline(m_flat, sp, m_outline, m_strokeScratch);
    std::swap(m_flat, m_outline);
    fillFlattened(gfx::FillRule::NonZero);
}

void Renderer::fillFlattened(gfx::FillRule rule)
{
    const IRect clip = currentClip();
    if (clip.isEmpty())
        return;
    auto addAll = [&](auto& raster) {
        raster.reset(clip);
        for (const auto& s : m_flat.subpaths) {
            if (s.count < 2)
                continue;
            const gfx::Point* p = m_flat.points.data() + s.first;
            for (size_t i = 0; i + 1 < s.count; ++i)
                raster.addEdge(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
            // Fills close every subpath.
            raster.addEdge(p[s.count - 1].x, p[s.count - 1].y, p[0].x, p[0].y);
        }
    };
    if (m_mode == Mode::Reference) {
        addAll(m_refRaster);
        sweepInto(m_refRaster, rule);
    } else {
        addAll(m_raster);
        sweepInto(m_raster, rule);
    }
}

template <typename R>
void Renderer::sweepInto(R& raster, gfx::FillRule rule)
{
    Surface& s = m_stack.back();
    const IRect box = raster.bounds();
    if (box.isEmpty())
        return;
    s.dirty = s.dirty.united(box);
    const bool aa = m_quality != gfx::Quality::Low;
    const bool solid = m_paint.kind() == Paint::Kind::Solid;
    const uint32_t color = m_paint.solidColor();
    const bool opaque = m_paint.isOpaque();
    raster.sweepSpans(rule, aa, [&](int y, int x0, int x1, const uint8_t* cov, const CoverSpan* spans, int count) {
        uint32_t* row = s.view.row(y);
        m_pixelsFilled += uint64_t(x1 - x0);
        // Paints are shaded over the row's whole extent at once, so a pixel's
        // colour never depends on how the row splits into runs.
        const uint32_t* src = m_span.data();
        if (!solid)
            m_paint.shade(x0, y, x1 - x0, m_span.data());
        for (int i = 0; i < count; ++i) {
            const CoverSpan& sp = spans[i];
            uint32_t* dst = row + sp.x0;
            const int n = sp.x1 - sp.x0, at = sp.x0 - x0;
            if (sp.full) {
                // Wholly covered: opaque paint replaces what is there.
                if (solid && opaque)
                    std::fill_n(dst, n, color);
                else if (solid)
                    compositeSolidFull(dst, color, n);
                else if (opaque)
                    std::copy_n(src + at, n, dst);
                else
                    compositeSpan(dst, src + at, nullptr, n);
            } else if (solid) {
                compositeSolid(dst, color, cov + at, n);
            } else {
                compositeSpan(dst, src + at, cov + at, n);
            }
        }
    });
}

} // namespace render

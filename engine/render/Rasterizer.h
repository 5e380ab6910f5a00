#pragma once
// The scanline rasterizer: turns device-space line segments into per-pixel
// coverage.
//
// Callers add the edges of one fill (closed outlines, any orientation), then
// sweep() hands each row's coverage to a callback, one call per row. The
// anti-aliased sweep computes the exact area of each pixel that the outline
// covers: every edge deposits, in the cells it crosses, the signed area it
// sweeps to its right, and a running sum along the row gives the winding
// area of each pixel. Non-zero takes min(1, |sum|); even-odd folds the sum
// into 0..1. Both are exact where edges do not cross inside one pixel, the
// usual approximation of area rasterizers. FIXME: in a pixel where edges
// cross, the coverage can be off by up to a quarter. Without anti-aliasing
// each row is sampled at pixel centres, a crossing count per pixel, so the
// result is the exact point-sampled shape.
//
// Owned by a Renderer, on the rendering thread; its buffers grow to the
// largest fill seen and are reused, so steady-state frames do not allocate.

#include "gfx/Matrix.h"
#include "gfx/Styles.h"
#include "render/RowCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace render {

// A pixel rectangle, x1 and y1 exclusive.
struct IRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    IRect intersected(const IRect& o) const
    {
        IRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.isEmpty() ? IRect{} : r;
    }
    IRect united(const IRect& o) const
    {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    friend bool operator==(const IRect&, const IRect&) = default;
};

struct Edge {
    float x0, y0, x1, y1; // device pixels
};

// cover[i] = coverage (0..255) of the winding area a[i] (in kOne units)
// under the fill rule.
void coverageFromWinding(const int32_t* a, uint8_t* cover, int n, bool evenOdd);

// Most runs one row of `cells` cells can split into: full runs and gaps are
// at least 4 cells long, and at most one partial run lies between two.
constexpr int maxRowSpans(int cells) { return cells / 2 + 2; }

// Turns one row of accumulated area into coverage runs: the running sum over
// acc[start, end) gives each pixel's winding area; cover[x] gets the coverage
// of the cells of partial runs; spans gets the runs (zero coverage left out),
// the count returned. Cells [start, clearEnd) are zero afterwards, ready for
// the next fill. Blocks of cells no edge touched cost no per-pixel work: their
// coverage is the running sum's, unchanged.
int resolveRow(int32_t* acc, int start, int end, int clearEnd, bool evenOdd, uint8_t* cover, CoverSpan* spans);

// Appends the part of an edge that matters inside clip: rows above and below
// are cut off, parts left or right of it become vertical edges on that side
// (they still wind the rows they cross). Done
// in double precision, so coordinates beyond float range (or NaN) cannot
// reach the rasterizer's cells.
void clipEdge(const IRect& clip, double x0, double y0, double x1, double y1, std::vector<Edge>& out);

class Rasterizer {
public:
    // Starts a new fill whose coverage is wanted inside clip only.
    void reset(const IRect& clip)
    {
        m_clip = clip;
        m_edges.clear();
        m_boundsKnown = false;
    }
    void addEdge(double x0, double y0, double x1, double y1)
    {
        clipEdge(m_clip, x0, y0, x1, y1, m_edges);
        m_boundsKnown = false;
    }
    const std::vector<Edge>& edges() const { return m_edges; }
    bool isEmpty() const { return m_edges.empty(); }

    // The pixels the edges may touch, within the clip. Worked out once per
    // fill (the renderer asks before the sweep, the sweep again).
    IRect bounds() const;

    // Calls fn(y, x0, x1, coverage) for each run of a row with coverage,
    // where coverage[i] (0..255) belongs to pixel x0 + i, x0 <= x < x1; rows
    // left to right, runs of zero coverage left out.
    template <typename Fn>
    void sweep(gfx::FillRule rule, bool antialias, Fn&& fn);
    // Calls fn(y, x0, x1, coverage, spans, count) once for each row with
    // coverage: x0 .. x1 is the row's extent (zero coverage trimmed at both
    // ends), coverage[i] belongs to pixel x0 + i inside partial runs, and
    // spans (x in pixels) tells which runs are wholly covered, so callers can
    // fill those without per-pixel blending. Gaps between spans have none.
    template <typename Fn>
    void sweepSpans(gfx::FillRule rule, bool antialias, Fn&& fn);

private:
    void accumulateArea(const IRect& box);
    void accumulateCentres(const IRect& box);
    // Built for AVX2 too, chosen at run time (clang wants the clones named here).
    __attribute__((target_clones("avx2", "default"))) void depositLine(float x0, float y0, float x1, float y1,
                                                                     const IRect& box);
    // Area: cells from accumulateArea, else from accumulateCentres.
    template <bool EvenOdd, bool Area, typename Fn>
    void sweepRows(const IRect& box, Fn& fn);

    IRect m_clip;
    std::vector<Edge> m_edges;
    mutable IRect m_bounds;
    mutable bool m_boundsKnown = false;
    // (width + 2) cells a row over the box: signed area in units of 1/kOne
    // of a pixel, integers so the running sum has no floating-point latency.
    std::vector<int32_t> m_acc;
    std::vector<int> m_rowMin;    // first cell touched a row, relative to the box
    std::vector<int> m_rowMax;    // last cell touched a row
    std::vector<int> m_rowHits;   // crossings deposited a row (point sampling)
    std::vector<uint8_t> m_cover; // one row of output coverage
    std::vector<CoverSpan> m_spans; // one row's runs
    std::vector<uint8_t> m_full;  // 255s, for sweep()'s full runs
};

template <typename Fn>
void Rasterizer::sweepSpans(gfx::FillRule rule, bool antialias, Fn&& fn)
{
    const IRect box = bounds();
    if (box.isEmpty())
        return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const size_t stride = size_t(w) + 2;
    if (m_acc.size() < stride * size_t(h))
        m_acc.resize(stride * size_t(h), 0);
    if (m_rowMin.size() < size_t(h)) {
        m_rowMin.resize(h);
        m_rowMax.resize(h);
    }
    if (m_cover.size() < stride) {
        m_cover.resize(stride);
        m_spans.resize(maxRowSpans(int(stride)));
    }
    std::fill_n(m_rowMin.begin(), h, w + 2);
    std::fill_n(m_rowMax.begin(), h, -1);
    if (antialias) {
        accumulateArea(box);
    } else {
        if (m_rowHits.size() < size_t(h))
            m_rowHits.resize(h);
        std::fill_n(m_rowHits.begin(), h, 0);
        accumulateCentres(box);
    }

    const bool evenOdd = rule == gfx::FillRule::EvenOdd;
    if (antialias)
        evenOdd ? sweepRows<true, true>(box, fn) : sweepRows<false, true>(box, fn);
    else
        evenOdd ? sweepRows<true, false>(box, fn) : sweepRows<false, false>(box, fn);
}

template <bool EvenOdd, bool Area, typename Fn>
void Rasterizer::sweepRows(const IRect& box, Fn& fn)
{
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const size_t stride = size_t(w) + 2;
    uint8_t* cover = m_cover.data();
    CoverSpan* spans = m_spans.data();
    for (int row = 0; row < h; ++row) {
        if (m_rowMax[row] < 0)
            continue;
        int32_t* acc = m_acc.data() + size_t(row) * stride;
        // Past the last touched cell the running sum stays at the row's total
        // winding, which is zero for closed outlines (clipped ones are closed
        // by vertical edges on the clip's sides).
        const int end = std::min(m_rowMax[row] + 1, w);
        int n;
        if constexpr (Area)
            n = rows::resolveRowFor<EvenOdd>(acc, m_rowMin[row], end, m_rowMax[row] + 1, cover, spans, box.x0);
        else if (m_rowHits[row] == 2 && m_rowMin[row] < m_rowMax[row])
            // The usual row of a point-sampled fill: in at one crossing, out
            // at the other, and nothing between to look for.
            n = rows::resolveCentresPairFor<EvenOdd>(acc, m_rowMin[row], m_rowMax[row], end, spans, box.x0);
        else
            n = rows::resolveCentresRowFor<EvenOdd>(acc, m_rowMin[row], end, m_rowMax[row] + 1, spans, box.x0);
        if (!n)
            continue;
        const uint8_t* rowCover = cover + (spans[0].x0 - box.x0);
        fn(box.y0 + row, spans[0].x0, spans[n - 1].x1, rowCover, static_cast<const CoverSpan*>(spans), n);
    }
}

template <typename Fn>
void Rasterizer::sweep(gfx::FillRule rule, bool antialias, Fn&& fn)
{
    sweepSpans(rule, antialias, [&](int y, int, int, const uint8_t* cov, const CoverSpan* spans, int n) {
        for (int i = 0; i < n; ++i) {
            const int len = spans[i].x1 - spans[i].x0;
            if (spans[i].full) {
                if (m_full.size() < size_t(len))
                    m_full.resize(size_t(len), 255);
                fn(y, spans[i].x0, spans[i].x1, m_full.data());
            } else {
                fn(y, spans[i].x0, spans[i].x1, cov + (spans[i].x0 - spans[0].x0));
            }
        }
    });
}

// The reference rasterizer: point samples on a regular grid inside each
// pixel (16 x 16 when anti-aliased, the pixel centre when not), each sample
// in or out by its exact winding number. Slow and simple: tests diff the
// fast rasterizer against it.
class ReferenceRasterizer {
public:
    static constexpr int kGrid = 16;

    void reset(const IRect& clip)
    {
        m_clip = clip;
        m_edges.clear();
    }
    void addEdge(double x0, double y0, double x1, double y1) { clipEdge(m_clip, x0, y0, x1, y1, m_edges); }
    bool isEmpty() const { return m_edges.empty(); }
    IRect bounds() const;

    template <typename Fn>
    void sweep(gfx::FillRule rule, bool antialias, Fn&& fn);
    // Same interface as the fast rasterizer's; runs always carry coverage.
    template <typename Fn>
    void sweepSpans(gfx::FillRule rule, bool antialias, Fn&& fn)
    {
        sweep(rule, antialias, [&](int y, int x0, int x1, const uint8_t* cov) {
            const CoverSpan whole{x0, x1, false};
            fn(y, x0, x1, cov, &whole, 1);
        });
    }

private:
    // Winding number of every sample of one pixel row into m_samples.
    void coverRow(int y, const IRect& box, gfx::FillRule rule, bool antialias);

    IRect m_clip;
    std::vector<Edge> m_edges;
    std::vector<int> m_hits;     // samples inside, a pixel
    std::vector<uint8_t> m_cover;
    std::vector<std::pair<double, int>> m_crossings;
};

template <typename Fn>
void ReferenceRasterizer::sweep(gfx::FillRule rule, bool antialias, Fn&& fn)
{
    const IRect box = bounds();
    if (box.isEmpty())
        return;
    const int w = box.x1 - box.x0;
    m_cover.assign(w, 0);
    for (int y = box.y0; y < box.y1; ++y) {
        coverRow(y, box, rule, antialias);
        const int samples = antialias ? kGrid * kGrid : 1;
        int first = -1, last = -1;
        for (int i = 0; i < w; ++i) {
            m_cover[i] = uint8_t((m_hits[i] * 255 + samples / 2) / samples);
            if (m_cover[i]) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0)
            fn(y, box.x0 + first, box.x0 + last + 1, m_cover.data() + first);
    }
}

} // namespace render

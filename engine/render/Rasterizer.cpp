#include "render/Rasterizer.h"

#include "render/Numeric.h"

#include <cstring>


namespace render {

namespace {

template <typename E>
IRect edgeBounds(const std::vector<E>& edges, const IRect& clip)
{
    if (edges.empty())
        return {};
    float x0 = edges[0].x0, y0 = edges[0].y0, x1 = x0, y1 = y0;
    for (const Edge& e : edges) {
        x0 = std::min({x0, e.x0, e.x1});
        x1 = std::max({x1, e.x0, e.x1});
        y0 = std::min({y0, e.y0, e.y1});
        y1 = std::max({y1, e.y0, e.y1});
    }
    // Clamp before converting: coordinates may be far outside int range.
    auto lo = [](float v, int l, int h) { return int(std::floor(std::clamp(v, float(l), float(h)))); };
    auto hi = [](float v, int l, int h) { return int(std::ceil(std::clamp(v, float(l), float(h)))); };
    IRect r{lo(x0, clip.x0, clip.x1), lo(y0, clip.y0, clip.y1), hi(x1, clip.x0, clip.x1), hi(y1, clip.y0, clip.y1)};
    // Everything left of the clip still winds the rows it crosses, so the box
    // keeps the clip's left edge whenever edges reach past it.
    if (x0 < clip.x0)
        r.x0 = clip.x0;
    return r.intersected(clip);
}

// clipEdge() for an edge that reaches outside the clip (or is not finite).
// Out of line: the common edge wholly inside then costs no register saves.
__attribute__((noinline)) void cutEdge(const IRect& clip, double x0, double y0, double x1, double y1,
                                       std::vector<Edge>& out)
{
    const double top = clip.y0, bottom = clip.y1;
    const double left = clip.x0, right = clip.x1;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
        return;
    if ((y0 <= top && y1 <= top) || (y0 >= bottom && y1 >= bottom))
        return;
    // Rows outside the clip.
    auto atY = [&](double y) { return x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); };
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (ay < top) { ax = atY(top); ay = top; }
    if (ay > bottom) { ax = atY(bottom); ay = bottom; }
    if (by < top) { bx = atY(top); by = top; }
    if (by > bottom) { bx = atY(bottom); by = bottom; }
    if (ay == by)
        return;
    auto push = [&](double px, double py, double qx, double qy) {
        if (py != qy)
            out.push_back({float(px), float(py), float(qx), float(qy)});
    };
    // Columns: split where the edge crosses the left and right sides.
    double ts[2];
    int nt = 0;
    for (double c : {left, right})
        if ((ax < c && bx > c) || (ax > c && bx < c))
            ts[nt++] = (c - ax) / (bx - ax);
    if (nt == 2 && ts[0] > ts[1])
        std::swap(ts[0], ts[1]);
    double px = ax, py = ay;
    for (int i = 0; i <= nt; ++i) {
        const double t = i < nt ? ts[i] : 1.0;
        const double qx = i < nt ? ax + (bx - ax) * t : bx, qy = i < nt ? ay + (by - ay) * t : by;
        const double mid = (px + qx) / 2;
        if (mid <= left)
            push(left, py, left, qy);
        else if (mid < right)
            push(std::clamp(px, left, right), py, std::clamp(qx, left, right), qy);
        else
            push(right, py, right, qy); // closes the rows for the running sum
        px = qx;
        py = qy;
    }
}

} // namespace

void clipEdge(const IRect& clip, double x0, double y0, double x1, double y1, std::vector<Edge>& out)
{
    if (y0 == y1)
        return;
    if (y0 >= clip.y0 && y1 >= clip.y0 && y0 <= clip.y1 && y1 <= clip.y1 && x0 >= clip.x0 && x1 >= clip.x0 &&
        x0 <= clip.x1 && x1 <= clip.x1) {
        // Wholly inside, the usual case: nothing to cut. (NaN and infinities
        // fail these tests and are turned away by cutEdge.)
        out.push_back({float(x0), float(y0), float(x1), float(y1)});
        return;
    }
    cutEdge(clip, x0, y0, x1, y1, out);
}

__attribute__((target_clones("avx2", "default")))
void coverageFromWinding(const int32_t* a, uint8_t* cover, int n, bool evenOdd)
{
    if (evenOdd) {
        for (int i = 0; i < n; ++i) {
            int32_t c = (a[i] < 0 ? -a[i] : a[i]) & (2 * kOne - 1);
            c = c > kOne ? 2 * kOne - c : c;
            cover[i] = uint8_t((c * 255 + kOne / 2) >> 16);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        int32_t c = a[i] < 0 ? -a[i] : a[i];
        c = c > kOne ? kOne : c;
        cover[i] = uint8_t((c * 255 + kOne / 2) >> 16);
    }
}

int resolveRow(int32_t* acc, int start, int end, int clearEnd, bool evenOdd, uint8_t* cover, CoverSpan* spans)
{
    return evenOdd ? rows::resolveRowFor<true>(acc, start, end, clearEnd, cover, spans)
                   : rows::resolveRowFor<false>(acc, start, end, clearEnd, cover, spans);
}

IRect Rasterizer::bounds() const
{
    if (!m_boundsKnown) {
        m_bounds = edgeBounds(m_edges, m_clip);
        m_boundsKnown = true;
    }
    return m_bounds;
}
IRect ReferenceRasterizer::bounds() const { return edgeBounds(m_edges, m_clip); }

void Rasterizer::accumulateArea(const IRect& box)
{
    const float bx = float(box.x0), by = float(box.y0);
    const float w = float(box.x1 - box.x0), h = float(box.y1 - box.y0);
    for (const Edge& e : m_edges) {
        float x0 = e.x0 - bx, y0 = e.y0 - by, x1 = e.x1 - bx, y1 = e.y1 - by;
        if (x0 >= 0 && x1 >= 0 && x0 <= w && x1 <= w && y0 >= 0 && y1 >= 0 && y0 <= h && y1 <= h) {
            // Inside the box, as edges that reached the rasterizer through
            // clipEdge nearly always are: nothing to cut.
            depositLine(x0, y0, x1, y1, box);
            continue;
        }
        // Clip to the box's rows.
        if ((y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h))
            continue;
        const float dxdy = (x1 - x0) / (y1 - y0);
        auto clipY = [&](float& xa, float& ya, float limit) {
            xa += (limit - ya) * dxdy;
            ya = limit;
        };
        if (y0 < 0) clipY(x0, y0, 0);
        if (y1 < 0) clipY(x1, y1, 0);
        if (y0 > h) clipY(x0, y0, h);
        if (y1 > h) clipY(x1, y1, h);
        // Split at the box's left and right sides; a part outside becomes a
        // vertical edge on that side, which winds the rows the same way.
        int n = 0;
        float px[4], py[4];
        px[n] = x0; py[n] = y0; ++n;
        const float cuts[2] = {0.0f, w};
        float ts[2];
        int nt = 0;
        for (float c : cuts) {
            if ((x0 < c && x1 > c) || (x0 > c && x1 < c))
                ts[nt++] = (c - x0) / (x1 - x0);
        }
        if (nt == 2 && ts[0] > ts[1])
            std::swap(ts[0], ts[1]);
        for (int i = 0; i < nt; ++i) {
            px[n] = x0 + (x1 - x0) * ts[i];
            py[n] = y0 + (y1 - y0) * ts[i];
            ++n;
        }
        px[n] = x1; py[n] = y1; ++n;
        for (int i = 0; i + 1 < n; ++i) {
            const float ax = std::clamp(px[i], 0.0f, w), bx2 = std::clamp(px[i + 1], 0.0f, w);
            depositLine(ax, py[i], bx2, py[i + 1], box);
        }
    }
}

// Adds the signed area one segment (box-relative, inside the box) sweeps in
// each cell to the right of it. A cell's value is the change of covered area
// from the previous cell, so the running sum along a row is the coverage.
// Built for AVX2 too (not FMA: the same roundings on every machine), where
// three-operand instructions save the register copies of the row's values.
__attribute__((target_clones("avx2", "default")))
void Rasterizer::depositLine(float x0, float y0, float x1, float y1, const IRect& box)
{
    if (y0 == y1)
        return;
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const size_t stride = size_t(w) + 2;
    float dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    // The width a row's piece spans is |dx/dy| * dy, so the share of its
    // height per unit of width is dir / |dx/dy| whatever dy is.
    const float sd = dxdy != 0 ? dir / std::fabs(dxdy) : 0.0f;
    float x = x0;
    const int rowStart = std::max(0, int(y0));
    int rowEnd = int(y1);
    rowEnd = std::min(h, rowEnd + (float(rowEnd) < y1));
    int32_t* const acc = m_acc.data();
    int* const rowMin = m_rowMin.data();
    int* const rowMax = m_rowMax.data();
    // One row's piece: dy of its height, starting at x.
    auto row = [&](int y, float dy) __attribute__((always_inline)) {
        int32_t* a = acc + size_t(y) * stride;
        const float xnext = x + dxdy * dy;
        const float d = dy * dir;
        // The row's share in fixed point; the last cell takes what rounding
        // left over, so every edge adds exactly its height to the row.
        // Rounded to nearest in one instruction: this library is built with
        // -fno-math-errno, so lrint is not a library call.
        auto fx = [](float v) { return int32_t(std::lrint(v * float(kOne))); };
        const int32_t di = fx(d);
        const float lx = std::min(x, xnext), rx = std::max(x, xnext);
        // floor and ceil by truncation (x >= 0 here): std::floor is a library
        // call on the baseline instruction set.
        const int li = int(lx);
        const float lf = float(li);
        int ri = int(rx);
        ri += float(ri) < rx;
        int touchedMax;
        if (ri <= li + 1) {
            // Within one cell: the trapezoid's area splits at its mean x.
            const float xm = 0.5f * (x + xnext) - lf;
            const int32_t first = fx(d - d * xm);
            a[li] += first;
            a[li + 1] += di - first;
            touchedMax = li + 1;
        } else {
            // The areas below all carry d / (rx - lx), which is dir / |dx/dy|
            // for a piece of any height: sd, no division a row.
            const float lfrac = lx - lf;
            const float h0 = 0.5f * sd * (1 - lfrac) * (1 - lfrac);
            const float rfrac = rx - float(ri) + 1;
            const float hm = 0.5f * sd * rfrac * rfrac;
            int32_t used = fx(h0);
            a[li] += used;
            if (ri == li + 2) {
                const int32_t v = fx(d - h0 - hm);
                a[li + 1] += v;
                used += v;
            } else {
                const float h1 = sd * (1.5f - lfrac);
                int32_t v = fx(h1 - h0);
                a[li + 1] += v;
                used += v;
                const int32_t step = fx(sd);
                for (int xi = li + 2; xi < ri - 1; ++xi)
                    a[xi] += step;
                used += step * (ri - 1 - (li + 2));
                const float h2 = h1 + float(ri - li - 3) * sd;
                v = fx(d - h2 - hm);
                a[ri - 1] += v;
                used += v;
            }
            a[ri] += di - used;
            touchedMax = ri;
        }
        rowMin[y] = std::min(rowMin[y], li);
        rowMax[y] = std::max(rowMax[y], touchedMax);
        x = xnext;
    };
    // A partial first row, the rows crossed wholly, a partial last row.
    int y = rowStart;
    if (y < rowEnd && float(y) < y0) {
        row(y, std::min(float(y + 1), y1) - y0);
        ++y;
    }
    const int wholeEnd = std::max(y, float(rowEnd) <= y1 ? rowEnd : rowEnd - 1);
    if (dxdy == 0 && y < wholeEnd) {
        // Vertical (the sides of rectangles, glyph stems, edges closed on
        // the clip): every whole row adds the same pair to the same cells,
        // the values row() would work out for each.
        const int li = int(x);
        const int32_t di = int32_t(std::lrint(dir * float(kOne)));
        const int32_t first = int32_t(std::lrint((dir - dir * (x - float(li))) * float(kOne)));
        int32_t* a = acc + size_t(y) * stride + li;
        for (; y < wholeEnd; ++y, a += stride) {
            a[0] += first;
            a[1] += di - first;
            rowMin[y] = std::min(rowMin[y], li);
            rowMax[y] = std::max(rowMax[y], li + 1);
        }
    }
    for (; y < wholeEnd; ++y)
        row(y, 1.0f);
    if (y < rowEnd)
        row(y, y1 - std::max(float(y), y0));
}

void Rasterizer::accumulateCentres(const IRect& box)
{
    const int w = box.x1 - box.x0, h = box.y1 - box.y0;
    const size_t stride = size_t(w) + 2;
    const float bx = float(box.x0), by = float(box.y0);
    for (const Edge& e : m_edges) {
        float x0 = e.x0 - bx, y0 = e.y0 - by, x1 = e.x1 - bx, y1 = e.y1 - by;
        float dir = 1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1;
        }
        // Rows whose centre y + 0.5 lies in [y0, y1).
        const int rowStart = std::max(0, int(std::ceil(y0 - 0.5f)));
        const int rowEnd = std::min(h, int(std::ceil(y1 - 0.5f)));
        const float dxdy = (x1 - x0) / (y1 - y0);
        for (int y = rowStart; y < rowEnd; ++y) {
            const float xc = x0 + (float(y) + 0.5f - y0) * dxdy;
            // The first pixel whose centre lies right of the crossing: the
            // ceiling, by truncation once clamped to the row.
            const float v = clampF(xc - 0.5f, 0.0f, float(w));
            int cell = int(v);
            cell += float(cell) < v;
            m_acc[size_t(y) * stride + cell] += int32_t(dir) * kOne;
            m_rowMin[y] = std::min(m_rowMin[y], cell);
            m_rowMax[y] = std::max(m_rowMax[y], cell);
            ++m_rowHits[y];
        }
    }
}

void ReferenceRasterizer::coverRow(int y, const IRect& box, gfx::FillRule rule, bool antialias)
{
    const int w = box.x1 - box.x0;
    m_hits.assign(w, 0);
    const int grid = antialias ? kGrid : 1;
    for (int sy = 0; sy < grid; ++sy) {
        const double py = y + (sy + 0.5) / grid;
        m_crossings.clear();
        for (const Edge& e : m_edges) {
            const double ya = e.y0, yb = e.y1;
            const bool down = ya < yb;
            const double lo = down ? ya : yb, hi = down ? yb : ya;
            if (py < lo || py >= hi)
                continue;
            const double x = e.x0 + (py - ya) * (double(e.x1) - e.x0) / (yb - ya);
            m_crossings.push_back({x, down ? 1 : -1});
        }
        std::sort(m_crossings.begin(), m_crossings.end());
        // Samples left to right; the winding number at a sample is the sum
        // of the crossings left of it.
        size_t next = 0;
        int winding = 0;
        for (int i = 0; i < w; ++i) {
            for (int sx = 0; sx < grid; ++sx) {
                const double px = box.x0 + i + (sx + 0.5) / grid;
                // A crossing exactly at a sample counts as left of it, as the
                // fast rasterizer's pixel-centre rule has it.
                while (next < m_crossings.size() && m_crossings[next].first <= px)
                    winding += m_crossings[next++].second;
                const bool in = rule == gfx::FillRule::EvenOdd ? (winding & 1) != 0 : winding != 0;
                m_hits[i] += in;
            }
        }
    }
}

} // namespace render

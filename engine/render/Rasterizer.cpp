#include "render/Rasterizer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

} // namespace

void clipEdge(const IRect& clip, double x0, double y0, double x1, double y1, std::vector<Edge>& out)
{
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) || y0 == y1)
        return;
    const double top = clip.y0, bottom = clip.y1;
    if ((y0 <= top && y1 <= top) || (y0 >= bottom && y1 >= bottom))
        return;
    const double left = clip.x0, right = clip.x1;
    if (y0 >= top && y1 >= top && y0 <= bottom && y1 <= bottom && x0 >= left && x1 >= left && x0 <= right && x1 <= right) {
        // Wholly inside, the usual case: nothing to cut.
        out.push_back({float(x0), float(y0), float(x1), float(y1)});
        return;
    }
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

namespace {

template <bool EvenOdd>
inline uint8_t coverageOf(int32_t a)
{
    int32_t c = a < 0 ? -a : a;
    if constexpr (EvenOdd) {
        c &= 2 * kOne - 1;
        c = c > kOne ? 2 * kOne - c : c;
    } else {
        c = c > kOne ? kOne : c;
    }
    return uint8_t((c * 255 + kOne / 2) >> 16);
}

// Cells are skipped in blocks of this many: a block with no edge in it is
// checked with one vector test.
constexpr int kBlock = 8;
// Shorter runs of untouched cells stay inside the partial run around them:
// a separate run would cost more than it saves.
constexpr int kMinRun = 4;
// Rows narrower than this many cells are not searched for runs at all.
constexpr int kNarrow = 16;

inline bool blockIsEmpty(const int32_t* a)
{
#if defined(__SSE2__)
    const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xffff;
#else
    // Two cells a word: four loads instead of eight.
    uint64_t w[kBlock / 2];
    std::memcpy(w, a, sizeof w);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
#endif
}

// Cells resolved together where edges are: the running sum, the coverage and
// the clearing of four cells in a few vector instructions.
constexpr int kGroup = 4;

// Resolves acc[0, kGroup) on top of the running sum: cover[0, kGroup) gets
// the coverage, the cells are cleared, and the new sum is returned.
template <bool EvenOdd>
inline int32_t resolveGroup(int32_t* acc, uint8_t* cover, int32_t sum)
{
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), _mm_setzero_si128());
    // Prefix sum in two steps, then the sum carried in from the left.
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_set1_epi32(sum));
    sum = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xff));
    // The coverage, as coverageOf() has it: |a|, folded or capped at one
    // pixel, times 255 rounded (c * 255 as c * 256 - c: no 32-bit multiply
    // before SSE4.1).
    const __m128i one = _mm_set1_epi32(kOne);
    const __m128i sign = _mm_srai_epi32(v, 31);
    __m128i c = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    if constexpr (EvenOdd) {
        c = _mm_and_si128(c, _mm_set1_epi32(2 * kOne - 1));
        const __m128i high = _mm_cmpgt_epi32(c, one);
        const __m128i folded = _mm_sub_epi32(_mm_set1_epi32(2 * kOne), c);
        c = _mm_or_si128(_mm_and_si128(high, folded), _mm_andnot_si128(high, c));
    } else {
        const __m128i high = _mm_cmpgt_epi32(c, one);
        c = _mm_or_si128(_mm_and_si128(high, one), _mm_andnot_si128(high, c));
    }
    c = _mm_sub_epi32(_mm_slli_epi32(c, 8), c);
    c = _mm_srli_epi32(_mm_add_epi32(c, _mm_set1_epi32(kOne / 2)), 16);
    c = _mm_packs_epi32(c, c);
    c = _mm_packus_epi16(c, c);
    const int32_t bytes = _mm_cvtsi128_si32(c);
    std::memcpy(cover, &bytes, sizeof bytes);
    return sum;
#else
    for (int i = 0; i < kGroup; ++i) {
        sum += acc[i];
        acc[i] = 0;
        cover[i] = coverageOf<EvenOdd>(sum);
    }
    return sum;
#endif
}

template <bool EvenOdd>
int resolveRowFor(int32_t* acc, int start, int end, int clearEnd, uint8_t* cover, CoverSpan* spans)
{
    int n = 0;
    int open = -1; // start of the partial run being collected
    auto closePartial = [&](int at) {
        if (open < 0)
            return;
        int a = open, b = at;
        while (a < b && !cover[a])
            ++a;
        while (b > a && !cover[b - 1])
            --b;
        if (a < b)
            spans[n++] = {a, b, false};
        open = -1;
    };
    int32_t sum = 0;
    int x = start;
    if (end - start < kNarrow) {
        // Narrow rows (small glyphs, thin lines): one partial run, no search.
        open = start;
        for (; x + kGroup <= end; x += kGroup)
            sum = resolveGroup<EvenOdd>(acc + x, cover + x, sum);
        for (; x < end; ++x) {
            sum += acc[x];
            acc[x] = 0;
            cover[x] = coverageOf<EvenOdd>(sum);
        }
    }
    while (x < end) {
        if (acc[x] == 0) {
            // Untouched cells: the running sum holds over all of them.
            int r = x + 1;
            while (r + kBlock <= end && blockIsEmpty(acc + r))
                r += kBlock;
            while (r < end && acc[r] == 0)
                ++r;
            const uint8_t c = coverageOf<EvenOdd>(sum);
            if ((c == 255 || c == 0) && r - x >= kMinRun) {
                closePartial(x);
                if (c == 255)
                    spans[n++] = {x, r, true};
            } else {
                if (open < 0)
                    open = x;
                std::fill(cover + x, cover + r, c);
            }
            x = r;
            continue;
        }
        if (open < 0)
            open = x;
        if (x + kGroup <= end) {
            // Edges rarely touch a single cell: take the cells after it too.
            sum = resolveGroup<EvenOdd>(acc + x, cover + x, sum);
            x += kGroup;
            continue;
        }
        sum += acc[x];
        acc[x] = 0;
        cover[x] = coverageOf<EvenOdd>(sum);
        ++x;
    }
    closePartial(end);
    if (clearEnd > end)
        std::fill(acc + std::max(start, end), acc + clearEnd, 0);
    return n;
}

} // namespace

int resolveRow(int32_t* acc, int start, int end, int clearEnd, bool evenOdd, uint8_t* cover, CoverSpan* spans)
{
    return evenOdd ? resolveRowFor<true>(acc, start, end, clearEnd, cover, spans)
                   : resolveRowFor<false>(acc, start, end, clearEnd, cover, spans);
}

IRect Rasterizer::bounds() const { return edgeBounds(m_edges, m_clip); }
IRect ReferenceRasterizer::bounds() const { return edgeBounds(m_edges, m_clip); }

void Rasterizer::accumulateArea(const IRect& box)
{
    const float bx = float(box.x0), by = float(box.y0);
    const float w = float(box.x1 - box.x0), h = float(box.y1 - box.y0);
    for (const Edge& e : m_edges) {
        float x0 = e.x0 - bx, y0 = e.y0 - by, x1 = e.x1 - bx, y1 = e.y1 - by;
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
    // 1 / |dx/dy|: the width a row's piece spans is |dx/dy| * dy.
    const float invSlope = dxdy != 0 ? 1.0f / std::fabs(dxdy) : 0.0f;
    float x = x0;
    const int rowStart = std::max(0, int(y0));
    int rowEnd = int(y1);
    rowEnd = std::min(h, rowEnd + (float(rowEnd) < y1));
    for (int y = rowStart; y < rowEnd; ++y) {
        int32_t* a = m_acc.data() + size_t(y) * stride;
        const float dy = std::min(float(y + 1), y1) - std::max(float(y), y0);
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
            // 1 / (rx - lx) without a division for whole rows.
            const float s = dy == 1.0f ? invSlope : 1.0f / (rx - lx);
            const float lfrac = lx - lf;
            const float a0 = 0.5f * s * (1 - lfrac) * (1 - lfrac);
            const float rfrac = rx - float(ri) + 1;
            const float am = 0.5f * s * rfrac * rfrac;
            int32_t used = fx(d * a0);
            a[li] += used;
            if (ri == li + 2) {
                const int32_t v = fx(d * (1 - a0 - am));
                a[li + 1] += v;
                used += v;
            } else {
                const float a1 = s * (1.5f - lfrac);
                int32_t v = fx(d * (a1 - a0));
                a[li + 1] += v;
                used += v;
                const int32_t step = fx(d * s);
                for (int xi = li + 2; xi < ri - 1; ++xi)
                    a[xi] += step;
                used += step * (ri - 1 - (li + 2));
                const float a2 = a1 + float(ri - li - 3) * s;
                v = fx(d * (1 - a2 - am));
                a[ri - 1] += v;
                used += v;
            }
            a[ri] += di - used;
            touchedMax = ri;
        }
        m_rowMin[y] = std::min(m_rowMin[y], li);
        m_rowMax[y] = std::max(m_rowMax[y], touchedMax);
        x = xnext;
    }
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
            // The first pixel whose centre lies right of the crossing.
            const int cell = int(std::clamp(std::ceil(xc - 0.5f), 0.0f, float(w)));
            m_acc[size_t(y) * stride + cell] += int32_t(dir) * kOne;
            m_rowMin[y] = std::min(m_rowMin[y], cell);
            m_rowMax[y] = std::max(m_rowMax[y], cell);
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

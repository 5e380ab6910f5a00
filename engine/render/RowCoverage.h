#pragma once
// One row of the area rasterizer's cells turned into coverage runs: the
// routine behind resolveRow(), a template per fill rule so the sweep picks
// the rule once per fill and has the row work inlined. Internal to the
// rasterizer.

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

// Fixed-point unit of the accumulated area: one whole pixel.
constexpr int32_t kOne = 1 << 16;

// A run of one row's coverage, in cells of the row: either every pixel fully
// covered, or coverage in the row's cover buffer.
struct CoverSpan {
    int x0, x1;
    bool full;
};

namespace rows {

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

// The first cell at or after x (before end) that an edge touched, or end.
inline int nextTouched(const int32_t* acc, int x, int end)
{
    while (x + kBlock <= end && blockIsEmpty(acc + x))
        x += kBlock;
#if defined(__SSE2__)
    for (; x + 4 <= end; x += 4) {
        const int zero = _mm_movemask_epi8(
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + x)), _mm_setzero_si128()));
        if (zero != 0xffff)
            return x + __builtin_ctz(unsigned(~zero)) / 4;
    }
#endif
    while (x < end && acc[x] == 0)
        ++x;
    return x;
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

// resolveRow() for one fill rule; the spans come out shifted by offset (the
// box's left edge, making them pixel positions), cover stays in cells.
template <bool EvenOdd>
inline int resolveRowFor(int32_t* acc, int start, int end, int clearEnd, uint8_t* cover, CoverSpan* spans,
                         int offset = 0)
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
            spans[n++] = {a + offset, b + offset, false};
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
            const int r = nextTouched(acc, x + 1, end);
            const uint8_t c = coverageOf<EvenOdd>(sum);
            if ((c == 255 || c == 0) && r - x >= kMinRun) {
                closePartial(x);
                if (c == 255)
                    spans[n++] = {x + offset, r + offset, true};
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

// resolveRowFor() for cells from pixel-centre sampling, where every touched
// cell changes the winding by whole pixels: coverage is all or nothing, so a
// row is only full runs, from one change of inside to the next. Same spans
// (and the same pixels drawn) as resolveRowFor would give, without coverage.
template <bool EvenOdd>
inline int resolveCentresRowFor(int32_t* acc, int start, int end, int clearEnd, CoverSpan* spans, int offset = 0)
{
    int n = 0;
    int open = -1; // start of the run being collected
    int32_t sum = 0;
    for (int x = nextTouched(acc, start, end); x < end; x = nextTouched(acc, x + 1, end)) {
        sum += acc[x];
        acc[x] = 0;
        const bool in = EvenOdd ? ((sum >> 16) & 1) != 0 : sum != 0;
        if (in && open < 0) {
            open = x;
        } else if (!in && open >= 0) {
            spans[n++] = {open + offset, x + offset, true};
            open = -1;
        }
    }
    if (open >= 0)
        spans[n++] = {open + offset, end + offset, true};
    if (clearEnd > end)
        std::fill(acc + std::max(start, end), acc + clearEnd, 0);
    return n;
}

// resolveCentresRowFor() for a row whose crossings all went into two cells,
// a < b (one each, as a row of a simple outline has them): the same spans,
// without searching the cells between. Cells a and b are zero afterwards.
template <bool EvenOdd>
inline int resolveCentresPairFor(int32_t* acc, int a, int b, int end, CoverSpan* spans, int offset = 0)
{
    auto inside = [](int32_t sum) { return EvenOdd ? ((sum >> 16) & 1) != 0 : sum != 0; };
    const int32_t first = acc[a], second = first + acc[b];
    acc[a] = 0;
    acc[b] = 0;
    if (a >= end)
        return 0;
    const bool in1 = inside(first), in2 = b < end ? inside(second) : in1;
    int n = 0;
    if (in1)
        spans[n++] = {a + offset, (in2 ? end : b) + offset, true};
    else if (in2)
        spans[n++] = {b + offset, end + offset, true};
    return n;
}

} // namespace rows
} // namespace render

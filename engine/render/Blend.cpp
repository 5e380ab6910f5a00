#include "render/Blend.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

// The span loops below are written branch-free so that they vectorise, and
// are built for AVX2 as well as the baseline, picked at load time.
#define VELLUMO_HOT_LOOP __attribute__((target_clones("avx2", "default")))

#if defined(__SSE2__)

namespace {

// Four pixels at a time with 16-bit channels, for the short runs of partial
// coverage along edges, where the long-span loops never reach their vector
// body. Channel c scaled by k (0..256) is (c * k + 128) >> 8 exactly as in
// scalePixel, so the results are the same as the per-pixel formulas.
struct Quad {
    __m128i lo, hi; // pixels 0-1 and 2-3, one channel a 16-bit lane
};

inline Quad widen(__m128i p)
{
    const __m128i z = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(p, z), _mm_unpackhi_epi8(p, z)};
}

inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The scale factors (coverageScale) of four coverage bytes, each repeated
// over its pixel's four lanes.
inline Quad coverageFactors(const uint8_t* cov)
{
    int32_t bytes;
    std::memcpy(&bytes, cov, sizeof bytes);
    __m128i c = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
    c = _mm_add_epi16(c, _mm_srli_epi16(c, 7));
    c = _mm_unpacklo_epi16(c, c);
    return {_mm_unpacklo_epi32(c, c), _mm_unpackhi_epi32(c, c)};
}

inline __m128i scaleLanes(__m128i v, __m128i k) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, k), _mm_set1_epi16(128)), 8); }

// 256 - coverageScale(alpha) of each pixel, over its four lanes.
inline __m128i inverseAlpha(__m128i v)
{
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
    a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
    return _mm_sub_epi16(_mm_set1_epi16(256), a);
}

// s over the four pixels at d, s already scaled by its coverage.
inline __m128i over4(const Quad& s, __m128i d)
{
    const Quad w = widen(d);
    const __m128i lo = _mm_add_epi16(s.lo, scaleLanes(w.lo, inverseAlpha(s.lo)));
    const __m128i hi = _mm_add_epi16(s.hi, scaleLanes(w.hi, inverseAlpha(s.hi)));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i solid4(__m128i color16, const uint8_t* cov, __m128i d)
{
    const Quad k = coverageFactors(cov);
    return over4({scaleLanes(color16, k.lo), scaleLanes(color16, k.hi)}, d);
}

inline __m128i span4(const uint32_t* src, const uint8_t* cov, __m128i d)
{
    const Quad s = widen(load4(src));
    const Quad k = coverageFactors(cov);
    return over4({scaleLanes(s.lo, k.lo), scaleLanes(s.hi, k.hi)}, d);
}

// Runs f(i) over the pixels of dst in groups of four, f returning a group's
// result from its current pixels. A run that does not end on a group comes
// out the same: its last four pixels are worked out first, from what was
// there, and stored last, over the group they overlap. n >= 4.
template <typename F>
inline void inQuads(uint32_t* dst, int n, F&& f)
{
    const __m128i last = f(n - 4, load4(dst + n - 4));
    for (int i = 0; i + 4 < n; i += 4)
        store4(dst + i, f(i, load4(dst + i)));
    store4(dst + n - 4, last);
}

// Long runs keep the plain loops, which the compiler vectorises wider.
constexpr int kLongRun = 32;

} // namespace

#endif

VELLUMO_HOT_LOOP
void compositeSolid(uint32_t* dst, uint32_t color, const uint8_t* cov, int n)
{
    // color * c over d, for each coverage c; full coverage of an opaque
    // colour comes out as the colour itself.
#if defined(__SSE2__)
    // Fewer than four pixels are cheaper one by one.
    if (n >= 4 && n < kLongRun) {
        const __m128i color16 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(color)), _mm_setzero_si128());
        inQuads(dst, n, [&](int i, __m128i d) { return solid4(color16, cov + i, d); });
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        dst[i] = over(scalePixel(color, coverageScale(cov[i])), dst[i]);
}

VELLUMO_HOT_LOOP
void compositeSolidFull(uint32_t* dst, uint32_t color, int n)
{
    const uint32_t k = 256 - coverageScale(color >> 24);
    for (int i = 0; i < n; ++i)
        dst[i] = color + scalePixel(dst[i], k);
}

VELLUMO_HOT_LOOP
void compositeSpan(uint32_t* dst, const uint32_t* src, const uint8_t* cov, int n)
{
    if (!cov) {
        for (int i = 0; i < n; ++i)
            dst[i] = over(src[i], dst[i]);
        return;
    }
#if defined(__SSE2__)
    if (n >= 4 && n < kLongRun) {
        inQuads(dst, n, [&](int i, __m128i d) { return span4(src + i, cov + i, d); });
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        dst[i] = over(scalePixel(src[i], coverageScale(cov[i])), dst[i]);
}

VELLUMO_HOT_LOOP
void compositeMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = over(scalePixel(src[i], coverageScale(mask[i] >> 24)), dst[i]);
}

namespace {

inline int div255(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// One colour channel of a separable mode, premultiplied: s, d channels and
// sa, da alphas in 0..255; returns the as·ad·B(...) term in 0..255².
template <gfx::BlendMode M>
inline int mixed(int s, int d, int sa, int da)
{
    using B = gfx::BlendMode;
    if constexpr (M == B::Multiply) {
        return s * d;
    } else if constexpr (M == B::Screen) {
        return s * da + d * sa - s * d;
    } else if constexpr (M == B::Lighten) {
        return std::max(s * da, d * sa);
    } else if constexpr (M == B::Darken) {
        return std::min(s * da, d * sa);
    } else if constexpr (M == B::Difference) {
        return std::abs(s * da - d * sa);
    } else if constexpr (M == B::Hardlight || M == B::Overlay) {
        // Hard light keys on the source, overlay on the destination.
        const bool low = M == B::Hardlight ? 2 * s <= sa : 2 * d <= da;
        if (low)
            return 2 * s * d;
        return sa * da - 2 * (da - d) * (sa - s);
    } else {
        return s * da;
    }
}

template <gfx::BlendMode M>
void separable(uint32_t* dst, const uint32_t* src, int n, uint32_t alpha)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t sp = alpha >= 256 ? src[i] : scalePixel(src[i], alpha);
        const int sa = int(sp >> 24);
        if (!sa)
            continue;
        const uint32_t dp = dst[i];
        const int da = int(dp >> 24);
        uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int s = int((sp >> (8 * ch)) & 0xff), d = int((dp >> (8 * ch)) & 0xff);
            const int v = s * (255 - da) + d * (255 - sa) + mixed<M>(s, d, sa, da);
            out |= uint32_t(std::clamp(div255(v), 0, 255)) << (8 * ch);
        }
        const int a = sa + da - div255(sa * da);
        dst[i] = out | (uint32_t(a) << 24);
    }
}

} // namespace

void blendSpan(gfx::BlendMode mode, uint32_t* dst, const uint32_t* src, int n, uint32_t alpha)
{
    using B = gfx::BlendMode;
    switch (mode) {
    case B::Normal:
    case B::Layer:
        for (int i = 0; i < n; ++i)
            dst[i] = over(alpha >= 256 ? src[i] : scalePixel(src[i], alpha), dst[i]);
        return;
    case B::Multiply: separable<B::Multiply>(dst, src, n, alpha); return;
    case B::Screen: separable<B::Screen>(dst, src, n, alpha); return;
    case B::Lighten: separable<B::Lighten>(dst, src, n, alpha); return;
    case B::Darken: separable<B::Darken>(dst, src, n, alpha); return;
    case B::Difference: separable<B::Difference>(dst, src, n, alpha); return;
    case B::Overlay: separable<B::Overlay>(dst, src, n, alpha); return;
    case B::Hardlight: separable<B::Hardlight>(dst, src, n, alpha); return;
    case B::Add:
    case B::Subtract:
        // Channel sums, clamped; alpha as source over.
        for (int i = 0; i < n; ++i) {
            const uint32_t sp = alpha >= 256 ? src[i] : scalePixel(src[i], alpha), dp = dst[i];
            const int sa = int(sp >> 24), da = int(dp >> 24);
            if (!sa)
                continue;
            uint32_t out = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int s = int((sp >> (8 * ch)) & 0xff), d = int((dp >> (8 * ch)) & 0xff);
                const int v = mode == B::Add ? s + d : d - s;
                out |= uint32_t(std::clamp(v, 0, 255)) << (8 * ch);
            }
            const int a = sa + da - div255(sa * da);
            // Keep colour within alpha, as premultiplied pixels must be.
            uint32_t r = out | (uint32_t(a) << 24);
            for (int ch = 0; ch < 3; ++ch)
                if (int((r >> (8 * ch)) & 0xff) > a)
                    r = (r & ~(0xffu << (8 * ch))) | (uint32_t(a) << (8 * ch));
            dst[i] = r;
        }
        return;
    case B::Invert:
        // The destination inverted wherever the source covers it.
        for (int i = 0; i < n; ++i) {
            const uint32_t sp = alpha >= 256 ? src[i] : scalePixel(src[i], alpha), dp = dst[i];
            const int sa = int(sp >> 24), da = int(dp >> 24);
            if (!sa)
                continue;
            uint32_t out = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int d = int((dp >> (8 * ch)) & 0xff);
                out |= uint32_t(div255((da - d) * sa + d * (255 - sa))) << (8 * ch);
            }
            dst[i] = out | (uint32_t(da) << 24);
        }
        return;
    case B::Alpha:
        // The layer's alpha becomes the destination's: d = d * as.
        for (int i = 0; i < n; ++i) {
            const uint32_t sp = alpha >= 256 ? src[i] : scalePixel(src[i], alpha);
            dst[i] = scalePixel(dst[i], coverageScale(sp >> 24));
        }
        return;
    case B::Erase:
        // The layer's alpha cut out of the destination: d = d * (1 - as).
        for (int i = 0; i < n; ++i) {
            const uint32_t sp = alpha >= 256 ? src[i] : scalePixel(src[i], alpha);
            dst[i] = scalePixel(dst[i], 256 - coverageScale(sp >> 24));
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        dst[i] = over(src[i], dst[i]);
}

} // namespace render

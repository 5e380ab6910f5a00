#include "render/Blend.h"

#include <algorithm>

namespace render {

// The span loops below are written branch-free so that they vectorise, and
// are built for AVX2 as well as the baseline, picked at load time.
#define VELLUMO_HOT_LOOP __attribute__((target_clones("avx2", "default")))

VELLUMO_HOT_LOOP
void compositeSolid(uint32_t* dst, uint32_t color, const uint8_t* cov, int n)
{
    // color * c over d, for each coverage c; full coverage of an opaque
    // colour comes out as the colour itself.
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

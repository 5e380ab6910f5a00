#pragma once
// Pixel compositing on premultiplied RGBA spans.
//
// The span loops work on packed pixels two channels at a time (the
// 0x00ff00ff trick), branch-free inside, so the compiler can vectorise them.
// The blend modes follow the premultiplied separable formulas: each mode's
// B(Cs, Cd) on straight colours, then
//   result = (1 - ad) Cs + (1 - as) Cd + as ad B(Cs/as, Cd/ad).

#include "gfx/DisplayList.h"

#include <cstdint>

namespace render {

// p scaled by k / 256 on all four channels, k in 0..256, rounded to
// nearest: an opaque destination under a translucent source stays opaque
// (truncating would leave it at 254).
inline uint32_t scalePixel(uint32_t p, uint32_t k)
{
    const uint32_t rb = (((p & 0x00ff00ffu) * k + 0x00800080u) >> 8) & 0x00ff00ffu;
    const uint32_t ga = ((((p >> 8) & 0x00ff00ffu) * k + 0x00800080u) >> 8) & 0x00ff00ffu;
    return rb | (ga << 8);
}

// 0..255 coverage to the 0..256 scale factor scalePixel takes.
inline uint32_t coverageScale(uint32_t c) { return c + (c >> 7); }

// Source over destination: d = s + d (1 - as).
inline uint32_t over(uint32_t s, uint32_t d)
{
    return s + scalePixel(d, 256 - coverageScale(s >> 24));
}

// dst[i] = color * cov[i] over dst[i].
void compositeSolid(uint32_t* dst, uint32_t color, const uint8_t* cov, int n);
// dst[i] = color over dst[i] (full coverage).
void compositeSolidFull(uint32_t* dst, uint32_t color, int n);
// dst[i] = src[i] * cov[i] over dst[i]; cov may be null (full coverage).
void compositeSpan(uint32_t* dst, const uint32_t* src, const uint8_t* cov, int n);
// dst[i] = src[i] * mask alpha[i] over dst[i], mask being premultiplied pixels.
void compositeMasked(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int n);
// Composites a layer's row with a blend mode, the layer scaled by alpha (0..256).
void blendSpan(gfx::BlendMode mode, uint32_t* dst, const uint32_t* src, int n, uint32_t alpha);

} // namespace render

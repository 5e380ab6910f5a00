#include "render/Paint.h"

#include "render/Numeric.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace render {

namespace {

constexpr double kHalf = gfx::Gradient::kHalfSize;

// NaN-safe too: std::max(0, NaN) is 0. Written with min/max (not a select)
// so the loops below vectorise into gathers.
inline int lutIndex(float t) { return int(std::min(255.0f, std::max(0.0f, t * 255.0f + 0.5f))); }

bool isFinite(const gfx::Matrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

double toLinear(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c)
{
    c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return clampD(c * 255.0, 0.0, 255.0);
}

uint32_t premultiply(double r, double g, double b, double a)
{
    const float k = float(a) / 255.0f;
    auto q = [](float v) { return uint32_t(clampF(v + 0.5f, 0.0f, 255.0f)); };
    return gfx::packPixel(q(float(r) * k), q(float(g) * k), q(float(b) * k), q(float(a)));
}

// The straight colour of the (colour-transformed) stops at ratio position
// pos (0..255), interpolated in the gradient's colour space.
uint32_t colorAtRatio(const std::vector<gfx::GradientStop>& stops, const gfx::ColorTransform& cx,
                      gfx::Interpolation interp, double pos)
{
    const size_t n = std::min<size_t>(stops.size(), gfx::Gradient::kMaxStops);
    if (pos <= stops[0].ratio || n == 1) {
        const gfx::Rgba c = cx.apply(stops[0].color);
        return premultiply(c.r, c.g, c.b, c.a);
    }
    if (pos >= stops[n - 1].ratio) {
        const gfx::Rgba c = cx.apply(stops[n - 1].color);
        return premultiply(c.r, c.g, c.b, c.a);
    }
    size_t i = 1;
    while (i < n - 1 && stops[i].ratio < pos)
        ++i;
    const gfx::GradientStop& s0 = stops[i - 1];
    const gfx::GradientStop& s1 = stops[i];
    const double span = double(s1.ratio) - double(s0.ratio);
    const double f = span > 0 ? (pos - s0.ratio) / span : 1.0;
    const gfx::Rgba c0 = cx.apply(s0.color), c1 = cx.apply(s1.color);
    const double a = c0.a + (c1.a - c0.a) * f;
    if (interp == gfx::Interpolation::LinearRgb) {
        auto mix = [f](uint8_t x, uint8_t y) { return fromLinear(toLinear(x) + (toLinear(y) - toLinear(x)) * f); };
        return premultiply(mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), a);
    }
    return premultiply(c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f, a);
}

// Focal gradients: the ratio of a point p (in units of the radius) is how
// far it lies from the focal point F towards the unit circle, along the ray
// from F through p: solve |F + s (p - F)| = 1 for s > 0, then t = 1 / s.
inline double focalT(double px, double py, double f)
{
    const double dx = px - f, dy = py;
    const double a = dx * dx + dy * dy;
    if (a <= 0)
        return 0;
    const double b = 2 * f * dx;
    const double c = f * f - 1;
    const double s = (-b + std::sqrt(std::max(0.0, b * b - 4 * a * c))) / (2 * a);
    return s > 0 ? 1.0 / s : 1e9;
}

inline int wrapOrClamp(int v, int size, bool repeat)
{
    if (repeat) {
        v %= size;
        return v < 0 ? v + size : v;
    }
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

inline uint32_t lerpPixel(uint32_t p, uint32_t q, uint32_t w) // w in 0..256, weight of q
{
    const uint32_t rb = ((p & 0x00ff00ffu) * (256 - w) + (q & 0x00ff00ffu) * w) >> 8;
    const uint32_t ga = (((p >> 8) & 0x00ff00ffu) * (256 - w) + ((q >> 8) & 0x00ff00ffu) * w) >> 8;
    return (rb & 0x00ff00ffu) | ((ga & 0x00ff00ffu) << 8);
}

} // namespace

uint32_t transformPixel(uint32_t p, const gfx::ColorTransform& cx)
{
    const uint32_t a = gfx::pixelA(p);
    if (cx.isAlphaOnly()) {
        const uint32_t m = uint32_t(clampF(cx.aMult, 0.0f, 1.0f) * 256.0f + 0.5f);
        const uint32_t rb = (((p & 0x00ff00ffu) * m) >> 8) & 0x00ff00ffu;
        const uint32_t ga = ((((p >> 8) & 0x00ff00ffu) * m) >> 8) & 0x00ff00ffu;
        return rb | (ga << 8);
    }
    // Back to straight colour, transform, premultiply again.
    gfx::Rgba s;
    if (a) {
        s.r = uint8_t(std::min(255u, (gfx::pixelR(p) * 255 + a / 2) / a));
        s.g = uint8_t(std::min(255u, (gfx::pixelG(p) * 255 + a / 2) / a));
        s.b = uint8_t(std::min(255u, (gfx::pixelB(p) * 255 + a / 2) / a));
    } else {
        s.r = s.g = s.b = 0;
    }
    s.a = uint8_t(a);
    return cx.apply(s).premultiplied();
}

void Paint::prepareSolid(uint32_t premultiplied)
{
    m_kind = Kind::Solid;
    m_solid = premultiplied;
    m_opaque = gfx::pixelA(premultiplied) == 255;
}

bool BitmapOpacityCache::isOpaque(const gfx::BitmapRef& bitmap)
{
    if (!bitmap)
        return false;
    if (m_entries.size() >= kMaxEntries && !m_entries.count(bitmap.get()))
        m_entries.clear();
    Entry& e = m_entries[bitmap.get()];
    if (e.bitmap.lock() != bitmap) {
        // New, or a new bitmap at the address of one that died.
        const uint32_t* p = bitmap->pixels();
        const size_t n = size_t(bitmap->width()) * size_t(bitmap->height());
        uint32_t all = 0xffffffffu;
        for (size_t i = 0; i < n; ++i)
            all &= p[i];
        e.bitmap = bitmap;
        e.opaque = n > 0 && gfx::pixelA(all) == 255;
    }
    return e.opaque;
}

GradientCache::Entry& GradientCache::lookup(const gfx::ShapeRef& owner, const gfx::FillStyle* style,
                                            const gfx::ColorTransform& cx, bool& hit)
{
    if (m_entries.size() >= kMaxEntries && !m_entries.count(style))
        m_entries.clear();
    Entry& e = m_entries[style];
    // Same address, but a different (newer) shape: the old one died.
    const auto current = e.owner.lock();
    if (!e.valid || current != owner) {
        e.owner = owner;
        e.valid = false;
    }
    hit = e.valid && e.cx == cx;
    return e;
}

bool Paint::prepareCached(const gfx::FillStyle& style, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                          gfx::Quality quality, const gfx::ShapeRef& owner, GradientCache& cache)
{
    const bool gradient = style.kind == gfx::FillKind::LinearGradient || style.kind == gfx::FillKind::RadialGradient ||
                          style.kind == gfx::FillKind::FocalGradient;
    if (!gradient || !owner)
        return prepare(style, toDevice, cx, quality, false);
    bool hit = false;
    GradientCache::Entry& e = cache.lookup(owner, &style, cx, hit);
    if (!prepare(style, toDevice, cx, quality, false, !hit))
        return false;
    if (hit) {
        m_table = e.table.data();
        m_opaque = e.opaque;
    } else {
        e.table = m_lut;
        e.opaque = m_opaque;
        e.cx = cx;
        e.valid = true;
    }
    return true;
}

bool Paint::prepare(const gfx::FillStyle& style, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                    gfx::Quality quality, bool reference, bool buildTable)
{
    m_table = m_lut.data();
    m_reference = reference;
    m_style = &style;
    m_cx = cx;
    m_kind = Kind::None;
    switch (style.kind) {
    case gfx::FillKind::Solid:
        prepareSolid(cx.apply(style.color).premultiplied());
        return gfx::pixelA(m_solid) != 0;
    case gfx::FillKind::LinearGradient:
    case gfx::FillKind::RadialGradient:
    case gfx::FillKind::FocalGradient: {
        const gfx::Gradient& g = style.gradient;
        if (g.stops.empty())
            return false;
        const auto inv = (toDevice * g.matrix).inverted();
        if (!inv || !isFinite(*inv))
            return false;
        m_inverse = *inv;
        m_spread = g.spread;
        m_focal = style.kind == gfx::FillKind::FocalGradient ? clampD(g.focalPoint, -0.98, 0.98) : 0.0;
        m_kind = style.kind == gfx::FillKind::LinearGradient ? Kind::Linear
                 : style.kind == gfx::FillKind::RadialGradient ? Kind::Radial
                                                               : Kind::Focal;
        if (buildTable)
            this->buildTable(g, cx);
        return true;
    }
    case gfx::FillKind::Bitmap: {
        if (!style.bitmap || style.bitmap->isEmpty())
            return false;
        const auto inv = (toDevice * style.bitmapMatrix).inverted();
        if (!inv || !isFinite(*inv))
            return false;
        m_inverse = *inv;
        m_bitmap = style.bitmap.get();
        m_repeat = style.bitmapRepeat;
        m_smooth = style.bitmapSmooth && quality == gfx::Quality::High;
        m_cxIdentity = cx.isIdentity();
        m_opaque = false;
        m_kind = Kind::Bitmap;
        return true;
    }
    }
    return false;
}

void Paint::buildTable(const gfx::Gradient& g, const gfx::ColorTransform& cx)
{
    // The stops, colour-transformed once; then one walk over the 256 entries.
    const size_t n = std::min<size_t>(g.stops.size(), gfx::Gradient::kMaxStops);
    std::array<gfx::Rgba, gfx::Gradient::kMaxStops> c;
    std::array<double, gfx::Gradient::kMaxStops> lin[3];
    for (size_t k = 0; k < n; ++k) {
        c[k] = cx.apply(g.stops[k].color);
        if (g.interpolation == gfx::Interpolation::LinearRgb) {
            lin[0][k] = toLinear(c[k].r);
            lin[1][k] = toLinear(c[k].g);
            lin[2][k] = toLinear(c[k].b);
        }
    }
    size_t k = 0;
    m_opaque = true;
    for (int i = 0; i < 256; ++i) {
        while (k + 1 < n && g.stops[k + 1].ratio < i)
            ++k;
        uint32_t p;
        if (i <= g.stops[0].ratio || n == 1) {
            p = premultiply(c[0].r, c[0].g, c[0].b, c[0].a);
        } else if (i >= g.stops[n - 1].ratio) {
            p = premultiply(c[n - 1].r, c[n - 1].g, c[n - 1].b, c[n - 1].a);
        } else {
            const size_t k1 = k + 1;
            const double span = double(g.stops[k1].ratio) - double(g.stops[k].ratio);
            const double f = span > 0 ? (i - g.stops[k].ratio) / span : 1.0;
            const double a = c[k].a + (c[k1].a - c[k].a) * f;
            if (g.interpolation == gfx::Interpolation::LinearRgb) {
                auto mix = [&](int ch) { return fromLinear(lin[ch][k] + (lin[ch][k1] - lin[ch][k]) * f); };
                p = premultiply(mix(0), mix(1), mix(2), a);
            } else {
                p = premultiply(c[k].r + (c[k1].r - c[k].r) * f, c[k].g + (c[k1].g - c[k].g) * f,
                                c[k].b + (c[k1].b - c[k].b) * f, a);
            }
        }
        m_lut[i] = p;
        m_opaque = m_opaque && gfx::pixelA(p) == 255;
    }
}

void Paint::shade(int x, int y, int n, uint32_t* out) const
{
    if (m_reference && m_kind != Kind::Solid) {
        shadeReference(x, y, n, out);
        return;
    }
    switch (m_kind) {
    case Kind::None:
        std::fill_n(out, n, 0u);
        return;
    case Kind::Solid:
        std::fill_n(out, n, m_solid);
        return;
    case Kind::Linear:
    case Kind::Radial:
    case Kind::Focal:
        shadeGradient(x, y, n, out);
        return;
    case Kind::Bitmap:
        shadeBitmap(x, y, n, out);
        return;
    }
}

namespace {

// The gradient loops, free functions so they can be built for AVX2 (the
// table lookups become gathers) beside the baseline.
#define VELLUMO_HOT_LOOP __attribute__((target_clones("avx2", "default")))

// Table indices go into `out` first (vectorised), then one plain lookup
// pass replaces them by colours: compilers tuned for generic x86 do not
// emit gathers.
inline void lookUp(const uint32_t* lut, int n, uint32_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = lut[out[i]];
}

VELLUMO_HOT_LOOP
void linearPadIndex(float t, float dt, int n, uint32_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = uint32_t(lutIndex(t + float(i) * dt));
}

VELLUMO_HOT_LOOP
void radialPadIndex(float gx, float gy, float sx, float sy, int n, uint32_t* out)
{
    for (int i = 0; i < n; ++i) {
        const float u = gx + float(i) * sx, v = gy + float(i) * sy;
        out[i] = uint32_t(lutIndex(std::sqrt(u * u + v * v)));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// With AVX2 the index and the table lookup are one pass, eight pixels at a
// time with a gather; the arithmetic is the scalar loops', operation for
// operation (no fused multiply-add), so the indices are the same.
#define VELLUMO_GATHER_PATHS 1

bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

__attribute__((target("avx2"))) inline __m256i lutIndex8(__m256 t)
{
    t = _mm256_add_ps(_mm256_mul_ps(t, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f));
    // max(t, 0) sends NaN to 0, as std::max(0, NaN) does.
    t = _mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(t);
}

// One group of eight pixels from pixel `at` on: the position of each comes
// from its own index, so groups may overlap and still agree.
__attribute__((target("avx2"))) inline void linearGroup(const uint32_t* lut, __m256 start, __m256 step, int at,
                                                        uint32_t* out)
{
    const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(at), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 x = _mm256_add_ps(start, _mm256_mul_ps(_mm256_cvtepi32_ps(idx), step));
    const __m256i c = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), lutIndex8(x), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), c);
}

__attribute__((target("avx2"))) inline void radialGroup(const uint32_t* lut, __m256 ux, __m256 vy, __m256 su,
                                                        __m256 sv, int at, uint32_t* out)
{
    const __m256 fi = _mm256_cvtepi32_ps(
        _mm256_add_epi32(_mm256_set1_epi32(at), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 u = _mm256_add_ps(ux, _mm256_mul_ps(fi, su));
    const __m256 v = _mm256_add_ps(vy, _mm256_mul_ps(fi, sv));
    const __m256 r = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v)));
    const __m256i c = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lut), lutIndex8(r), 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), c);
}

// Both return how many pixels they did: all of a run of eight or more (the
// last, partial group of eight is done as the group ending at the run's
// end, over pixels already done), none of a shorter one.
__attribute__((target("avx2"))) int linearPadGather(const uint32_t* lut, float t, float dt, int n, uint32_t* out)
{
    if (n < 8)
        return 0;
    const __m256 step = _mm256_set1_ps(dt), start = _mm256_set1_ps(t);
    for (int i = 0; i + 8 <= n; i += 8)
        linearGroup(lut, start, step, i, out);
    if (n % 8)
        linearGroup(lut, start, step, n - 8, out);
    return n;
}

__attribute__((target("avx2"))) int radialPadGather(const uint32_t* lut, float gx, float gy, float sx, float sy,
                                                     int n, uint32_t* out)
{
    if (n < 8)
        return 0;
    const __m256 ux = _mm256_set1_ps(gx), vy = _mm256_set1_ps(gy);
    const __m256 su = _mm256_set1_ps(sx), sv = _mm256_set1_ps(sy);
    for (int i = 0; i + 8 <= n; i += 8)
        radialGroup(lut, ux, vy, su, sv, i, out);
    if (n % 8)
        radialGroup(lut, ux, vy, su, sv, n - 8, out);
    return n;
}
// The bilinear blend of four texels per pixel as lerpPixel does it, eight
// pixels at a time: positions in 16.16 fixed point from (fu, fv) by (dfu,
// dfv) a pixel. Stops before the first group of eight whose four texels are
// not all inside the bitmap; returns how many pixels it did.
__attribute__((target("avx2"))) inline __m256i lerp8(__m256i p, __m256i q, __m256i w)
{
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i iw = _mm256_sub_epi32(_mm256_set1_epi32(256), w);
    const __m256i rb = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(p, mask), iw),
                                                          _mm256_mullo_epi32(_mm256_and_si256(q, mask), w)),
                                         8);
    const __m256i ga = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 8), mask), iw),
                         _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(q, 8), mask), w)),
        8);
    return _mm256_or_si256(_mm256_and_si256(rb, mask), _mm256_slli_epi32(_mm256_and_si256(ga, mask), 8));
}

__attribute__((target("avx2"))) int bilinearInside(const uint32_t* pixels, int w, int h, int32_t fu, int32_t fv,
                                                    int32_t dfu, int32_t dfv, int n, uint32_t* out)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du = _mm256_mullo_epi32(lane, _mm256_set1_epi32(dfu));
    const __m256i dv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(dfv));
    // iu in [0, w - 1) and iv in [0, h - 1): as signed compares, -1 < i < limit.
    const __m256i uLimit = _mm256_set1_epi32(w - 1), vLimit = _mm256_set1_epi32(h - 1);
    const __m256i minus1 = _mm256_set1_epi32(-1), bytes = _mm256_set1_epi32(0xff);
    const __m256i stride = _mm256_set1_epi32(w);
    const int* base = reinterpret_cast<const int*>(pixels);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(fu + i * dfu), du);
        const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(fv + i * dfv), dv);
        const __m256i iu = _mm256_srai_epi32(u, 16), iv = _mm256_srai_epi32(v, 16);
        const __m256i inside =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(iu, minus1), _mm256_cmpgt_epi32(uLimit, iu)),
                             _mm256_and_si256(_mm256_cmpgt_epi32(iv, minus1), _mm256_cmpgt_epi32(vLimit, iv)));
        if (_mm256_movemask_epi8(inside) != -1)
            break;
        const __m256i wu = _mm256_and_si256(_mm256_srli_epi32(u, 8), bytes);
        const __m256i wv = _mm256_and_si256(_mm256_srli_epi32(v, 8), bytes);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iv, stride), iu);
        const __m256i below = _mm256_add_epi32(at, stride);
        const __m256i t00 = _mm256_i32gather_epi32(base, at, 4);
        const __m256i t10 = _mm256_i32gather_epi32(base + 1, at, 4);
        const __m256i t01 = _mm256_i32gather_epi32(base, below, 4);
        const __m256i t11 = _mm256_i32gather_epi32(base + 1, below, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lerp8(lerp8(t00, t10, wu), lerp8(t01, t11, wu), wv));
    }
    return i;
}
#endif

void linearPad(const uint32_t* lut, float t, float dt, int n, uint32_t* out)
{
    int done = 0;
#if defined(VELLUMO_GATHER_PATHS)
    if (hasAvx2())
        done = linearPadGather(lut, t, dt, n, out);
#endif
    // The rest (all of it without AVX2): indices first, then the lookups.
    // Pixel i's position is t + i * dt however the run is split.
    if (done) {
        for (int i = done; i < n; ++i)
            out[i] = uint32_t(lutIndex(t + float(i) * dt));
    } else {
        linearPadIndex(t, dt, n, out);
    }
    lookUp(lut, n - done, out + done);
}

void radialPad(const uint32_t* lut, float gx, float gy, float sx, float sy, int n, uint32_t* out)
{
    int done = 0;
#if defined(VELLUMO_GATHER_PATHS)
    if (hasAvx2())
        done = radialPadGather(lut, gx, gy, sx, sy, n, out);
#endif
    if (done) {
        for (int i = done; i < n; ++i) {
            const float u = gx + float(i) * sx, v = gy + float(i) * sy;
            out[i] = uint32_t(lutIndex(std::sqrt(u * u + v * v)));
        }
    } else {
        radialPadIndex(gx, gy, sx, sy, n, out);
    }
    lookUp(lut, n - done, out + done);
}

// Reflect and repeat: t folded into 0..1 first.
VELLUMO_HOT_LOOP
void foldedIndex(float* t, int n, bool reflect)
{
    for (int i = 0; i < n; ++i) {
        float x = t[i];
        if (reflect) {
            x = std::fabs(x);
            x = x - 2.0f * std::floor(x * 0.5f);
            x = x > 1.0f ? 2.0f - x : x;
        } else {
            x = x - std::floor(x);
        }
        t[i] = x;
    }
}

} // namespace

void Paint::shadeGradient(int x, int y, int n, uint32_t* out) const
{
    // In units of the gradient's half size, single precision: stepping along
    // one row keeps the error far below one table entry.
    const gfx::Matrix& m = m_inverse;
    const double px = x + 0.5, py = y + 0.5;
    float gx = float((m.a * px + m.c * py + m.tx) / kHalf);
    float gy = float((m.b * px + m.d * py + m.ty) / kHalf);
    const float sx = float(m.a / kHalf), sy = float(m.b / kHalf);
    const uint32_t* lut = m_table;
    if (m_spread == gfx::Spread::Pad && m_kind == Kind::Linear) {
        linearPad(lut, (gx + 1.0f) * 0.5f, sx * 0.5f, n, out);
        return;
    }
    if (m_spread == gfx::Spread::Pad && m_kind == Kind::Radial) {
        radialPad(lut, gx, gy, sx, sy, n, out);
        return;
    }
    // The other cases: positions first, then spread, then lookup. The
    // output buffer doubles as float storage for t.
    static_assert(sizeof(float) == sizeof(uint32_t));
    float* t = reinterpret_cast<float*>(out);
    for (int i = 0; i < n; ++i) {
        const float u = gx + float(i) * sx, v = gy + float(i) * sy;
        if (m_kind == Kind::Linear)
            t[i] = (u + 1.0f) * 0.5f;
        else if (m_kind == Kind::Radial)
            t[i] = std::sqrt(u * u + v * v);
        else
            t[i] = float(focalT(u, v, m_focal));
    }
    if (m_spread != gfx::Spread::Pad)
        foldedIndex(t, n, m_spread == gfx::Spread::Reflect);
    for (int i = 0; i < n; ++i)
        out[i] = lut[lutIndex(t[i])];
}

uint32_t Paint::texel(int u, int v) const
{
    const int w = m_bitmap->width(), h = m_bitmap->height();
    return m_bitmap->pixel(wrapOrClamp(u, w, m_repeat), wrapOrClamp(v, h, m_repeat));
}

void Paint::shadeBitmap(int x, int y, int n, uint32_t* out) const
{
    const gfx::Matrix& m = m_inverse;
    const double px = x + 0.5, py = y + 0.5;
    double u = m.a * px + m.c * py + m.tx;
    double v = m.b * px + m.d * py + m.ty;
    const double su = m.a, sv = m.b;
    const gfx::Bitmap& bm = *m_bitmap;
    const int w = bm.width(), h = bm.height();
    // Coordinates far outside int range are clamped before conversion; the
    // wrap or clamp then treats them like any outside position.
    auto toInt = [](double d) { return int(std::floor(clampD(d, -1e9, 1e9))); };
    constexpr double kLimit = 32000; // texels: 16.16 fixed point holds the run
    const bool fixedOk = std::fabs(u) < kLimit && std::fabs(v) < kLimit && std::fabs(u + su * n) < kLimit &&
                         std::fabs(v + sv * n) < kLimit && std::fabs(su) < kLimit && std::fabs(sv) < kLimit;
    if (!m_smooth && fixedOk) {
        const uint32_t* pixels = bm.pixels();
        int32_t fu = int32_t(std::floor(u * 65536.0)), fv = int32_t(std::floor(v * 65536.0));
        const int32_t dfu = int32_t(std::lround(su * 65536.0)), dfv = int32_t(std::lround(sv * 65536.0));
        for (int i = 0; i < n; ++i, fu += dfu, fv += dfv) {
            int iu = fu >> 16, iv = fv >> 16; // arithmetic shift: floor
            if (unsigned(iu) >= unsigned(w) || unsigned(iv) >= unsigned(h)) {
                iu = wrapOrClamp(iu, w, m_repeat);
                iv = wrapOrClamp(iv, h, m_repeat);
            }
            out[i] = pixels[size_t(iv) * size_t(w) + size_t(iu)];
        }
    } else if (!m_smooth) {
        const uint32_t* pixels = bm.pixels();
        for (int i = 0; i < n; ++i, u += su, v += sv) {
            int iu = toInt(u), iv = toInt(v);
            if (unsigned(iu) >= unsigned(w) || unsigned(iv) >= unsigned(h)) {
                iu = wrapOrClamp(iu, w, m_repeat);
                iv = wrapOrClamp(iv, h, m_repeat);
            }
            out[i] = pixels[size_t(iv) * size_t(w) + size_t(iu)];
        }
    } else {
        const uint32_t* pixels = bm.pixels();
        const size_t stride = size_t(w);
        // Texel centres sit at integer + 0.5.
        u -= 0.5;
        v -= 0.5;
        // In 16.16 fixed point when the whole run stays within +-32000
        // texels: the same interpolation without a double per pixel.
        bool fixedDone = false;
        if (std::fabs(u - 0.5) < kLimit && std::fabs(v - 0.5) < kLimit && fixedOk) {
            const int32_t fu0 = int32_t(std::floor(u * 65536.0)), fv0 = int32_t(std::floor(v * 65536.0));
            const int32_t dfu = int32_t(std::lround(su * 65536.0)), dfv = int32_t(std::lround(sv * 65536.0));
            auto at = [&](int i) {
                // Pixel i's position, as stepping i times gives it (the run
                // stays within +-32000 texels, so nothing overflows).
                const int32_t fu = fu0 + i * dfu, fv = fv0 + i * dfv;
                const int iu = fu >> 16, iv = fv >> 16; // arithmetic shift: floor
                const uint32_t wu = uint32_t(fu >> 8) & 0xff, wv = uint32_t(fv >> 8) & 0xff;
                uint32_t t00, t10, t01, t11;
                if (unsigned(iu) < unsigned(w - 1) && unsigned(iv) < unsigned(h - 1)) {
                    const uint32_t* p = pixels + size_t(iv) * stride + size_t(iu);
                    t00 = p[0];
                    t10 = p[1];
                    t01 = p[stride];
                    t11 = p[stride + 1];
                } else {
                    t00 = texel(iu, iv);
                    t10 = texel(iu + 1, iv);
                    t01 = texel(iu, iv + 1);
                    t11 = texel(iu + 1, iv + 1);
                }
                out[i] = lerpPixel(lerpPixel(t00, t10, wu), lerpPixel(t01, t11, wu), wv);
            };
            int i = 0;
#if defined(VELLUMO_GATHER_PATHS)
            if (hasAvx2() && int64_t(w) * h < (int64_t(1) << 30)) {
                // Groups of eight wholly inside the bitmap go through the
                // vector loop; a group that reaches an edge (wrapped or
                // clamped texels) goes pixel by pixel.
                while (i < n) {
                    i += bilinearInside(pixels, w, h, fu0 + i * dfu, fv0 + i * dfv, dfu, dfv, n - i, out + i);
                    for (const int stop = std::min(n, i + 8); i < stop; ++i)
                        at(i);
                }
            }
#endif
            for (; i < n; ++i)
                at(i);
            fixedDone = true;
        }
        for (int i = 0; i < (fixedDone ? 0 : n); ++i, u += su, v += sv) {
            const double fu = clampD(u, -1e9, 1e9), fv = clampD(v, -1e9, 1e9);
            const int iu = toInt(fu), iv = toInt(fv);
            const uint32_t wu = uint32_t((fu - iu) * 256.0), wv = uint32_t((fv - iv) * 256.0);
            uint32_t t00, t10, t01, t11;
            if (unsigned(iu) < unsigned(w - 1) && unsigned(iv) < unsigned(h - 1)) {
                const uint32_t* p = pixels + size_t(iv) * stride + size_t(iu);
                t00 = p[0];
                t10 = p[1];
                t01 = p[stride];
                t11 = p[stride + 1];
            } else {
                t00 = texel(iu, iv);
                t10 = texel(iu + 1, iv);
                t01 = texel(iu, iv + 1);
                t11 = texel(iu + 1, iv + 1);
            }
            out[i] = lerpPixel(lerpPixel(t00, t10, wu), lerpPixel(t01, t11, wu), wv);
        }
    }
    if (!m_cxIdentity)
        for (int i = 0; i < n; ++i)
            out[i] = transformPixel(out[i], m_cx);
}

uint32_t Paint::gradientAt(double t) const
{
    const gfx::Gradient& g = m_style->gradient;
    return colorAtRatio(g.stops, m_cx, g.interpolation, applySpread(t, m_spread) * 255.0);
}

void Paint::shadeReference(int x, int y, int n, uint32_t* out) const
{
    for (int i = 0; i < n; ++i) {
        const gfx::Point p = m_inverse.map({x + i + 0.5, y + 0.5});
        switch (m_kind) {
        case Kind::Linear:
            out[i] = gradientAt((p.x + kHalf) / (2 * kHalf));
            break;
        case Kind::Radial:
            out[i] = gradientAt(std::hypot(p.x, p.y) / kHalf);
            break;
        case Kind::Focal:
            out[i] = gradientAt(focalT(p.x / kHalf, p.y / kHalf, m_focal));
            break;
        case Kind::Bitmap: {
            uint32_t c;
            if (!m_smooth) {
                c = texel(int(std::floor(clampD(p.x, -1e9, 1e9))), int(std::floor(clampD(p.y, -1e9, 1e9))));
            } else {
                // Weighted sum of the four nearest texels, channel by channel.
                const double fu = clampD(p.x - 0.5, -1e9, 1e9), fv = clampD(p.y - 0.5, -1e9, 1e9);
                const int iu = int(std::floor(fu)), iv = int(std::floor(fv));
                const double wu = fu - std::floor(fu), wv = fv - std::floor(fv);
                const uint32_t t[4] = {texel(iu, iv), texel(iu + 1, iv), texel(iu, iv + 1), texel(iu + 1, iv + 1)};
                const double wt[4] = {(1 - wu) * (1 - wv), wu * (1 - wv), (1 - wu) * wv, wu * wv};
                c = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    double s = 0;
                    for (int k = 0; k < 4; ++k)
                        s += wt[k] * double((t[k] >> (8 * ch)) & 0xff);
                    c |= uint32_t(clampD(s + 0.5, 0.0, 255.0)) << (8 * ch);
                }
            }
            out[i] = m_cxIdentity ? c : transformPixel(c, m_cx);
            break;
        }
        default:
            out[i] = m_solid;
            break;
        }
    }
}

} // namespace render

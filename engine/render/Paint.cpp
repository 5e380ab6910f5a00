#include "render/Paint.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr double kHalf = gfx::Gradient::kHalfSize;

double toLinear(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double fromLinear(double c)
{
    c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::clamp(c * 255.0, 0.0, 255.0);
}

uint32_t premultiply(double r, double g, double b, double a)
{
    const double k = a / 255.0;
    auto q = [](double v) { return uint32_t(std::clamp(v + 0.5, 0.0, 255.0)); };
    return gfx::packPixel(q(r * k), q(g * k), q(b * k), q(a));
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
        const uint32_t m = uint32_t(std::clamp(cx.aMult, 0.0f, 1.0f) * 256.0f + 0.5f);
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

bool Paint::prepare(const gfx::FillStyle& style, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                    gfx::Quality quality, bool reference)
{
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
        if (!inv)
            return false;
        m_inverse = *inv;
        m_spread = g.spread;
        m_focal = style.kind == gfx::FillKind::FocalGradient ? std::clamp(g.focalPoint, -0.98, 0.98) : 0.0;
        m_kind = style.kind == gfx::FillKind::LinearGradient ? Kind::Linear
                 : style.kind == gfx::FillKind::RadialGradient ? Kind::Radial
                                                               : Kind::Focal;
        m_opaque = true;
        for (int i = 0; i < 256; ++i) {
            m_lut[i] = colorAtRatio(g.stops, cx, g.interpolation, i);
            m_opaque = m_opaque && gfx::pixelA(m_lut[i]) == 255;
        }
        return true;
    }
    case gfx::FillKind::Bitmap: {
        if (!style.bitmap || style.bitmap->isEmpty())
            return false;
        const auto inv = (toDevice * style.bitmapMatrix).inverted();
        if (!inv)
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

void Paint::shadeGradient(int x, int y, int n, uint32_t* out) const
{
    const gfx::Matrix& m = m_inverse;
    const double px = x + 0.5, py = y + 0.5;
    double gx = m.a * px + m.c * py + m.tx;
    double gy = m.b * px + m.d * py + m.ty;
    const double sx = m.a, sy = m.b;
    const uint32_t* lut = m_lut.data();
    auto index = [this](double t) {
        // Pad clamps, the others fold t into 0..1 first.
        if (m_spread != gfx::Spread::Pad)
            t = applySpread(t, m_spread);
        const double v = t * 255.0 + 0.5;
        return v <= 0 ? 0 : (v >= 255 ? 255 : int(v));
    };
    if (m_kind == Kind::Linear) {
        // t = (gx + 16384) / 32768, stepped along the row.
        double t = (gx + kHalf) / (2 * kHalf);
        const double dt = sx / (2 * kHalf);
        for (int i = 0; i < n; ++i, t += dt)
            out[i] = lut[index(t)];
    } else if (m_kind == Kind::Radial) {
        for (int i = 0; i < n; ++i, gx += sx, gy += sy)
            out[i] = lut[index(std::sqrt(gx * gx + gy * gy) / kHalf)];
    } else {
        for (int i = 0; i < n; ++i, gx += sx, gy += sy)
            out[i] = lut[index(focalT(gx / kHalf, gy / kHalf, m_focal))];
    }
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
    auto toInt = [](double d) { return int(std::floor(std::clamp(d, -1e9, 1e9))); };
    if (!m_smooth) {
        for (int i = 0; i < n; ++i, u += su, v += sv) {
            const int iu = toInt(u), iv = toInt(v);
            if (!m_repeat && unsigned(iu) < unsigned(w) && unsigned(iv) < unsigned(h))
                out[i] = bm.row(iv)[iu];
            else
                out[i] = texel(iu, iv);
        }
    } else {
        for (int i = 0; i < n; ++i, u += su, v += sv) {
            // Texel centres sit at integer + 0.5.
            const double fu = std::clamp(u - 0.5, -1e9, 1e9), fv = std::clamp(v - 0.5, -1e9, 1e9);
            const double flu = std::floor(fu), flv = std::floor(fv);
            const int iu = int(flu), iv = int(flv);
            const uint32_t wu = uint32_t((fu - flu) * 256.0), wv = uint32_t((fv - flv) * 256.0);
            const uint32_t top = lerpPixel(texel(iu, iv), texel(iu + 1, iv), wu);
            const uint32_t bottom = lerpPixel(texel(iu, iv + 1), texel(iu + 1, iv + 1), wu);
            out[i] = lerpPixel(top, bottom, wv);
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
                c = texel(int(std::floor(std::clamp(p.x, -1e9, 1e9))), int(std::floor(std::clamp(p.y, -1e9, 1e9))));
            } else {
                // Weighted sum of the four nearest texels, channel by channel.
                const double fu = std::clamp(p.x - 0.5, -1e9, 1e9), fv = std::clamp(p.y - 0.5, -1e9, 1e9);
                const int iu = int(std::floor(fu)), iv = int(std::floor(fv));
                const double wu = fu - std::floor(fu), wv = fv - std::floor(fv);
                const uint32_t t[4] = {texel(iu, iv), texel(iu + 1, iv), texel(iu, iv + 1), texel(iu + 1, iv + 1)};
                const double wt[4] = {(1 - wu) * (1 - wv), wu * (1 - wv), (1 - wu) * wv, wu * wv};
                c = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    double s = 0;
                    for (int k = 0; k < 4; ++k)
                        s += wt[k] * double((t[k] >> (8 * ch)) & 0xff);
                    c |= uint32_t(std::clamp(s + 0.5, 0.0, 255.0)) << (8 * ch);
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

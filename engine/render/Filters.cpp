/*
 * Applies one filter in place to a rectangle of a premultiplied pixel surface. Colour matrix and
 * convolution work on straight colours and leave the rectangle's size alone. The spreading kinds
 * first grow it by their reach, clipped to the surface, and hand the grown rectangle back through
 * the region argument. Blur runs box passes over four float planes; shadows, glows and bevels blur
 * shifted copies of the object's alpha, turn them into a buffer of effect pixels and merge that
 * with the object last. Working memory is the caller's and is overwritten by later calls, so two
 * calls must not share it at once.
 */
#include "render/Filters.h"

#include "render/Blend.h"
#include "render/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {

namespace {

// Upper limit on blur passes; it bounds both the work done and how far reachOf lets the region
// grow.
constexpr int kMaxPasses = 15;
constexpr double kMaxBlur = 255; // pixels, the record's largest value

// A float plane over a region, in the caller's scratch memory.
struct Plane {
    // Not owned: it points into a scratch vector, so resizing that vector while a Plane is in use
    // would leave it dangling.
    float* v = nullptr;
    int w = 0, h = 0;
    // Unchecked, so x and y must lie inside the plane; get() is the one that accepts positions
    // outside and reads them as 0.
    float& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float get(int x, int y) const
    {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[size_t(y) * size_t(w) + size_t(x)];
    }
};

// One pass of a box blur of odd width 2 * radius + 1 along rows (or columns),
// zero outside; `tmp` holds one line.
void boxLine(float* data, int n, ptrdiff_t step, int radius, std::vector<float>& tmp)
{
    // A window of one pixel would change nothing, so the line is left as it is.
    if (radius <= 0)
        return;
    tmp.resize(size_t(n));
    // The results overwrite data, yet the window still has to subtract original values it has
    // passed, so it reads from this copy.
    for (int i = 0; i < n; ++i)
        tmp[i] = data[i * step];
    const float k = 1.0f / float(2 * radius + 1);
    float sum = 0;
    // The window around pixel 0 reaches from 0 to radius; its left half lies outside and counts as
    // zero.
    for (int i = 0; i <= std::min(radius, n - 1); ++i)
        sum += tmp[i];
    for (int i = 0; i < n; ++i) {
        data[i * step] = sum * k;
        const int add = i + radius + 1, sub = i - radius;
        if (add < n)
            sum += tmp[add];
        if (sub >= 0)
            sum -= tmp[sub];
    }
}

// Blurs the plane in place, rows and then columns in every pass; repeated box passes approach a
// Gaussian. A size of 4 gives int(1.5 + 0.5) = 2, a window of 5 pixels, while sizes below 2 give
// radius 0 and skip that axis.
void blurPlane(Plane& p, double blurX, double blurY, int passes, std::vector<float>& tmp)
{
    // A box of width b covers b pixels: radius (b - 1) / 2.
    // FIXME: fractional blur sizes round to a whole radius.
    const int rx = int(clampD((blurX - 1) / 2, 0.0, kMaxBlur) + 0.5);
    const int ry = int(clampD((blurY - 1) / 2, 0.0, kMaxBlur) + 0.5);
    for (int pass = 0; pass < passes; ++pass) {
        if (rx > 0)
            for (int y = 0; y < p.h; ++y)
                boxLine(&p.at(0, y), p.w, 1, rx, tmp);
        if (ry > 0)
            for (int x = 0; x < p.w; ++x)
                boxLine(&p.at(x, 0), p.h, p.w, ry, tmp);
    }
}

// How many pixels the effect can extend past the object on any side. The rounded radius is at most
// half the blur size, so half the blur per pass covers it, with one pixel to spare. A drop shadow
// with blur 4, 3 passes and distance 10 reaches 4 * 0.5 * 3 + 1 + 10 = 17. The distance limit
// matches the one applyFilter puts on the offset.
int reachOf(const gfx::Filter& f, int passes)
{
    const double blur = std::max(clampD(f.blurX, 0.0, kMaxBlur), clampD(f.blurY, 0.0, kMaxBlur));
    double reach = blur * 0.5 * passes + 1;
    if (f.kind == gfx::FilterKind::DropShadow || f.kind == gfx::FilterKind::Bevel || f.kind == gfx::FilterKind::GradientBevel)
        reach += clampD(std::fabs(f.distance), 0.0, 2000.0);
    return int(std::ceil(reach));
}

uint32_t premul(float r, float g, float b, float a) // straight 0..255 channels, alpha 0..1
{
    a = clampF(a, 0.0f, 1.0f);
    // Colour and alpha are rounded the same way from the same a, so no channel can end up above
    // the pixel's alpha.
    auto q = [a](float c) { return uint32_t(clampF(c, 0.0f, 255.0f) * a + 0.5f); };
    return gfx::packPixel(q(r), q(g), q(b), uint32_t(a * 255.0f + 0.5f));
}

// 256 premultiplied colours from gradient stops (straight colours).
std::array<uint32_t, 256> gradientTable(const std::vector<gfx::GradientStop>& stops)
{
    std::array<uint32_t, 256> t{};
    if (stops.empty())
        return t;
    // Finds the last stop at or before i, which relies on the stops being sorted; where several
    // share a ratio, the last of them wins. Positions before the first stop take its colour, and
    // those past the last stop keep the last colour because a and b are then the same stop. With
    // stops at 0 and 128, i = 32 mixes in a quarter of the second.
    for (int i = 0; i < 256; ++i) {
        size_t k = 0;
        while (k + 1 < stops.size() && stops[k + 1].ratio <= i)
            ++k;
        const gfx::GradientStop& a = stops[k];
        const gfx::GradientStop& b = stops[std::min(k + 1, stops.size() - 1)];
        float f = 0;
        if (b.ratio > a.ratio && i > a.ratio)
            f = std::min(1.0f, float(i - a.ratio) / float(b.ratio - a.ratio));
        if (i < a.ratio)
            f = 0;
        auto mix = [f](uint8_t x, uint8_t y) { return float(x) + (float(y) - float(x)) * f; };
        // Mixing happens on straight colours and the result is premultiplied afterwards, so a
        // transparent stop still contributes its hue.
        t[i] = premul(mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b),
                      mix(a.color.a, b.color.a) / 255.0f);
    }
    return t;
}

// Shadows, glows and bevels: the effect is a premultiplied pixel per
// position; `where` says how it combines with the object.
enum class Place { Behind, Atop, Over };

// Merges the effect with the object's pixels in r. The buffer holds r's rows without gaps,
// starting at r's top left corner. Knockout takes precedence over hideObject. Place::Atop does no
// clipping here, so the caller must already have limited the effect to the object.
void compositeEffect(const gfx::BitmapView& s, const IRect& r, const std::vector<uint32_t>& effect, Place place,
                     bool knockout, bool hideObject)
{
    const int w = r.x1 - r.x0;
    for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* row = s.row(y) + r.x0;
        const uint32_t* e = effect.data() + size_t(y - r.y0) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const uint32_t obj = row[x];
            const uint32_t oa = obj >> 24;
            uint32_t out;
            if (knockout) {
                // Only the effect, cut out where the object was (outer) or
                // kept where it was (inner: the effect is already inside).
                out = place == Place::Atop ? e[x] : scalePixel(e[x], 256 - coverageScale(oa));
            } else if (hideObject) {
                out = e[x];
            } else if (place == Place::Behind) {
                out = over(obj, e[x]);
            } else {
                out = over(e[x], obj);
            }
            row[x] = out;
        }
    }
}

} // namespace

// On entry region bounds the pixels to filter; on return it bounds the pixels that may have
// changed. The early returns leave it untouched, and the spreading kinds set it to the grown
// rectangle once they have written their result.
void applyFilter(const gfx::Filter& f, const gfx::BitmapView& s, IRect& region, FilterScratch& fs)
{
    std::vector<float>& scratch = fs.planes;
    std::vector<float>& line = fs.line;
    if (region.isEmpty())
        return;
    const int passes = std::clamp(f.passes, 1, kMaxPasses);
    const IRect whole{0, 0, s.width, s.height};

    if (f.kind == gfx::FilterKind::ColorMatrix) {
        const auto& m = f.colorMatrix;
        for (int y = region.y0; y < region.y1; ++y) {
            uint32_t* row = s.row(y);
            for (int x = region.x0; x < region.x1; ++x) {
                const uint32_t p = row[x];
                const float a = float(p >> 24);
                float c[4] = {0, 0, 0, a};
                // Undoes the premultiplication: a stored 50 at alpha 100 is a straight 127.5. A
                // fully transparent pixel has no colour to recover and would divide by zero, so it
                // enters the matrix as black.
                if (a > 0)
                    for (int ch = 0; ch < 3; ++ch)
                        c[ch] = float((p >> (8 * ch)) & 0xff) * 255.0f / a;
                float o[4];
                // Four rows of five: the weights of R, G, B and A, then an offset on the 0..255
                // scale. The offset lets even a transparent pixel inside the region become
                // visible.
                for (int k = 0; k < 4; ++k)
                    o[k] = m[k * 5] * c[0] + m[k * 5 + 1] * c[1] + m[k * 5 + 2] * c[2] + m[k * 5 + 3] * c[3] + m[k * 5 + 4];
                row[x] = premul(o[0], o[1], o[2], clampF(o[3], 0.0f, 255.0f) / 255.0f);
            }
        }
        return;
    }

    if (f.kind == gfx::FilterKind::Convolution) {
        const int mx = std::clamp(f.matrixX, 0, 15), my = std::clamp(f.matrixY, 0, 15);
        // A kernel with fewer weights than its size calls for would be read past its end, so the
        // pixels stay unfiltered.
        if (mx == 0 || my == 0 || f.matrix.size() < size_t(mx * my))
            return;
        const IRect r = region;
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        // Straight colours of the region, so the kernel weighs colours, not alpha.
        scratch.resize(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = s.row(r.y0 + y)[r.x0 + x];
                const float a = float(p >> 24);
                float* o = &scratch[(size_t(y) * size_t(w) + size_t(x)) * 4];
                for (int ch = 0; ch < 3; ++ch)
                    o[ch] = a > 0 ? float((p >> (8 * ch)) & 0xff) * 255.0f / a : 0.0f;
                o[3] = a;
            }
        // A divisor of 0 counts as 1.
        const float div = f.divisor != 0 ? f.divisor : 1.0f;
        const float def[4] = {float(f.defaultColor.r), float(f.defaultColor.g), float(f.defaultColor.b), float(f.defaultColor.a)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (int ky = 0; ky < my; ++ky)
                    for (int kx = 0; kx < mx; ++kx) {
                        // The kernel is centred on cell mx / 2, my / 2: a width of 3 covers
                        // offsets -1 to 1, a width of 4 covers -2 to 1.
                        int sx = x + kx - mx / 2, sy = y + ky - my / 2;
                        const float* src;
                        // The edge here is that of the region, not of the surface: past it the
                        // kernel sees the default colour or, with clamp, the nearest pixel of the
                        // region.
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                            if (!f.clamp) {
                                src = def;
                            } else {
                                sx = std::clamp(sx, 0, w - 1);
                                sy = std::clamp(sy, 0, h - 1);
                                src = &scratch[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
                            }
                        } else {
                            src = &scratch[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
                        }
                        const float k = f.matrix[size_t(ky * mx + kx)];
                        for (int ch = 0; ch < 4; ++ch)
                            acc[ch] += src[ch] * k;
                    }
                float o[4];
                for (int ch = 0; ch < 4; ++ch)
                    o[ch] = acc[ch] / div + f.bias;
                // With preserveAlpha the original alpha comes from the copy; the colours are still
                // the convolved ones.
                const float a = f.preserveAlpha ? scratch[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] : o[3];
                s.row(r.y0 + y)[r.x0 + x] = premul(o[0], o[1], o[2], clampF(a, 0.0f, 255.0f) / 255.0f);
            }
        return;
    }

    // The remaining kinds spread: work on the region grown by their reach.
    const int reach = reachOf(f, passes);
    // Clipping to the surface means that whatever would spread past its border is lost.
    const IRect r = region.united(IRect{region.x0 - reach, region.y0 - reach, region.x1 + reach, region.y1 + reach})
                        .intersected(whole);
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w <= 0 || h <= 0)
        return;
    const size_t n = size_t(w) * size_t(h);

    if (f.kind == gfx::FilterKind::Blur) {
        // Sized before the planes take their pointers; the blur's line buffer is a separate
        // vector, so its resizing cannot move them.
        scratch.resize(n * 4);
        Plane planes[4];
        for (int ch = 0; ch < 4; ++ch)
            planes[ch] = Plane{scratch.data() + n * size_t(ch), w, h};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = s.row(r.y0 + y)[r.x0 + x];
                // The channels stay premultiplied, so transparent pixels carry no colour that
                // could bleed into the edges.
                for (int ch = 0; ch < 4; ++ch)
                    planes[ch].at(x, y) = float((p >> (8 * ch)) & 0xff);
            }
        for (Plane& p : planes)
            blurPlane(p, f.blurX, f.blurY, passes, line);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t out = 0;
                // The 0.5 rounds to nearest when the value is truncated. Colours are capped at
                // this alpha because separate float sums could otherwise leave a channel slightly
                // above it.
                const float a = clampF(planes[3].at(x, y) + 0.5f, 0.0f, 255.0f);
                for (int ch = 0; ch < 3; ++ch)
                    out |= uint32_t(std::min(a, clampF(planes[ch].at(x, y) + 0.5f, 0.0f, 255.0f))) << (8 * ch);
                s.row(r.y0 + y)[r.x0 + x] = out | (uint32_t(a) << 24);
            }
        region = r;
        return;
    }

    // Shadows, glows and bevels work on the object's alpha.
    scratch.resize(n * 3);
    Plane alpha{scratch.data(), w, h};
    Plane a1{scratch.data() + n, w, h};
    Plane a2{scratch.data() + 2 * n, w, h};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha.at(x, y) = float(s.row(r.y0 + y)[r.x0 + x] >> 24) / 255.0f;
    const bool hasOffset = f.kind == gfx::FilterKind::DropShadow || f.kind == gfx::FilterKind::Bevel ||
                           f.kind == gfx::FilterKind::GradientBevel;
    // Glows have no offset and get distance 0. A negative distance is allowed and points the
    // opposite way; reachOf takes its absolute value.
    const double dist = hasOffset ? clampD(f.distance, -2000.0, 2000.0) : 0.0;
    const double angle = std::isfinite(f.angle) ? f.angle : 0.0;
    // The angle is in radians and rows count downwards, so angle 0 shifts to the right and a
    // quarter turn shifts down. Offsets are whole pixels.
    const int dx = int(std::lround(std::cos(angle) * dist)), dy = int(std::lround(std::sin(angle) * dist));
    const bool inner = f.inner;
    // Source alpha for the effect: the object's, or its inverse for inner
    // effects (light falls in from outside the outline). Shifted by (ox, oy).
    auto fillShifted = [&](Plane& dst, int ox, int oy, bool invert) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = alpha.get(x - ox, y - oy);
                const bool outside = x - ox < 0 || y - oy < 0 || x - ox >= w || y - oy >= h;
                dst.at(x, y) = invert ? (outside ? 1.0f : 1.0f - v) : v;
            }
    };
    std::vector<uint32_t>& effect = fs.effect;
    effect.resize(n);
    const float strength = float(clampD(f.strength, 0.0, 255.0));
    Place place = inner ? Place::Atop : Place::Behind;

    if (f.kind == gfx::FilterKind::DropShadow || f.kind == gfx::FilterKind::Glow || f.kind == gfx::FilterKind::GradientGlow) {
        // Outer effects start from the object's shifted alpha, inner ones from the inverse, which
        // after blurring reaches inwards across the outline.
        fillShifted(a1, dx, dy, inner);
        blurPlane(a1, f.blurX, f.blurY, passes, line);
        const auto table = f.kind == gfx::FilterKind::GradientGlow ? gradientTable(f.gradient) : std::array<uint32_t, 256>{};
        const uint32_t color = f.color.premultiplied();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Strength multiplies the blurred alpha before the cap at 1, so high values harden
                // the soft edge. A blurred 0.25 at strength 2 gives e = 0.5 and k = 128, about
                // half of the colour.
                float e = std::min(1.0f, a1.at(x, y) * strength);
                if (inner)
                    e *= alpha.at(x, y);
                const int k = int(e * 255.0f + 0.5f);
                effect[size_t(y) * size_t(w) + size_t(x)] =
                    f.kind == gfx::FilterKind::GradientGlow ? table[size_t(k)] : scalePixel(color, coverageScale(uint32_t(k)));
            }
        // The colour at ratio 0 need not be transparent, so without this clip an inner glow could
        // paint outside the object, where e is 0.
        if (f.kind == gfx::FilterKind::GradientGlow && inner) {
            // The table's alpha already scales with e; clip it to the object.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t& e = effect[size_t(y) * size_t(w) + size_t(x)];
                    e = scalePixel(e, coverageScale(uint32_t(alpha.at(x, y) * 255.0f + 0.5f)));
                }
        }
        // Inner effects keep Atop even with onTop set, since knockout must keep their pixels
        // inside the object rather than cut them away.
        if (f.onTop && !inner)
            place = Place::Over;
        compositeEffect(s, r, effect, place, f.knockout, f.hideObject && f.kind == gfx::FilterKind::DropShadow);
        region = r;
        return;
    }

    // Bevels: the object's alpha seen from the light (shifted against the
    // offset) minus seen from the shadow side (shifted along it); positive is
    // highlight, negative shadow.
    fillShifted(a1, -dx, -dy, false);
    fillShifted(a2, dx, dy, false);
    blurPlane(a1, f.blurX, f.blurY, passes, line);
    blurPlane(a2, f.blurX, f.blurY, passes, line);
    const auto table = f.kind == gfx::FilterKind::GradientBevel ? gradientTable(f.gradient) : std::array<uint32_t, 256>{};
    const uint32_t hi = f.highlight.premultiplied(), lo = f.color.premultiplied();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The clamp keeps the table index and the scale factors below in range however large
            // the strength is.
            const float v = clampF((a1.at(x, y) - a2.at(x, y)) * strength, -1.0f, 1.0f);
            uint32_t e;
            // The gradient spans shadow to highlight with its neutral point in the middle: v = -1
            // picks entry 1, 0 picks 128 and 1 picks 255.
            if (f.kind == gfx::FilterKind::GradientBevel)
                e = table[size_t(std::clamp(int(128.0f + v * 127.0f + 0.5f), 0, 255))];
            else
                e = v >= 0 ? scalePixel(hi, coverageScale(uint32_t(v * 255.0f + 0.5f)))
                           : scalePixel(lo, coverageScale(uint32_t(-v * 255.0f + 0.5f)));
            // Inner bevels show inside the outline, outer ones outside it,
            // full ones (on top) everywhere.
            const float a = alpha.at(x, y);
            // This is the clipping that compositeEffect expects for Atop; partly covered edge
            // pixels keep a matching share of the effect.
            const float keep = f.onTop ? 1.0f : (inner ? a : 1.0f - a);
            effect[size_t(y) * size_t(w) + size_t(x)] = scalePixel(e, coverageScale(uint32_t(keep * 255.0f + 0.5f)));
        }
    place = f.onTop ? Place::Over : (inner ? Place::Atop : Place::Behind);
    compositeEffect(s, r, effect, place, f.knockout, false);
    // Tells the caller about the grown area, so that the pixels spread outside the old region are
    // not left out.
    region = r;
}

} // namespace render

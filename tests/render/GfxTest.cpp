// The graphics primitives and the renderer's behaviour beyond single
// images: transforms, colour transforms, strokes' widths, robustness against
// malformed lists, and frames that allocate nothing once warmed up.

#include "ImageCompare.h"
#include "Scenes.h"

#include "gfx/ColorTransform.h"
#include "gfx/Matrix.h"
#include "render/Blend.h"
#include "render/Paint.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts allocations on this thread while armed, to show frames after the
// first allocate nothing.
namespace {
thread_local bool g_countAllocations = false;
thread_local long g_allocations = 0;
} // namespace

void* operator new(std::size_t n)
{
    if (g_countAllocations)
        ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace render::test {
namespace {

using namespace gfx;

TEST(Matrix, InverseAndCompositionRoundTrip)
{
    const Matrix m = Matrix::translate(30, -4) * Matrix::rotate(0.7) * Matrix::scale(2, 0.5);
    const auto inv = m.inverted();
    ASSERT_TRUE(inv);
    const Point p{12.5, -3};
    const Point q = (*inv * m).map(p);
    EXPECT_NEAR(q.x, p.x, 1e-9);
    EXPECT_NEAR(q.y, p.y, 1e-9);
    // Applies the inner matrix first.
    const Point t = (Matrix::translate(10, 0) * Matrix::scale(2, 2)).map({1, 1});
    EXPECT_EQ(t, (Point{12, 2}));
    EXPECT_FALSE(Matrix::scale(0, 3).inverted());
}

TEST(ColorTransform, ComposedEqualsAppliedInTurn)
{
    const ColorTransform inner{0.5f, 1, 2, 0.8f, 10, -20, 5, 0};
    const ColorTransform outer{1.5f, 0.25f, 1, 0.5f, -30, 40, 0, 20};
    const Rgba colors[] = {{200, 100, 50, 255}, {0, 0, 0, 0}, {255, 255, 255, 128}, {17, 230, 90, 40}};
    for (Rgba c : colors) {
        // Values that stay within range in the first step compose exactly.
        const Rgba step = outer.apply(inner.apply(c));
        const Rgba once = (outer * inner).apply(c);
        const bool inRange = c.r * 0.5f + 10 <= 255 && c.b * 2 + 5 <= 255 && c.g - 20 >= 0;
        if (inRange) {
            EXPECT_NEAR(step.r, once.r, 1);
            EXPECT_NEAR(step.g, once.g, 1);
            EXPECT_NEAR(step.b, once.b, 1);
            EXPECT_NEAR(step.a, once.a, 1);
        }
    }
    EXPECT_EQ((ColorTransform{1, 1, 1, 1, 300, -300, 0, 0}.apply({10, 10, 10, 255})), (Rgba{255, 0, 10, 255}));
}

// Sum of coverage down one column of the rendered image, in pixels.
double columnInk(const Bitmap& b, int x)
{
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        sum += (255 - pixelR(b.pixel(x, y))) / 255.0;
    return sum;
}

TEST(Strokes, WidthFollowsScaleExceptHairlinesAndNoScale)
{
    struct Case {
        const char* what;
        double width;
        bool hairline;
        bool noScale;
        double scale;
        double expectPixels;
    };
    const Case cases[] = {
        {"scaled line", 2, false, false, 4, 8},
        {"hairline", 2, true, false, 4, 1},
        {"hairline unscaled", 0, true, false, 1, 1},
        {"no-scale line", 3, false, true, 4, 3},
        {"thinner than a pixel", 0.1, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        LineStyle ls;
        ls.width = c.width;
        ls.hairline = c.hairline;
        ls.noHScale = ls.noVScale = c.noScale;
        ls.color = Rgba(0, 0, 0);
        ls.startCap = ls.endCap = LineCap::None;
        Path p;
        p.moveTo(0, 32.3 / c.scale);
        p.lineTo(64 / c.scale, 32.3 / c.scale);
        auto s = std::make_shared<Shape>();
        s->addStroke(p, ls);
        DisplayList l;
        l.stageScale = 1;
        l.drawShape(s, Matrix::scale(c.scale, c.scale));
        Bitmap out(64, 64);
        Renderer r;
        r.render(l, out.view());
        EXPECT_NEAR(columnInk(out, 30), c.expectPixels, 0.05) << c.what;
    }
}

TEST(Strokes, PixelHintingPutsLinesOnThePixelGrid)
{
    // A 1-pixel line along y = 20.0 straddles two rows at half intensity;
    // hinted, it fills one row fully. A 2-pixel line at y = 20.4 moves to
    // the pixel edge at 20 and fills rows 19 and 20.
    struct Case {
        double width, y;
        bool hinted;
        int fullRows;
    };
    for (const Case& c : {Case{1, 20.0, false, 0}, Case{1, 20.0, true, 1}, Case{2, 20.4, true, 2}}) {
        LineStyle ls;
        ls.width = c.width;
        ls.pixelHinting = c.hinted;
        ls.color = Rgba(0, 0, 0);
        ls.startCap = ls.endCap = LineCap::None;
        Path p;
        p.moveTo(2, c.y);
        p.lineTo(60, c.y);
        auto s = std::make_shared<Shape>();
        s->addStroke(p, ls);
        DisplayList l;
        l.drawShape(s, Matrix::identity());
        Bitmap out(64, 40);
        Renderer r;
        r.render(l, out.view());
        int full = 0;
        for (int y = 0; y < out.height(); ++y)
            full += out.pixel(30, y) == Rgba(0, 0, 0).premultiplied();
        EXPECT_EQ(full, c.fullRows) << c.width << " at " << c.y << (c.hinted ? " hinted" : "");
        EXPECT_NEAR(columnInk(out, 30), c.width, 0.05);
    }
}

TEST(BlendModes, OpaquePixelsFollowTheModeFormulas)
{
    // Opaque source and destination: each mode reduces to its formula on
    // 0..1 channels, worked out here in double precision.
    const Rgba src(200, 100, 30), dst(90, 180, 240);
    struct Case {
        BlendMode mode;
        double (*f)(double s, double d);
    };
    const Case cases[] = {
        {BlendMode::Normal, [](double s, double) { return s; }},
        {BlendMode::Multiply, [](double s, double d) { return s * d; }},
        {BlendMode::Screen, [](double s, double d) { return s + d - s * d; }},
        {BlendMode::Lighten, [](double s, double d) { return std::max(s, d); }},
        {BlendMode::Darken, [](double s, double d) { return std::min(s, d); }},
        {BlendMode::Difference, [](double s, double d) { return std::fabs(s - d); }},
        {BlendMode::Add, [](double s, double d) { return std::min(1.0, s + d); }},
        {BlendMode::Subtract, [](double s, double d) { return std::max(0.0, d - s); }},
        {BlendMode::Invert, [](double, double d) { return 1 - d; }},
        {BlendMode::Overlay, [](double s, double d) { return d <= 0.5 ? 2 * s * d : 1 - 2 * (1 - d) * (1 - s); }},
        {BlendMode::Hardlight, [](double s, double d) { return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - d) * (1 - s); }},
    };
    for (const Case& c : cases) {
        uint32_t out = dst.premultiplied();
        const uint32_t in = src.premultiplied();
        blendSpan(c.mode, &out, &in, 1, 256);
        const uint8_t s3[3] = {src.r, src.g, src.b}, d3[3] = {dst.r, dst.g, dst.b};
        for (int ch = 0; ch < 3; ++ch) {
            const double want = c.f(s3[ch] / 255.0, d3[ch] / 255.0) * 255.0;
            EXPECT_NEAR(double((out >> (8 * ch)) & 0xff), want, 1.5) << "mode " << int(c.mode) << " channel " << ch;
        }
        EXPECT_EQ(pixelA(out), 255u) << int(c.mode);
    }
    // Alpha and erase act on the destination's alpha: half-transparent source.
    const uint32_t half = Rgba(0, 0, 0, 128).premultiplied();
    uint32_t a = dst.premultiplied(), e = dst.premultiplied();
    blendSpan(BlendMode::Alpha, &a, &half, 1, 256);
    blendSpan(BlendMode::Erase, &e, &half, 1, 256);
    EXPECT_NEAR(double(pixelA(a)), 128, 1);
    EXPECT_NEAR(double(pixelA(e)), 127, 1);
}

TEST(BlendModes, SpanCompositingMatchesThePixelFormulaAtEveryLength)
{
    // The span routines work in groups of pixels with special handling of
    // short and ragged runs; each pixel must still come out as the one-pixel
    // formula gives it, and pixels past the run must stay untouched.
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto pixel = [&] {
        const uint32_t a = next() % 4 == 0 ? 255 : next() % 256;
        auto ch = [&] { return a ? next() % (a + 1) : 0; };
        return packPixel(ch(), ch(), ch(), a);
    };
    for (int n = 0; n <= 70; ++n) {
        std::vector<uint32_t> dst(size_t(n) + 8), src(size_t(n) + 8);
        std::vector<uint8_t> cov(size_t(n) + 8);
        for (size_t i = 0; i < dst.size(); ++i) {
            dst[i] = pixel();
            src[i] = pixel();
            cov[i] = uint8_t(next() % 3 == 0 ? 255 : next());
        }
        const uint32_t color = pixel();
        std::vector<uint32_t> solid = dst, solidFull = dst, span = dst, full = dst;
        compositeSolid(solid.data() + 4, color, cov.data() + 4, n);
        compositeSolidFull(solidFull.data() + 4, color, n);
        compositeSpan(span.data() + 4, src.data() + 4, cov.data() + 4, n);
        compositeSpan(full.data() + 4, src.data() + 4, nullptr, n);
        for (int i = 0; i < n + 8; ++i) {
            const bool in = i >= 4 && i < n + 4;
            const uint32_t d = dst[size_t(i)], k = coverageScale(cov[size_t(i)]);
            EXPECT_EQ(solid[size_t(i)], in ? over(scalePixel(color, k), d) : d) << "solid, length " << n << " at " << i;
            EXPECT_EQ(solidFull[size_t(i)], in ? over(color, d) : d) << "full solid, length " << n << " at " << i;
            EXPECT_EQ(span[size_t(i)], in ? over(scalePixel(src[size_t(i)], k), d) : d) << "span, length " << n << " at " << i;
            EXPECT_EQ(full[size_t(i)], in ? over(src[size_t(i)], d) : d) << "full span, length " << n << " at " << i;
        }
    }
}

TEST(BlendModes, AnOpaqueDestinationStaysOpaqueUnderEverySourceAlpha)
{
    // A translucent shape or bitmap over the opaque stage must leave the
    // stage opaque, whatever path composites it (single pixels, short runs,
    // long runs, solid colours).
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t src = packPixel(a / 2, a / 3, a, a);
        std::vector<uint32_t> solid(40, packPixel(10, 200, 90, 255)), span = solid;
        std::vector<uint32_t> srcs(40, src);
        std::vector<uint8_t> cov(40, 255);
        for (size_t i = 0; i < cov.size(); i += 3)
            cov[i] = uint8_t(i * 6);
        compositeSolid(solid.data(), src, cov.data(), 40);
        compositeSpan(span.data(), srcs.data(), cov.data(), 40);
        for (size_t i = 0; i < 40; ++i) {
            EXPECT_EQ(pixelA(solid[i]), 255u) << "solid, alpha " << a << " at " << i;
            EXPECT_EQ(pixelA(span[i]), 255u) << "span, alpha " << a << " at " << i;
        }
        EXPECT_EQ(pixelA(over(src, packPixel(1, 2, 3, 255))), 255u) << a;
    }
}

TEST(Paint, LongRunsMatchTheReferenceShading)
{
    // Fast shading steps along a run in fixed point or single precision,
    // eight pixels at a time where the machine allows; the reference works
    // every pixel out on its own in double precision. Runs of every length
    // from every start, over a rotated bitmap (wrapped and clamped, so runs
    // cross its edges) and over gradients, must agree to a step or two.
    auto bm = std::make_shared<Bitmap>(13, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            bm->setPixel(x, y, Rgba(uint8_t(x * 19), uint8_t(y * 28), uint8_t((x * y * 7) & 0xff), uint8_t(128 + x * 9)).premultiplied());
    std::vector<FillStyle> styles;
    for (bool repeat : {false, true}) {
        FillStyle f;
        f.kind = FillKind::Bitmap;
        f.bitmap = bm;
        f.bitmapRepeat = repeat;
        f.bitmapSmooth = true;
        f.bitmapMatrix = Matrix::translate(20, 6) * Matrix::rotate(0.4) * Matrix::scale(2.5, 1.7);
        styles.push_back(f);
    }
    for (FillKind kind : {FillKind::LinearGradient, FillKind::RadialGradient}) {
        FillStyle f;
        f.kind = kind;
        f.gradient.matrix = Matrix::translate(30, 20) * Matrix::rotate(0.3) * Matrix::scale(0.003, 0.0025);
        f.gradient.stops = {{0, Rgba(255, 0, 0)}, {100, Rgba(0, 255, 0, 128)}, {255, Rgba(0, 0, 255)}};
        styles.push_back(f);
    }
    for (const FillStyle& f : styles) {
        Paint fast, ref;
        ASSERT_TRUE(fast.prepare(f, Matrix::identity(), {}, Quality::High, false));
        ASSERT_TRUE(ref.prepare(f, Matrix::identity(), {}, Quality::High, true));
        std::vector<uint32_t> a(80), b(80);
        int worst = 0;
        for (int y = 0; y < 40; y += 3)
            for (int x0 = -5; x0 < 10; ++x0) {
                const int n = 20 + ((x0 + 5) * 7 + y) % 60;
                fast.shade(x0, y, n, a.data());
                ref.shade(x0, y, n, b.data());
                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < 4; ++ch)
                        worst = std::max(worst, std::abs(int((a[i] >> (8 * ch)) & 0xff) - int((b[i] >> (8 * ch)) & 0xff)));
            }
        // Bitmaps: weights in 1/256 steps; gradients: one table entry.
        EXPECT_LE(worst, f.kind == FillKind::Bitmap ? 3 : 4) << int(f.kind);
    }
}

TEST(Renderer, GradientTablesFollowTheirShapeAndColourTransform)
{
    // The renderer keeps gradient tables between frames, keyed by the fill
    // style's address. A shape that dies and a new one that (very likely)
    // reuses its memory, and one shape under two colour transforms, must
    // each show their own colours.
    auto gradientShape = [](Rgba c) {
        auto s = std::make_shared<Shape>();
        FillStyle f;
        f.kind = FillKind::LinearGradient;
        f.gradient.matrix = Matrix::translate(8, 8) * Matrix::scale(1.0 / 16384, 1.0 / 16384);
        f.gradient.stops = {{0, c}, {255, c}};
        Path p;
        p.addRect(0, 0, 16, 16);
        s->addFill(p, f);
        return s;
    };
    Renderer r;
    Bitmap out(16, 16);
    const Rgba colors[] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255)};
    for (Rgba c : colors) {
        DisplayList l;
        l.drawShape(gradientShape(c), Matrix::identity()); // dies with the list
        r.render(l, out.view());
        EXPECT_EQ(out.pixel(8, 8), c.premultiplied());
    }
    const ShapeRef kept = gradientShape(Rgba(200, 200, 200));
    for (float m : {1.0f, 0.5f, 1.0f}) {
        DisplayList l;
        l.drawShape(kept, Matrix::identity(), ColorTransform{m, m, m, 1, 0, 0, 0, 0});
        r.render(l, out.view());
        EXPECT_EQ(out.pixel(8, 8), Rgba(uint8_t(200 * m), uint8_t(200 * m), uint8_t(200 * m)).premultiplied()) << m;
    }
}

TEST(Renderer, OpaqueBitmapsMatchTheReferenceWithAndWithoutColourTransforms)
{
    // Bitmap fills of a bitmap with no transparent texel are copied where
    // wholly covered; under a colour transform, or with one transparent
    // texel, they are blended. Each case over a backdrop, fast path against
    // the reference (a clear texel copied would leave a 5 x 5 hole), and the
    // same bitmaps under one renderer in turn (opacity is remembered per
    // bitmap).
    auto bitmap = [](bool oneClear) {
        auto b = std::make_shared<Bitmap>(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                b->setPixel(x, y, Rgba(uint8_t(x * 30), uint8_t(y * 30), 90).premultiplied());
        if (oneClear)
            b->setPixel(3, 3, 0);
        return BitmapRef(b);
    };
    const BitmapRef opaque = bitmap(false), clear = bitmap(true);
    struct Case { const char* what; BitmapRef bitmap; ColorTransform cx; bool smooth; };
    const Case cases[] = {
        {"opaque", opaque, {}, true},
        {"opaque, nearest", opaque, {}, false},
        {"opaque, half alpha", opaque, ColorTransform::alpha(0.5f), true},
        {"one clear texel", clear, {}, false},
        {"opaque again", opaque, {}, false},
    };
    Renderer fast, reference(Renderer::Mode::Reference);
    for (const Case& c : cases) {
        DisplayList l;
        Path back;
        back.addRect(0, 0, 48, 48);
        auto backdrop = std::make_shared<Shape>();
        backdrop->addFill(back, FillStyle::solid(Rgba(0, 200, 0)));
        l.drawShape(backdrop, Matrix::identity());
        auto s = std::make_shared<Shape>();
        FillStyle f;
        f.kind = FillKind::Bitmap;
        f.bitmap = c.bitmap;
        f.bitmapSmooth = c.smooth;
        f.bitmapMatrix = Matrix::scale(5, 5);
        Path p;
        p.addEllipse(24, 24, 20, 16);
        s->addFill(p, f);
        l.drawShape(s, Matrix::translate(1, 2) * Matrix::rotate(0.3), c.cx);
        Bitmap a(48, 48), b(48, 48);
        fast.render(l, a.view());
        reference.render(l, b.view());
        const Difference d = compare(a, b, 6);
        EXPECT_LE(d.pixelsOver, 12) << c.what;
        EXPECT_LE(d.maxChannel, 64) << c.what;
    }
}

TEST(Renderer, MalformedListsDrawWhatTheyCan)
{
    Path sq;
    sq.addRect(0, 0, 8, 8);
    const ShapeRef red = solidShape(sq, Rgba(255, 0, 0));
    std::vector<DisplayList> lists(5);
    lists[0].endMask();
    lists[0].endLayer();
    lists[0].beginMasked();
    lists[0].drawShape(red, Matrix::identity());
    lists[1].beginLayer(BlendMode::Multiply);
    lists[1].beginMask();
    lists[1].drawShape(red, Matrix::identity()); // never closed
    for (int i = 0; i < 200; ++i)              // deeper than any surface stack
        lists[2].beginLayer(BlendMode::Layer);
    lists[2].drawShape(red, Matrix::identity());
    lists[3].drawShape(nullptr, Matrix::identity());
    lists[3].drawBitmap(nullptr, Matrix::identity());
    lists[3].drawShape(red, Matrix::scale(0, 0));
    lists[3].drawShape(red, Matrix{NAN, 0, 0, 1, 0, 0});
    lists[3].drawShape(red, Matrix::scale(1e300, 1e300));
    lists[4].beginMask();
    lists[4].drawShape(red, Matrix::identity());
    lists[4].beginMasked();
    lists[4].endLayer(); // closes the mask pair it finds open
    lists[4].drawShape(red, Matrix::identity());
    Bitmap out(16, 16);
    Renderer r;
    for (const DisplayList& l : lists)
        r.render(l, out.view());
    // The stray commands of the first list are skipped and its shape drawn.
    r.render(lists[0], out.view());
    EXPECT_EQ(out.pixel(2, 2), Rgba(255, 0, 0).premultiplied());
    r.render(lists[2], out.view());
    EXPECT_EQ(out.pixel(2, 2), Rgba(255, 0, 0).premultiplied());
}

TEST(Renderer, FramesAfterTheFirstAllocateNothing)
{
    // A scene with gradients, bitmaps, strokes, masks, layers and filters.
    for (const char* name : {"mask", "filter_drop_shadow", "filter_convolution", "caps_joins", "blend_alpha",
                             "color_transform", "scale9", "radial_reflect", "bitmap_clipped_smooth"}) {
        const Scene* scene = nullptr;
        for (const Scene& s : scenes())
            if (s.name == name)
                scene = &s;
        ASSERT_TRUE(scene) << name;
        const DisplayList list = scene->build();
        Bitmap out(scene->width, scene->height);
        Renderer r;
        r.render(list, out.view());
        g_allocations = 0;
        g_countAllocations = true;
        r.render(list, out.view());
        r.render(list, out.view());
        g_countAllocations = false;
        EXPECT_EQ(g_allocations, 0) << name;
    }
}

} // namespace
} // namespace render::test

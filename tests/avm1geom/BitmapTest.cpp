// BitmapData on the machine: size limits per version, the precision of the
// premultiplied store, Flash's error codes, and operations on large areas.

#include "Fixture.h"

using namespace geomtest;

namespace {

double px32(Machine& m, const Value& bmp, int x, int y)
{
    return m.vm.toNumber(m.call(bmp, "getPixel32", {x, y}));
}

} // namespace

TEST(Bitmap, SizeLimitsDependOnTheMovieVersion)
{
    struct { int version, w, h; bool ok; } cases[] = {
        {8, 2880, 2880, true}, {8, 2881, 1, false}, {9, 1, 2881, false}, {10, 8191, 1, true},
        {10, 8192, 1, false},  {10, 4095, 4096, true}, {10, 4096, 4096, false}, {8, 0, 5, false}, {8, -3, 5, false},
    };
    for (auto& c : cases) {
        Machine m(c.version);
        Value b = m.make("display", "BitmapData", {c.w, c.h});
        // A refused size makes new yield undefined.
        if (c.ok)
            EXPECT_EQ(m.vm.toNumber(m.get(b, "width")), c.w) << c.version << " " << c.w << "x" << c.h;
        else
            EXPECT_TRUE(b.isUndefined()) << c.version << " " << c.w << "x" << c.h;
    }
}

TEST(Bitmap, PixelsKeepThePremultipliedPrecision)
{
    Machine m;
    Value t = m.make("display", "BitmapData", {2, 2, true, 0});
    m.call(t, "setPixel32", {0, 0, double(0x80FFFFFF)});
    m.call(t, "setPixel", {0, 0, 0xBBBBBB});
    EXPECT_EQ(px32(m, t, 0, 0), double(int32_t(0x80BBBBBBu)));
    m.call(t, "setPixel32", {0, 0, 0x00FFFFFF});
    EXPECT_EQ(px32(m, t, 0, 0), 0);
    // Opaque bitmaps ignore the alpha they are given.
    Value o = m.make("display", "BitmapData", {2, 2, false});
    m.call(o, "setPixel32", {1, 1, 0x00FFFFFF});
    EXPECT_EQ(px32(m, o, 1, 1), -1);
    EXPECT_EQ(px32(m, o, 5, 5), 0);
    // A transform of one half rounds the way Flash's store does.
    Value w = m.make("display", "BitmapData", {1, 1, true, double(0xFFFFFFFFu)});
    m.call(w, "colorTransform", {m.get(w, "rectangle"), m.make("geom", "ColorTransform", {0.5, 0.5, 0.5, 0.5})});
    EXPECT_EQ(px32(m, w, 0, 0), double(0x7F7E7E7E));
}

TEST(Bitmap, DisposedBitmapsAndBadArgumentsGiveFlashCodes)
{
    Machine m;
    Value a = m.make("display", "BitmapData", {3, 3});
    Value b = m.make("display", "BitmapData", {3, 3});
    EXPECT_EQ(m.vm.toNumber(m.call(a, "compare", {b})), 0);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "compare", {m.make("display", "BitmapData", {4, 3})})), -3);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "compare", {m.make("display", "BitmapData", {3, 4})})), -4);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "getPixel", {})), -1);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "hitTest", {Value(), 0, b})), -2);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "hitTest", {m.make("geom", "Point", {0, 0}), 0, m.object({})})), -3);
    EXPECT_EQ(m.vm.toNumber(m.call(a, "hitTest", {m.make("geom", "Point", {0, 0}), 0, b, Value::null()})), -4);
    m.call(b, "dispose");
    EXPECT_EQ(m.vm.toNumber(m.call(a, "compare", {b})), -2);
    EXPECT_EQ(m.vm.toNumber(m.call(b, "compare", {a})), -1);
    EXPECT_EQ(m.vm.toNumber(m.get(b, "width")), -1);
    EXPECT_EQ(m.vm.toNumber(m.call(b, "getPixel32", {0, 0})), -1);
    // Differences: full colour difference when RGB differs, alpha difference otherwise.
    Value c = m.make("display", "BitmapData", {2, 1, true, double(0xFFFFFFFFu)});
    Value d = m.make("display", "BitmapData", {2, 1, true, double(0xFFFFFFFFu)});
    m.call(c, "setPixel32", {0, 0, double(0xFF333333u)});
    m.call(d, "setPixel32", {1, 0, double(0xFEFFFFFFu)});
    Value diff = m.call(c, "compare", {d});
    EXPECT_EQ(px32(m, diff, 0, 0), double(int32_t(0xFF343434u)));
    EXPECT_EQ(px32(m, diff, 1, 0), double(0x01FFFFFF));
}

TEST(Bitmap, LargeAreasAndSelfCopies)
{
    Machine m;
    // A flood fill over the largest SWF 8 bitmap works from an explicit list, not recursion.
    Value big = m.make("display", "BitmapData", {2880, 2880, false, 0});
    m.call(big, "floodFill", {1000, 1000, 0xFF0000});
    EXPECT_EQ(px32(m, big, 2879, 0), double(int32_t(0xFFFF0000u)));
    // Copying a bitmap onto itself with overlap reads the source before writing.
    Value row = m.make("display", "BitmapData", {4, 1, false, 0});
    for (int x = 0; x < 4; ++x)
        m.call(row, "setPixel", {x, 0, x + 1});
    m.call(row, "copyPixels", {row, m.make("geom", "Rectangle", {0, 0, 3, 1}), m.make("geom", "Point", {1, 0})});
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(m.vm.toNumber(m.call(row, "getPixel", {x, 0})), x == 0 ? 1 : x) << x;
    // Threshold counts the pixels it replaced.
    Value t = m.make("display", "BitmapData", {2, 2, true, double(0xFF000000u)});
    Value n = m.call(t, "threshold", {t, m.get(t, "rectangle"), m.make("geom", "Point"), "==", double(0xFF000000u),
                                      double(0xFFFF0000u), double(0xFF000000u)});
    EXPECT_EQ(m.vm.toNumber(n), 4);
    EXPECT_EQ(px32(m, t, 1, 1), double(int32_t(0xFFFF0000u)));
}

TEST(Bitmap, NoiseFollowsFlashsGenerator)
{
    // Seeds 0 and 1 give the same pixels, -1 the same as 2 (seeds below 1 count as 1 - seed).
    Machine m;
    auto first = [&](int seed) {
        Value b = m.make("display", "BitmapData", {3, 3, false});
        m.call(b, "noise", {seed, 0, 255, 1, true});
        return px32(m, b, 0, 0);
    };
    EXPECT_EQ(first(1), double(int32_t(0xFFA7A7A7u)));
    EXPECT_EQ(first(0), first(1));
    EXPECT_EQ(first(-1), first(2));
    Value lowHigh = m.make("display", "BitmapData", {2, 2, false});
    m.call(lowHigh, "noise", {1, 10, 2});
    EXPECT_EQ(px32(m, lowHigh, 1, 1), double(int32_t(0xFF0A0A0Au)));
}

TEST(Bitmap, PixelDissolveChainsThroughTheReturnedSeed)
{
    Machine m;
    Value b = m.make("display", "BitmapData", {10, 10, false, 0});
    auto painted = [&] {
        int n = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                n += m.vm.toNumber(m.call(b, "getPixel", {x, y})) != 0;
        return n;
    };
    Value rect = m.get(b, "rectangle"), at = m.make("geom", "Point");
    Value seed = 0;
    seed = m.call(b, "pixelDissolve", {b, rect, at, seed, 0, 0xFF0000});
    EXPECT_EQ(painted(), 1); // an explicit 0 still paints the seed's pixel
    for (int round = 0; round < 5; ++round)
        seed = m.call(b, "pixelDissolve", {b, rect, at, seed, 3, 0xFF0000});
    EXPECT_EQ(painted(), 16);
    for (int round = 0; round < 40; ++round)
        seed = m.call(b, "pixelDissolve", {b, rect, at, seed, 3, 0xFF0000});
    EXPECT_EQ(painted(), 100);
    EXPECT_EQ(m.vm.toNumber(m.call(b, "pixelDissolve", {b, Value::null(), at, 0, 1})), -4);
    EXPECT_EQ(m.vm.toNumber(m.call(b, "pixelDissolve", {Value(), rect, at, 0, 1})), -1);
}

// perlinNoise fills the bitmap with smooth noise of the seed: the same seed
// gives the same pixels, another seed others; neighbours differ little (it
// is smooth at a period of 16 pixels) while the whole spans a range; the
// alpha channel is written only when asked for.
TEST(Bitmap, PerlinNoiseIsSmoothAndFollowsTheSeed)
{
    Machine m;
    auto noise = [&](int seed, int channels) {
        Value b = m.make("display", "BitmapData", {64, 64, true, 0});
        m.call(b, "perlinNoise", {16, 16, 3, seed, false, true, channels, false});
        return b;
    };
    Value a = noise(7, 7), again = noise(7, 7), other = noise(8, 7);
    int same = 0, differ = 0, lo = 255, hi = 0, maxStep = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t p = uint32_t(int32_t(px32(m, a, x, y)));
            same += p == uint32_t(int32_t(px32(m, again, x, y)));
            differ += p != uint32_t(int32_t(px32(m, other, x, y)));
            int red = int((p >> 16) & 0xFF);
            lo = std::min(lo, red);
            hi = std::max(hi, red);
            if (x > 0)
                maxStep = std::max(maxStep, std::abs(red - int((uint32_t(int32_t(px32(m, a, x - 1, y))) >> 16) & 0xFF)));
            EXPECT_EQ(p >> 24, 0xFFu);
        }
    EXPECT_EQ(same, 64 * 64);
    EXPECT_GT(differ, 64 * 64 / 2);
    EXPECT_GT(hi - lo, 60);
    EXPECT_LT(maxStep, 40);
    Value withAlpha = noise(7, 15);
    EXPECT_NE(uint32_t(int32_t(px32(m, withAlpha, 5, 5))) >> 24, 0xFFu);
    EXPECT_EQ(m.vm.toNumber(m.call(withAlpha, "perlinNoise", {16, 16})), -1);
}

// copyPixels with a transparent alpha bitmap copies only where the alpha
// bitmap lies, the source's alpha scaled by it; without mergeAlpha the copy
// replaces a transparent destination's pixel, with it the copy is drawn
// over.
TEST(Bitmap, CopyPixelsThroughAnAlphaBitmap)
{
    for (bool merge : {false, true}) {
        Machine m;
        Value dst = m.make("display", "BitmapData", {4, 1, true, double(0xFFFF0000u)});
        Value src = m.make("display", "BitmapData", {4, 1, true, double(0xFF0000FFu)});
        Value mask = m.make("display", "BitmapData", {2, 1, true, double(0x80000000u)});
        m.call(dst, "copyPixels", {src, m.get(src, "rectangle"), m.make("geom", "Point", {0, 0}), mask,
                                   m.make("geom", "Point", {0, 0}), merge});
        uint32_t inside = uint32_t(int32_t(px32(m, dst, 1, 0)));
        EXPECT_EQ(uint32_t(int32_t(px32(m, dst, 3, 0))), 0xFFFF0000u) << merge; // past the alpha bitmap: untouched
        if (merge) {
            EXPECT_EQ(inside >> 24, 0xFFu);
            EXPECT_NEAR(double((inside >> 16) & 0xFF), 127, 2);
            EXPECT_NEAR(double(inside & 0xFF), 128, 2);
        } else {
            EXPECT_EQ(inside, 0x800000FFu);
        }
    }
    // An opaque alpha bitmap is no mask: the whole source is copied.
    Machine m;
    Value dst = m.make("display", "BitmapData", {4, 1, true, double(0xFFFF0000u)});
    Value src = m.make("display", "BitmapData", {4, 1, true, double(0x800000FFu)});
    Value mask = m.make("display", "BitmapData", {2, 1, false, 0});
    m.call(dst, "copyPixels", {src, m.get(src, "rectangle"), m.make("geom", "Point", {0, 0}), mask, m.make("geom", "Point", {0, 0})});
    EXPECT_EQ(uint32_t(int32_t(px32(m, dst, 3, 0))), 0x800000FFu);
    // An opaque destination has no alpha to take: the copy is drawn over it.
    Value opaque = m.make("display", "BitmapData", {1, 1, false, 0});
    m.call(opaque, "copyPixels", {src, m.get(opaque, "rectangle"), m.make("geom", "Point", {0, 0})});
    EXPECT_EQ(uint32_t(int32_t(px32(m, opaque, 0, 0))), 0xFF000080u);
}

// fillRect takes a negative width or height as reaching back from x or y.
TEST(Bitmap, FillRectWithNegativeSizesReachesBack)
{
    Machine m;
    Value b = m.make("display", "BitmapData", {10, 10, false, 0});
    m.call(b, "fillRect", {m.object({{"x", 15}, {"y", 15}, {"width", -8}, {"height", -8}}), 0xFF0000});
    EXPECT_EQ(px32(m, b, 7, 7), double(int32_t(0xFFFF0000u)));
    EXPECT_EQ(px32(m, b, 9, 9), double(int32_t(0xFFFF0000u)));
    EXPECT_EQ(px32(m, b, 6, 7), double(int32_t(0xFF000000u)));
}

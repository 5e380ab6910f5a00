// The flash.filters classes as data: defaults, Flash's coercions per field,
// the shared length of gradient arrays, and clone.

#include "Fixture.h"

#include <cmath>

using namespace geomtest;

namespace {

// Checks how filter objects store what scripts assign to them, mostly by setting a property and
// comparing its text when read back through field. Each test builds its own Machine, but within a
// test the assignments pile up on the same objects, so the order of steps matters, above all for
// the gradient arrays. The last test goes further and runs a colour matrix over bitmap pixels.
std::string field(Machine& m, const Value& f, const char* name)
{
    return m.str(m.get(f, name));
}

} // namespace

TEST(Filters, CoercionsPerField)
{
    Machine m;
    Value f = m.make("filters", "BevelFilter");
    // The default reads back slightly below 45, so the expected text carries the stored value's
    // rounding.
    EXPECT_EQ(field(m, f, "angle"), "44.9999999772279");
    EXPECT_EQ(field(m, f, "type"), "inner");
    // The rows run in order on one filter. Alpha 0.5 comes back as 127/255, and the negative
    // colour keeps its low 24 bits: -305419896 is 0xEDCBA988, leaving 0xCBA988 or 13347208. An
    // unknown type becomes full, not the default inner.
    struct { const char* name; Value in; const char* out; } cases[] = {
        {"angle", 366, "6"},
        {"angle", -1, "-1"},
        {"highlightAlpha", 0.5, "0.498039215686275"},
        {"highlightAlpha", 1.5, "1"},
        {"highlightColor", -305419896, "13347208"},
        {"quality", 2.5, "2"},
        {"quality", 100, "15"},
        {"strength", 256, "255"},
        {"blurX", 100.5, "100.5"},
        {"blurX", -3, "0"},
        {"type", "outer", "outer"},
        {"type", "sideways", "full"},
        {"knockout", 1, "true"},
    };
    for (auto& c : cases) {
        m.set(f, c.name, c.in);
        EXPECT_EQ(field(m, f, c.name), c.out) << c.name << " = " << m.str(c.in);
    }
    Value d = m.make("filters", "DisplacementMapFilter");
    m.set(d, "mode", "nonsense");
    EXPECT_EQ(field(m, d, "mode"), "wrap");
    // Coordinates become 32-bit integers: 12.5 is cut to 12 and NaN turns into the smallest int32.
    m.set(d, "mapPoint", m.make("geom", "Point", {12.5, NAN}));
    EXPECT_EQ(field(m, d, "mapPoint"), "(x=12, y=-2147483648)");
    // A plain object with an x is not taken as a point, so the result is zero, not x=3.
    m.set(d, "mapPoint", m.object({{"x", 3}}));
    EXPECT_EQ(field(m, d, "mapPoint"), "(x=0, y=0)");
}

TEST(Filters, GradientArraysShareTheColoursLength)
{
    Machine m;
    Value f = m.make("filters", "GradientGlowFilter");
    auto all = [&] { return field(m, f, "colors") + "|" + field(m, f, "alphas") + "|" + field(m, f, "ratios"); };
    // With no colours yet the shared length is zero, so the alpha is dropped.
    m.set(f, "alphas", Value(m.vm.newArray({1})));
    EXPECT_EQ(all(), "||");
    m.set(f, "colors", Value(m.vm.newArray({-305419896, 10})));
    EXPECT_EQ(all(), "13347208,10|0,0|0,0");
    // The third ratio exceeds the two colours and is cut; 500 is limited to 255 and 50.5 loses its
    // fraction.
    m.set(f, "ratios", Value(m.vm.newArray({500, 50.5, 100})));
    EXPECT_EQ(all(), "13347208,10|0,0|255,50");
    m.set(f, "colors", "ASDF"); // anything with a length
    EXPECT_EQ(all(), "0,0,0,0|0,0,0,0|255,50,0,0");
    // Here 0.5 reads back as 128/255, unlike the bevel's 127/255, and missing alphas are filled
    // with 1, not 0.
    m.set(f, "alphas", Value(m.vm.newArray({0.5, 1.5})));
    EXPECT_EQ(all(), "0,0,0,0|0.501960784313725,1,1,1|255,50,0,0");
    // A shorter ratios array shortens all three lists, whereas the shorter alphas array above was
    // padded.
    m.set(f, "ratios", Value(m.vm.newArray({50})));
    EXPECT_EQ(all(), "0|0.501960784313725|50");
    std::vector<Value> many;
    for (int i = 1; i <= 17; ++i)
        many.push_back(i);
    m.set(f, "colors", Value(m.vm.newArray(many)));
    EXPECT_EQ(m.vm.toNumber(m.get(m.get(f, "colors"), "length")), 16);
    // The second 50 is left from the earlier 255,50,0,0: shrinking to one entry hid it, and
    // growing to 16 shows it again.
    EXPECT_EQ(field(m, f, "ratios"), "50,50,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST(Filters, MatricesAndClone)
{
    Machine m;
    Value cm = m.make("filters", "ColorMatrixFilter");
    EXPECT_EQ(field(m, cm, "matrix"), "1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0");
    m.set(cm, "matrix", Value(m.vm.newArray({1, 0})));
    EXPECT_EQ(field(m, cm, "matrix"), "1,0,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN,NaN");
    Value conv = m.make("filters", "ConvolutionFilter", {2, 2, Value(m.vm.newArray({1, 2, 3, 4, 5}))});
    EXPECT_EQ(field(m, conv, "matrix"), "1,2,3,4,5");
    // The matrix grows to 3 * 2 = 6 entries, padded with 0; the fifth value, beyond the original 2
    // by 2, had been kept.
    m.set(conv, "matrixX", 3);
    EXPECT_EQ(field(m, conv, "matrix"), "1,2,3,4,5,0");
    m.set(conv, "matrixY", 40);
    EXPECT_EQ(field(m, conv, "matrixY"), "15");
    // A clone is a separate object with the same fields.
    Value blur = m.make("filters", "BlurFilter", {9, 9, 2});
    Value copy = m.call(blur, "clone");
    ASSERT_TRUE(copy.isObject());
    EXPECT_NE(copy.asObject(), blur.asObject());
    m.set(blur, "blurX", 1);
    EXPECT_EQ(field(m, copy, "blurX"), "9");
    EXPECT_EQ(field(m, copy, "quality"), "2");
    EXPECT_TRUE(m.call(m.make("filters", "BitmapFilter"), "clone").isUndefined());
}

TEST(Filters, ApplyColorMatrixToABitmap)
{
    Machine m;
    Value src = m.make("display", "BitmapData", {2, 1, true, double(0xFF204060u)});
    Value dst = m.make("display", "BitmapData", {2, 1, true, 0});
    // Swap red and blue, add 16 to green, keep alpha.
    std::vector<Value> mx = {0, 0, 1, 0, 0, 0, 1, 0, 0, 16, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    Value f = m.make("filters", "ColorMatrixFilter", {Value(m.vm.newArray(mx))});
    Value r = m.call(dst, "applyFilter", {src, m.get(src, "rectangle"), m.make("geom", "Point"), f});
    EXPECT_EQ(m.vm.toNumber(r), 0);
    // Red 0x20 and blue 0x60 change places and green becomes 0x40 + 0x10 = 0x50. getPixel32
    // returns a signed number, hence the int32_t cast.
    EXPECT_EQ(m.vm.toNumber(m.call(dst, "getPixel32", {1, 0})), double(int32_t(0xFF605020u)));
    // Without a filter the call is refused.
    EXPECT_EQ(m.vm.toNumber(m.call(dst, "applyFilter", {src, m.get(src, "rectangle"), m.make("geom", "Point")})), -2);
}

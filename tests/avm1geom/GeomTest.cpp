// flash.geom on the machine: raw fields, NaN comparisons giving undefined,
// the matrix algebra and the colour transform's native storage.

#include "Fixture.h"

#include <cmath>

using namespace geomtest;

// Runs the geometry classes through scripted calls and compares mostly their printed text, so
// number formatting is part of what is checked. Methods such as normalize, invert, scale and
// concat change the object they are called on, while others, such as intersection and
// transformPoint, are checked by the value they return. Later expectations in a test therefore
// depend on the earlier calls made on the same object.
TEST(Geom, PointKeepsRawFieldsAndComputesNumerically)
{
    Machine m;
    EXPECT_EQ(m.str(m.make("geom", "Point")), "(x=0, y=0)");
    EXPECT_EQ(m.str(m.make("geom", "Point", {1})), "(x=1, y=undefined)");
    Value p = m.make("geom", "Point", {100, 200});
    m.call(p, "normalize", {10});
    EXPECT_EQ(m.str(p), "(x=4.47213595499958, y=8.94427190999916)");
    // A plain object has no subtract, so distance gives undefined.
    Value plain = m.object({{"x", -100}, {"y", 200}});
    EXPECT_TRUE(m.vm.callMethod(m.cls("geom", "Point"), "distance", std::vector<Value>{plain, p}).isUndefined());
    Value a = m.make("geom", "Point", {-100, -200}), b = m.make("geom", "Point", {100, 200});
    Value mid = m.vm.callMethod(m.cls("geom", "Point"), "interpolate", std::vector<Value>{a, b, 0.5});
    EXPECT_EQ(m.str(mid), "(x=0, y=0)");
    EXPECT_EQ(m.str(m.get(m.make("geom", "Point", {0, -200}), "length")), "200");
}

TEST(Geom, RectangleEdgesAndNaNComparisons)
{
    Machine m;
    Value r = m.make("geom", "Rectangle", {1, 3, 5, 7});
    // The rectangle spans x 1 to 6 and y 3 to 10. Left and top edges count as inside, right and
    // bottom do not, so (6, 10) is out. A NaN coordinate gives undefined instead of false.
    struct { double x, y; const char* result; } cases[] = {
        {1, 3, "true"}, {1, 2, "false"}, {6, 10, "false"}, {5.9, 9.9, "true"}, {4, NAN, "undefined"}, {5, INFINITY, "false"},
    };
    for (auto& c : cases)
        EXPECT_EQ(m.str(m.call(r, "contains", {c.x, c.y})), c.result) << c.x << "," << c.y;
    // Moving the left edge keeps the right edge; storing an object keeps it raw.
    m.set(r, "left", 0);
    EXPECT_EQ(m.str(r), "(x=0, y=3, w=6, h=7)");
    m.set(r, "x", Value(m.vm.newObject()));
    EXPECT_EQ(m.str(m.get(r, "right")), "NaN");
    Value s = m.make("geom", "Rectangle", {1, 3, 5, 7});
    // The spans -1 to 4 and 1 to 6 overlap in x from 1 to 4, and -3 to 4 and 3 to 10 in y from 3
    // to 4, giving width 3 and height 1.
    EXPECT_EQ(m.str(m.call(s, "intersection", {m.make("geom", "Rectangle", {-1, -3, 5, 7})})), "(x=1, y=3, w=3, h=1)");
    // Rectangles that don't meet give all zeros, not a negative size.
    EXPECT_EQ(m.str(m.call(s, "intersection", {m.make("geom", "Rectangle", {30, 50, 1, 1})})), "(x=0, y=0, w=0, h=0)");
    EXPECT_EQ(m.str(m.call(s, "union", {})), "(x=NaN, y=NaN, w=NaN, h=NaN)");
    EXPECT_EQ(m.str(m.call(m.make("geom", "Rectangle", {1, 2, NAN, NAN}), "isEmpty")), "true");
}

TEST(Geom, MatrixAlgebra)
{
    Machine m;
    // The determinant is 2 * 7 - 3 * 5 = -1, so the inverse has whole numbers that print exactly;
    // tx is (5 * 11 - 7 * 9) / -1 = 8.
    Value mx = m.make("geom", "Matrix", {2, 3, 5, 7, 9, 11});
    m.call(mx, "invert");
    EXPECT_EQ(m.str(mx), "(a=-7, b=3, c=5, d=-2, tx=8, ty=-5)");
    Value t = m.make("geom", "Matrix", {2, 3, 5, 7, 11, 13});
    // x is 2 + 5 + 11 = 18 and y is 3 + 7 + 13 = 23; deltaTransformPoint below leaves out the 11
    // and 13.
    EXPECT_EQ(m.str(m.call(t, "transformPoint", {m.make("geom", "Point", {1, 1})})), "(x=18, y=23)");
    EXPECT_EQ(m.str(m.call(t, "deltaTransformPoint", {m.make("geom", "Point", {1, 1})})), "(x=7, y=10)");
    Value s = m.make("geom", "Matrix", {2, 0, 0, 2, 100, 100});
    // Scaling applies after the existing transform, so the translation is multiplied too: 100 * 7
    // = 700.
    m.call(s, "scale", {7, 11});
    EXPECT_EQ(m.str(s), "(a=14, b=0, c=0, d=22, tx=700, ty=1100)");
    Value g = m.make("geom", "Matrix");
    // The scale is the size divided by 1638.4, and the translation is half the size, the centre of
    // the box.
    m.call(g, "createGradientBox", {200, 300});
    EXPECT_EQ(m.str(g), "(a=0.1220703125, b=0, c=0, d=0.18310546875, tx=100, ty=150)");
    Value box = m.make("geom", "Matrix");
    // Omitting the rotation makes a to d NaN here, though createGradientBox above accepts the same
    // omission.
    m.call(box, "createBox", {2, 3});
    EXPECT_EQ(m.str(box), "(a=NaN, b=NaN, c=NaN, d=NaN, tx=0, ty=0)");
}

TEST(Geom, ColorTransformCoercesAndPacksRgb)
{
    Machine m;
    // concat adds the other offset scaled by this multiplier: green is 255 + 0.5 * 100 = 305,
    // which is not limited to 255.
    Value ct = m.make("geom", "ColorTransform", {0.5, 0.5, 0.5, 0.5, 0, 255, 0, 50});
    Value other = m.make("geom", "ColorTransform", {0.5, 0.5, 0.5, 0.5, 70, 100, 130, 160});
    m.call(ct, "concat", {other});
    EXPECT_EQ(m.str(ct), "(redMultiplier=0.25, greenMultiplier=0.25, blueMultiplier=0.25, alphaMultiplier=0.25, "
                         "redOffset=35, greenOffset=305, blueOffset=65, alphaOffset=130)");
    // Setting rgb splits the number into the offsets 30, 70 and 80 and zeroes the red multiplier.
    m.set(ct, "rgb", 0x1E4650);
    EXPECT_EQ(m.str(m.get(ct, "redOffset")), "30");
    EXPECT_EQ(m.str(m.get(ct, "redMultiplier")), "0");
    EXPECT_EQ(m.str(m.get(ct, "rgb")), "1984080");
    m.set(ct, "greenOffset", "abc");
    EXPECT_EQ(m.str(m.get(ct, "greenOffset")), "NaN");
    // concat with something that is not a transform changes nothing.
    m.call(ct, "concat", {m.object({{"redMultiplier", 9}})});
    // Still the 0x50 from the rgb assignment.
    EXPECT_EQ(m.str(m.get(ct, "blueOffset")), "80");
}

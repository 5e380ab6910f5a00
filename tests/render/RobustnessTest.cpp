// Display lists come from movies, which are untrusted: whatever values a
// list holds, the renderer must finish without crashing or hanging. Random
// lists mix sane values with extreme ones (huge, NaN, infinite, negative,
// degenerate) in every field the renderer reads.

#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>

namespace render {
namespace {

using namespace gfx;

// Builds one random display list from a seed. Every choice draws from the same generator, so
// adding, removing or moving a draw changes everything that follows for that seed. Some draws are
// function arguments, whose evaluation order C++ leaves open, so a seed is sure to name the same
// list only within one build.
class RandomList {
public:
    explicit RandomList(uint32_t seed) : m_rng(seed) {}

    DisplayList build()
    {
        DisplayList l;
        l.quality = Quality(m_rng() % 3);
        l.stageScale = number();
        l.background = color();
        const int n = int(m_rng() % 24);
        for (int i = 0; i < n; ++i) {
            // Begin and end commands are picked independently, so a list may close what it never
            // opened, leave masks or layers open, or nest them in any order.
            switch (m_rng() % 9) {
            case 0: case 1: case 2: l.drawShape(shape(), matrix(), cxform()); break;
            case 3: l.drawBitmap(m_rng() % 4 ? bitmap() : nullptr, matrix(), cxform(), m_rng() % 2); break;
            case 4: l.beginMask(); break;
            case 5: l.beginMasked(); break;
            case 6: l.endMask(); break;
            case 7: l.beginLayer(BlendMode(m_rng() % 16), float(number()), filters()); break;
            case 8: l.endLayer(); break;
            }
        }
        return l;
    }

private:
    double number()
    {
        // About one number in six comes from this table; the rest are spread evenly from -40 up to
        // 80.
        static const double extremes[] = {0, -0.0, 1e300, -1e300, 1e9, -1e9, 1e-300,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(), -1};
        if (m_rng() % 6 == 0)
            return extremes[m_rng() % std::size(extremes)];
        return std::uniform_real_distribution<double>(-40, 80)(m_rng);
    }
    Rgba color() { return Rgba(uint8_t(m_rng()), uint8_t(m_rng()), uint8_t(m_rng()), uint8_t(m_rng())); }
    Matrix matrix()
    {
        if (m_rng() % 3 == 0)
            return Matrix::identity();
        // The divisors keep ordinary values moderate: -40 to 80 becomes -4 to 8 for the entries
        // divided by 10 and -1 to 2 for those divided by 40. Extremes still get through, since
        // infinity and NaN survive the division.
        return {number() / 10, number() / 40, number() / 40, number() / 10, number(), number()};
    }
    ColorTransform cxform()
    {
        return {float(number() / 20), float(number() / 20), float(number() / 20), float(number() / 20),
                float(number()), float(number()), float(number()), float(number())};
    }
    Path path()
    {
        Path p;
        const int n = int(m_rng() % 12);
        // Nothing forces a moveTo first, so a path may be empty, begin with a line, curve or
        // close, or close twice in a row.
        for (int i = 0; i < n; ++i) {
            switch (m_rng() % 5) {
            case 0: p.moveTo(number(), number()); break;
            case 1: case 2: p.lineTo(number(), number()); break;
            case 3: p.quadTo(number(), number(), number(), number()); break;
            case 4: p.close(); break;
            }
        }
        return p;
    }
    BitmapRef bitmap()
    {
        // Each side is 0 to 4 pixels, so empty bitmaps occur. Pixels are stored premultiplied,
        // which keeps colour at or below alpha on input, the same rule the test checks on output.
        auto b = std::make_shared<Bitmap>(int(m_rng() % 5), int(m_rng() % 5));
        for (int y = 0; y < b->height(); ++y)
            for (int x = 0; x < b->width(); ++x)
                b->setPixel(x, y, color().premultiplied());
        return b;
    }
    FillStyle fill()
    {
        FillStyle f;
        // The kind is chosen without regard to the other fields, so a fill may have no gradient
        // stops or a null bitmap whatever its kind.
        f.kind = FillKind(m_rng() % 5);
        f.color = color();
        f.gradient.matrix = matrix();
        f.gradient.spread = Spread(m_rng() % 3);
        f.gradient.interpolation = Interpolation(m_rng() % 2);
        f.gradient.focalPoint = number();
        // Any number of stops, in any order.
        const int stops = int(m_rng() % 20);
        for (int i = 0; i < stops; ++i)
            f.gradient.stops.push_back({uint8_t(m_rng()), color()});
        f.bitmap = m_rng() % 4 ? bitmap() : nullptr;
        f.bitmapMatrix = matrix();
        f.bitmapRepeat = m_rng() % 2;
        f.bitmapSmooth = m_rng() % 2;
        return f;
    }
    ShapeRef shape()
    {
        auto s = std::make_shared<Shape>();
        const int n = int(m_rng() % 4);
        for (int i = 0; i < n; ++i) {
            if (m_rng() % 3 == 0) {
                LineStyle ls;
                ls.width = number();
                ls.color = color();
                ls.hairline = m_rng() % 4 == 0;
                ls.startCap = LineCap(m_rng() % 3);
                ls.endCap = LineCap(m_rng() % 3);
                ls.join = LineJoin(m_rng() % 3);
                ls.miterLimit = number();
                ls.noHScale = m_rng() % 2;
                ls.noVScale = m_rng() % 2;
                ls.noClose = m_rng() % 2;
                ls.hasFill = m_rng() % 3 == 0;
                // The fill is set even when hasFill is false, so a stroke can carry a fill that
                // its flag says is absent.
                ls.fill = fill();
                s->addStroke(path(), ls);
            } else {
                s->addFill(path(), fill(), FillRule(m_rng() % 2));
            }
        }
        return s;
    }
    std::vector<Filter> filters()
    {
        std::vector<Filter> v;
        const int n = int(m_rng() % 3);
        for (int i = 0; i < n; ++i) {
            Filter f;
            f.kind = FilterKind(m_rng() % 8);
            f.blurX = number();
            f.blurY = number();
            // Gives -5 to 34, so zero and negative pass counts are included.
            f.passes = int(m_rng() % 40) - 5;
            f.strength = number();
            f.angle = number();
            f.distance = number();
            f.inner = m_rng() % 2;
            f.knockout = m_rng() % 2;
            f.onTop = m_rng() % 2;
            f.hideObject = m_rng() % 2;
            f.matrixX = int(m_rng() % 20) - 2;
            f.matrixY = int(m_rng() % 20) - 2;
            // The length, 0 to 29, is drawn separately from matrixX and matrixY and need not equal
            // their product. For example, 17 by 17 may come with an empty matrix. number() runs
            // once here, so all entries share one value.
            f.matrix.resize(m_rng() % 30, float(number()));
            f.divisor = float(number());
            f.bias = float(number());
            for (float& c : f.colorMatrix)
                c = float(number() / 10);
            for (int k = int(m_rng() % 5); k > 0; --k)
                f.gradient.push_back({uint8_t(m_rng()), color()});
            v.push_back(f);
        }
        return v;
    }

    std::mt19937 m_rng;
};

// Both renderers and the bitmap are reused for all seeds, so state left behind by one list is
// carried into the next. A failure may therefore depend on earlier seeds as well as the one
// reported.
TEST(Robustness, RandomListsWithExtremeValuesRender)
{
    Bitmap out(24, 20);
    Renderer fast;
    Renderer reference(Renderer::Mode::Reference);
    // VELLUMO_ROBUSTNESS_SEEDS=N soaks with more lists (e.g. under the sanitizers).
    const char* env = std::getenv("VELLUMO_ROBUSTNESS_SEEDS");
    // Unset or empty means 400 lists.
    const uint32_t seeds = env && *env ? uint32_t(std::strtoul(env, nullptr, 10)) : 400;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const DisplayList list = RandomList(seed).build();
        fast.render(list, out.view());
        // Premultiplied output stays premultiplied: no channel above alpha.
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const uint32_t p = out.pixel(x, y);
                ASSERT_LE(std::max({pixelR(p), pixelG(p), pixelB(p)}), pixelA(p)) << "seed " << seed;
            }
        // The reference path runs on every eighth list, 50 of the default 400. Its pixels are not
        // checked; it only has to finish. It comes after the loop above because it draws over the
        // same bitmap.
        if (seed % 8 == 0)
            reference.render(list, out.view());
    }
}

} // namespace
} // namespace render

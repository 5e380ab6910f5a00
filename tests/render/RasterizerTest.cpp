// The rasterizer's coverage against areas worked out by hand, for both the
// fast and the reference rasterizer.

#include "render/Rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace render {
namespace {

// Coverage of a w x h grid (0..255) after adding the polygon's edges.
template <typename R>
std::vector<int> coverage(const std::vector<gfx::Point>& poly, int w, int h, gfx::FillRule rule, bool aa)
{
    R r;
    r.reset({0, 0, w, h});
    for (size_t i = 0; i < poly.size(); ++i) {
        const gfx::Point a = poly[i], b = poly[(i + 1) % poly.size()];
        r.addEdge(a.x, a.y, b.x, b.y);
    }
    std::vector<int> out(size_t(w) * size_t(h), 0);
    r.sweep(rule, aa, [&](int y, int x0, int x1, const uint8_t* cov) {
        for (int x = x0; x < x1; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] = cov[x - x0];
    });
    return out;
}

std::vector<gfx::Point> rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Exact covered fraction of pixel (px, py) by an axis-aligned rectangle.
double rectArea(double x0, double y0, double x1, double y1, int px, int py)
{
    const double w = std::max(0.0, std::min(x1, px + 1.0) - std::max(x0, double(px)));
    const double h = std::max(0.0, std::min(y1, py + 1.0) - std::max(y0, double(py)));
    return w * h;
}

struct RectCase {
    double x0, y0, x1, y1;
    bool reversed;
};

class RectCoverage : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectCoverage, EveryPixelGetsItsExactArea)
{
    const RectCase c = GetParam();
    auto poly = rect(c.x0, c.y0, c.x1, c.y1);
    if (c.reversed)
        std::reverse(poly.begin(), poly.end());
    const int w = 10, h = 8;
    const auto fast = coverage<Rasterizer>(poly, w, h, gfx::FillRule::NonZero, true);
    const auto ref = coverage<ReferenceRasterizer>(poly, w, h, gfx::FillRule::NonZero, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double want = rectArea(std::max(c.x0, 0.0), std::max(c.y0, 0.0), std::min(c.x1, double(w)),
                                         std::min(c.y1, double(h)), x, y) * 255;
            EXPECT_NEAR(fast[y * w + x], want, 1.0) << "fast at " << x << "," << y;
            // 16 samples across a pixel place each edge to within 1/32 of it.
            EXPECT_NEAR(ref[y * w + x], want, 8.0) << "reference at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Rasterizer, RectCoverage,
                         ::testing::Values(RectCase{1, 1, 5, 4, false},          // on pixel edges
                                           RectCase{1.25, 2.5, 5.75, 4, false},  // fractional
                                           RectCase{1.25, 2.5, 5.75, 4, true},   // other direction
                                           RectCase{2.3, 1.1, 2.6, 6.9, false},  // thinner than a pixel
                                           RectCase{-3.5, -2.25, 4.5, 3.75, false}, // past the left/top clip
                                           RectCase{6.5, 5.5, 30, 30, false}));   // past the right/bottom clip

TEST(Rasterizer, SlopedEdgesCoverTheirArea)
{
    // A triangle with sloped edges in every direction: the coverage sum is
    // its area, and reference and fast path agree pixel by pixel.
    const std::vector<gfx::Point> tri = {{1.3, 0.7}, {14.6, 5.2}, {4.1, 11.8}};
    const double area = std::fabs((tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) - (tri[2].x - tri[0].x) * (tri[1].y - tri[0].y)) / 2;
    const auto fast = coverage<Rasterizer>(tri, 16, 12, gfx::FillRule::NonZero, true);
    const auto ref = coverage<ReferenceRasterizer>(tri, 16, 12, gfx::FillRule::NonZero, true);
    double sum = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
        sum += fast[i] / 255.0;
        EXPECT_NEAR(fast[i], ref[i], 4) << "pixel " << i;
    }
    EXPECT_NEAR(sum, area, 0.05);
}

TEST(Rasterizer, TallFillsCoverTheirArea)
{
    // Fills of many rows: long sloped edges, a sliver, long vertical sides.
    const int w = 300, h = 220;
    std::vector<gfx::Point> disc;
    for (int i = 0; i < 40; ++i) {
        const double a = 2 * M_PI * i / 40 + 0.1;
        disc.push_back({150.3 + 140.7 * std::cos(a), 110.2 + 104.9 * std::sin(a)});
    }
    const std::vector<gfx::Point> sliver = {{10.2, 0.4}, {290.7, 219.3}, {288.1, 219.6}};
    const std::vector<std::vector<gfx::Point>> shapes = {disc, sliver, rect(3.25, 1.5, 297.75, 218.5)};
    for (size_t k = 0; k < shapes.size(); ++k) {
        const auto& poly = shapes[k];
        double area = 0;
        for (size_t i = 0; i < poly.size(); ++i) {
            const gfx::Point a = poly[i], b = poly[(i + 1) % poly.size()];
            area += (a.x * b.y - b.x * a.y) / 2;
        }
        const auto fast = coverage<Rasterizer>(poly, w, h, gfx::FillRule::NonZero, true);
        const auto ref = coverage<ReferenceRasterizer>(poly, w, h, gfx::FillRule::NonZero, true);
        // The reference places an edge to within 1/32 of a pixel; each
        // partly covered pixel rounds its coverage by up to half a level.
        double sum = 0;
        int off = 0, partial = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            sum += fast[i] / 255.0;
            off += std::abs(fast[i] - ref[i]) > 8;
            partial += fast[i] > 0 && fast[i] < 255;
        }
        EXPECT_EQ(off, 0) << "shape " << k;
        EXPECT_NEAR(sum, std::fabs(area), 0.01 + partial * 0.5 / 255) << "shape " << k;
    }
}

TEST(Rasterizer, FillRulesDifferWhereWindingIsTwo)
{
    // Two copies of one square, same direction: winding 2 inside.
    auto sq = rect(2, 2, 6, 6);
    std::vector<gfx::Point> twice = sq;
    twice.insert(twice.end(), sq.begin(), sq.end());
    for (bool aa : {true, false}) {
        const auto nz = coverage<Rasterizer>(twice, 8, 8, gfx::FillRule::NonZero, aa);
        const auto eo = coverage<Rasterizer>(twice, 8, 8, gfx::FillRule::EvenOdd, aa);
        EXPECT_EQ(nz[3 * 8 + 3], 255) << aa;
        EXPECT_EQ(eo[3 * 8 + 3], 0) << aa;
    }
}

TEST(Rasterizer, WithoutAntialiasingPixelsAreInOrOutByTheirCentre)
{
    const std::vector<gfx::Point> tri = {{0.2, 0.4}, {9.7, 3.1}, {2.2, 7.9}};
    const auto cov = coverage<Rasterizer>(tri, 10, 8, gfx::FillRule::NonZero, false);
    const auto ref = coverage<ReferenceRasterizer>(tri, 10, 8, gfx::FillRule::NonZero, false);
    for (size_t i = 0; i < cov.size(); ++i) {
        EXPECT_TRUE(cov[i] == 0 || cov[i] == 255);
        EXPECT_EQ(cov[i], ref[i]) << "pixel " << i;
    }
}

TEST(Rasterizer, RowsResolveToTheRunningSumOfTheirCells)
{
    // Rows of random edge deposits (clusters of touched cells between
    // untouched stretches, as fills leave them): every pixel's coverage must
    // be that of the plain running sum, wholly covered runs must really be
    // full, gaps must really be empty, and every cell must be cleared.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (bool evenOdd : {false, true}) {
        for (int trial = 0; trial < 400; ++trial) {
            const int w = 1 + int(next() % 90);
            std::vector<int32_t> acc(size_t(w) + 2, 0);
            // Balanced pairs of deposits so the row closes at zero winding.
            for (int e = int(next() % 4); e >= 0; --e) {
                const int a = int(next() % uint32_t(w)), len = int(next() % 6) + 1;
                const int32_t v = int32_t(next() % (2 * kOne)) - kOne / 2;
                const int b = std::min(w + 1, a + len + int(next() % 40));
                for (int k = 0; k < len && a + k <= w + 1; ++k) {
                    acc[size_t(a + k)] += v / len;
                    acc[size_t(b)] -= v / len;
                }
            }
            int start = 0;
            while (start < w && acc[size_t(start)] == 0)
                ++start;
            int last = w + 1;
            while (last > start && acc[size_t(last)] == 0)
                --last;
            const std::vector<int32_t> before = acc;
            std::vector<uint8_t> cover(size_t(w) + 2, 0x5a);
            std::vector<CoverSpan> spans(size_t(maxRowSpans(w + 2)));
            const int end = std::min(last + 1, w);
            const int n = resolveRow(acc.data(), start, end, last + 1, evenOdd, cover.data(), spans.data());
            for (int32_t v : acc)
                ASSERT_EQ(v, 0) << "trial " << trial;
            std::vector<int> got(size_t(w), 0);
            for (int i = 0; i < n; ++i) {
                ASSERT_LT(spans[i].x0, spans[i].x1);
                if (i) {
                    ASSERT_LE(spans[i - 1].x1, spans[i].x0);
                }
                for (int x = spans[i].x0; x < spans[i].x1; ++x)
                    got[size_t(x)] = spans[i].full ? 255 : cover[size_t(x)];
            }
            int32_t sum = 0;
            for (int x = 0; x < w; ++x) {
                if (x >= start && x < end)
                    sum += before[size_t(x)];
                int32_t c = std::abs(x >= start && x < end ? sum : 0);
                if (evenOdd) {
                    c &= 2 * kOne - 1;
                    c = c > kOne ? 2 * kOne - c : c;
                } else {
                    c = std::min(c, kOne);
                }
                ASSERT_EQ(got[size_t(x)], (c * 255 + kOne / 2) >> 16)
                    << "trial " << trial << " pixel " << x << (evenOdd ? " even-odd" : " non-zero");
            }
        }
    }
}

TEST(Rasterizer, PointSampledRowsGiveTheSameRunsWithoutCoverage)
{
    // Cells from pixel-centre sampling change the winding by whole pixels;
    // their rows resolve straight into full runs, which must cover exactly
    // the pixels the general row routine gives coverage (all of it 255).
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (bool evenOdd : {false, true}) {
        for (int trial = 0; trial < 400; ++trial) {
            const int w = 1 + int(next() % 90);
            std::vector<int32_t> acc(size_t(w) + 2, 0);
            for (int e = int(next() % 5); e >= 0; --e) {
                const int a = int(next() % uint32_t(w + 1)), b = int(next() % uint32_t(w + 1));
                const int32_t k = next() % 2 ? kOne : -kOne;
                acc[size_t(a)] += k;
                acc[size_t(b)] -= k;
            }
            int start = 0;
            while (start <= w && acc[size_t(start)] == 0)
                ++start;
            if (start > w)
                continue;
            int last = w;
            while (acc[size_t(last)] == 0)
                --last;
            std::vector<int32_t> copy = acc;
            std::vector<uint8_t> cover(size_t(w) + 2);
            std::vector<CoverSpan> general(size_t(maxRowSpans(w + 2))), centres(general.size());
            const int end = std::min(last + 1, w);
            const int ng = resolveRow(copy.data(), start, end, last + 1, evenOdd, cover.data(), general.data());
            const int nc = evenOdd ? rows::resolveCentresRowFor<true>(acc.data(), start, end, last + 1, centres.data())
                                   : rows::resolveCentresRowFor<false>(acc.data(), start, end, last + 1, centres.data());
            std::vector<int> want(size_t(w), 0), got(size_t(w), 0);
            for (int i = 0; i < ng; ++i)
                for (int x = general[size_t(i)].x0; x < general[size_t(i)].x1; ++x)
                    want[size_t(x)] = general[size_t(i)].full ? 255 : cover[size_t(x)];
            for (int i = 0; i < nc; ++i) {
                ASSERT_TRUE(centres[size_t(i)].full);
                for (int x = centres[size_t(i)].x0; x < centres[size_t(i)].x1; ++x)
                    got[size_t(x)] = 255;
            }
            ASSERT_EQ(got, want) << "trial " << trial << (evenOdd ? " even-odd" : " non-zero");
            for (int32_t v : acc)
                ASSERT_EQ(v, 0) << "trial " << trial;
        }
    }
}

TEST(Rasterizer, PointSampledRowsOfTwoCrossingsResolveAsAnyRow)
{
    // A row whose two crossings landed in two cells: the shortcut must give
    // the general routine's runs, whatever the crossings' directions and
    // wherever the row's end falls, and clear both cells.
    for (bool evenOdd : {false, true})
        for (int w = 1; w <= 9; ++w)
            for (int a = 0; a <= w; ++a)
                for (int b = a + 1; b <= w; ++b)
                    for (int dirs = 0; dirs < 4; ++dirs) {
                        std::vector<int32_t> acc(size_t(w) + 2, 0), copy;
                        acc[size_t(a)] = dirs & 1 ? kOne : -kOne;
                        acc[size_t(b)] = dirs & 2 ? kOne : -kOne;
                        copy = acc;
                        const int end = std::min(b + 1, w);
                        std::vector<CoverSpan> want(size_t(maxRowSpans(w + 2))), got(want.size());
                        const int nw = evenOdd ? rows::resolveCentresRowFor<true>(copy.data(), a, end, b + 1, want.data())
                                               : rows::resolveCentresRowFor<false>(copy.data(), a, end, b + 1, want.data());
                        const int ng = evenOdd ? rows::resolveCentresPairFor<true>(acc.data(), a, b, end, got.data())
                                               : rows::resolveCentresPairFor<false>(acc.data(), a, b, end, got.data());
                        ASSERT_EQ(ng, nw) << w << " " << a << " " << b << " " << dirs;
                        for (int i = 0; i < ng; ++i) {
                            EXPECT_EQ(got[size_t(i)].x0, want[size_t(i)].x0);
                            EXPECT_EQ(got[size_t(i)].x1, want[size_t(i)].x1);
                        }
                        EXPECT_EQ(acc, std::vector<int32_t>(size_t(w) + 2, 0));
                    }
}

TEST(Rasterizer, HugeAndBrokenCoordinatesAreClippedNotFatal)
{
    Rasterizer r;
    r.reset({0, 0, 4, 4});
    // A square far larger than any buffer, plus edges with NaN and infinity.
    const double big = 1e12;
    r.addEdge(-big, -big, big, -big);
    r.addEdge(big, -big, big, big);
    r.addEdge(big, big, -big, big);
    r.addEdge(-big, big, -big, -big);
    r.addEdge(NAN, 0, 1, 1);
    r.addEdge(0, INFINITY, 1, 1);
    int full = 0;
    r.sweep(gfx::FillRule::NonZero, true, [&](int, int x0, int x1, const uint8_t* cov) {
        for (int x = x0; x < x1; ++x)
            full += cov[x - x0] == 255;
    });
    EXPECT_EQ(full, 16);
}

} // namespace
} // namespace render

#include "Fixtures.h"

#include <cmath>

namespace fx {

namespace {

swf::StyleChange change(int32_t x, int32_t y, uint32_t fill1, uint32_t line)
{
    swf::StyleChange r;
    r.hasMove = true;
    r.moveX = x;
    r.moveY = y;
    r.hasFill0 = true;
    r.fill0 = 0;
    r.hasFill1 = true;
    r.fill1 = fill1;
    r.hasLine = true;
    r.line = line;
    return r;
}

} // namespace

void polygon(swf::Shape& s, const std::vector<std::pair<int32_t, int32_t>>& pts, uint32_t fill1, uint32_t line)
{
    s.addChange(change(pts[0].first, pts[0].second, fill1, line));
    for (size_t i = 1; i <= pts.size(); ++i) {
        auto a = pts[i - 1], b = pts[i % pts.size()];
        s.addEdge(swf::ShapeEdge::straight(b.first - a.first, b.second - a.second));
    }
}

void ellipse(swf::Shape& s, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t fill1, uint32_t line)
{
    // Eight arcs; control points on the tangents' crossing.
    const double k = 1.0 / std::cos(M_PI / 8);
    int32_t px = cx + rx, py = cy;
    s.addChange(change(px, py, fill1, line));
    for (int i = 1; i <= 8; ++i) {
        double a0 = (i - 1) * M_PI / 4, a1 = i * M_PI / 4, am = (a0 + a1) / 2;
        int32_t qx = cx + int32_t(std::lround(rx * k * std::cos(am))), qy = cy + int32_t(std::lround(ry * k * std::sin(am)));
        int32_t ex = i == 8 ? cx + rx : cx + int32_t(std::lround(rx * std::cos(a1)));
        int32_t ey = i == 8 ? cy : cy + int32_t(std::lround(ry * std::sin(a1)));
        s.addEdge(swf::ShapeEdge::curve(qx - px, qy - py, ex - qx, ey - qy));
        px = ex;
        py = ey;
    }
}

uint16_t Maker::rect(int32_t x, int32_t y, int32_t w, int32_t h, swf::RGBA c)
{
    swf::ShapeWithStyle s;
    s.styles.fills.push_back(solid(c));
    polygon(s.shape, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, 1);
    return shape(s, {x, x + w, y, y + h});
}

} // namespace fx

/*
 * Records an outline as a verb list and a point list that must stay in step: a move or line takes
 * one point, a quad two, a close none.
 */
#include "gfx/Path.h"

#include <algorithm>

namespace gfx {

void Path::moveTo(double x, double y)
{
    // Two moves in a row: the first one started nothing worth keeping.
    if (!m_verbs.empty() && m_verbs.back() == Verb::Move) {
        m_points.back() = {x, y};
        return;
    }
    m_verbs.push_back(Verb::Move);
    m_points.push_back({x, y});
    m_open = true;
}

void Path::lineTo(double x, double y)
{
    // With no subpath open, one starts at the last stored point, or at the origin when the path is
    // empty.
    if (!m_open)
        moveTo(m_points.empty() ? 0.0 : m_points.back().x, m_points.empty() ? 0.0 : m_points.back().y);
    m_verbs.push_back(Verb::Line);
    m_points.push_back({x, y});
}

void Path::quadTo(double cx, double cy, double x, double y)
{
    if (!m_open)
        moveTo(m_points.empty() ? 0.0 : m_points.back().x, m_points.empty() ? 0.0 : m_points.back().y);
    m_verbs.push_back(Verb::Quad);
    // Control point first, so that the end point stays last, where an implicit move looks for it.
    m_points.push_back({cx, cy});
    m_points.push_back({x, y});
}

void Path::close()
{
    if (!m_open)
        return;
    m_verbs.push_back(Verb::Close);
    m_open = false;
}

void Path::addRect(double x0, double y0, double x1, double y1)
{
    moveTo(x0, y0);
    lineTo(x1, y0);
    lineTo(x1, y1);
    lineTo(x0, y1);
    close();
}

void Path::addEllipse(double cx, double cy, double rx, double ry)
{
    // Eight 45° arcs; each control point sits where the tangents at the arc's
    // ends meet, at 1/cos(22.5°) of the radius.
    const double k = 1.0 / std::cos(M_PI / 8);
    moveTo(cx + rx, cy);
    for (int i = 1; i <= 8; ++i) {
        const double mid = (i - 0.5) * M_PI / 4, end = i * M_PI / 4;
        quadTo(cx + rx * k * std::cos(mid), cy + ry * k * std::sin(mid), cx + rx * std::cos(end), cy + ry * std::sin(end));
    }
    close();
}

Rect Path::bounds() const
{
    if (m_points.empty())
        return {};
    Rect r{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    // Control points count too, so the box can exceed the curve: a quad from (0, 0) via (5, 10) to
    // (10, 0) gives y1 = 10 but peaks at 5.
    for (const Point& p : m_points) {
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

Path Path::transformed(const Matrix& m) const
{
    Path out = *this;
    // Affine maps carry control points to those of the mapped curve, so the verbs stay valid.
    for (Point& p : out.m_points)
        p = m.map(p);
    return out;
}

} // namespace gfx

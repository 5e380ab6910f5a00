#pragma once
// Vector outlines: sequences of subpaths made of lines and quadratic curves.
//
// Coordinates are in the space of the shape that owns the path: twips for
// shapes the runtime converts from SWF records, pixels for bitmap
// rectangles and test scenes. A fill treats every subpath as closed (the
// renderer adds the closing edge); a stroke draws a subpath closed only when
// close() was called or it ends where it started.

#include "gfx/Matrix.h"

#include <cstdint>
#include <vector>

namespace gfx {

class Path {
public:
    enum class Verb : uint8_t { Move, Line, Quad, Close };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // A quadratic Bézier from the current point through control (cx, cy) to (x, y).
    void quadTo(double cx, double cy, double x, double y);
    // Closes the current subpath back to its start.
    void close();

    // Convenience outlines built from the calls above.
    void addRect(double x0, double y0, double x1, double y1);
    // A circle or ellipse of eight quadratic arcs, clockwise on screen.
    void addEllipse(double cx, double cy, double rx, double ry);

    bool isEmpty() const { return m_verbs.empty(); }
    void clear() { m_verbs.clear(); m_points.clear(); }
    void reserve(size_t verbs, size_t points) { m_verbs.reserve(verbs); m_points.reserve(points); }

    // Verbs in order; Move and Line take one point each, Quad two (control,
    // end), Close none.
    const std::vector<Verb>& verbs() const { return m_verbs; }
    const std::vector<Point>& points() const { return m_points; }

    // Bounds of every point, control points included (a conservative box).
    Rect bounds() const;

    // The path with every point mapped by m.
    Path transformed(const Matrix& m) const;

private:
    std::vector<Verb> m_verbs;
    std::vector<Point> m_points;
    bool m_open = false; // a Move has started a subpath that is not closed yet
};

} // namespace gfx

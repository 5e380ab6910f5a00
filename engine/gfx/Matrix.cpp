#include "gfx/Matrix.h"

#include <algorithm>

namespace gfx {

std::optional<Matrix> Matrix::inverted() const
{
    const double det = determinant();
    // Below this the transform squashes everything to a line or a point and
    // its inverse would map device pixels to huge, meaningless coordinates.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return std::nullopt;
    const double id = 1.0 / det;
    Matrix r;
    r.a = d * id;
    r.b = -b * id;
    r.c = -c * id;
    r.d = a * id;
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Rect Rect::united(const Rect& o) const
{
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Rect Rect::intersected(const Rect& o) const
{
    Rect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.isEmpty())
        return {};
    return r;
}

Rect Rect::mapped(const Matrix& m) const
{
    const Point p[4] = {m.map({x0, y0}), m.map({x1, y0}), m.map({x0, y1}), m.map({x1, y1})};
    Rect r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Point& q : p) {
        r.x0 = std::min(r.x0, q.x);
        r.y0 = std::min(r.y0, q.y);
        r.x1 = std::max(r.x1, q.x);
        r.y1 = std::max(r.y1, q.y);
    }
    return r;
}

} // namespace gfx

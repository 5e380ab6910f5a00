#pragma once
// Affine transforms.
//
// Matrix maps x' = a*x + c*y + tx, y' = b*x + d*y + ty: a and d are SWF's
// ScaleX and ScaleY, b and c its RotateSkew0 and RotateSkew1. Units belong
// to the spaces a matrix joins, not to the type: a SWF PlaceObject matrix
// maps child twips to parent twips (its tx, ty are twips), the stage matrix
// the runtime builds maps root twips to device pixels (1/20 at 100 % zoom),
// and a draw command's matrix is the product of both: shape units to device
// pixels.

#include <cmath>
#include <optional>

namespace gfx {

struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr Matrix identity() { return {}; }
    static constexpr Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotate(double radians)
    {
        const double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }

    constexpr Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // A direction: the linear part only.
    constexpr Point mapVector(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }

    // this ∘ inner: applies inner first, then this. A child's device matrix is
    // parent.device * child.local.
    constexpr Matrix operator*(const Matrix& inner) const
    {
        return {a * inner.a + c * inner.b,
                b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,
                b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx,
                b * inner.tx + d * inner.ty + ty};
    }

    constexpr double determinant() const { return a * d - b * c; }

    // The inverse, or nothing for a degenerate (zero-area) transform.
    std::optional<Matrix> inverted() const;

    // The mean factor by which the transform scales lengths, sqrt(|det|): how
    // a line width in the source space becomes one in the target space.
    double meanScale() const { return std::sqrt(std::fabs(determinant())); }
    // Lengths of the transformed unit vectors along x and y.
    double scaleX() const { return std::hypot(a, b); }
    double scaleY() const { return std::hypot(c, d); }

    friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

// An axis-aligned rectangle; empty when x1 <= x0 or y1 <= y0.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool isEmpty() const { return !(x1 > x0 && y1 > y0); }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    // Smallest rectangle holding both; an empty side is ignored.
    Rect united(const Rect& o) const;
    Rect intersected(const Rect& o) const;
    Rect outset(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    // The bounds of this rectangle's four corners under m.
    Rect mapped(const Matrix& m) const;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace gfx

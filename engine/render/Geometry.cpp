#include "render/Geometry.h"

#include <algorithm>
#include <cmath>

namespace render {

using gfx::Point;

namespace {

// Bounded so that a curve with absurd coordinates cannot make millions of
// segments.
constexpr int kMaxCurveSegments = 256;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
// A square root where the squares neither overflow nor underflow, which is
// nearly always; std::hypot, a library call several times as slow, for the
// rest (and for NaN).
double length(Point a)
{
    const double s = a.x * a.x + a.y * a.y;
    if (s > 1e-290 && s < 1e290)
        return std::sqrt(s);
    return std::hypot(a.x, a.y);
}
bool finite(Point a) { return std::isfinite(a.x) && std::isfinite(a.y); }

} // namespace

void flattenPath(const gfx::Path& path, const gfx::Matrix& m, double tolerance, Flattened& out)
{
    const auto& verbs = path.verbs();
    const auto& pts = path.points();
    size_t pi = 0;
    Flattened::Sub* sub = nullptr;
    Point current{};
    // A subpath of one point stays: fills skip it, strokes draw its caps.
    auto finish = [&]() { sub = nullptr; };
    for (gfx::Path::Verb v : verbs) {
        switch (v) {
        case gfx::Path::Verb::Move:
            finish();
            current = m.map(pts[pi++]);
            if (!finite(current))
                break; // the subpath has no start: its lines are left out too
            out.subpaths.push_back({out.points.size(), 0, false});
            sub = &out.subpaths.back();
            out.points.push_back(current);
            sub->count = 1;
            break;
        case gfx::Path::Verb::Line: {
            const Point p = m.map(pts[pi++]);
            if (!finite(p))
                break; // a vertex at NaN or infinity is left out
            if (sub && p != current) {
                out.points.push_back(p);
                ++sub->count;
            }
            current = p;
            break;
        }
        case gfx::Path::Verb::Quad: {
            const Point c = m.map(pts[pi]);
            const Point p = m.map(pts[pi + 1]);
            pi += 2;
            if (!sub || !finite(p))
                break;
            if (!finite(c)) {
                out.points.push_back(p);
                ++sub->count;
                current = p;
                break;
            }
            // The deviation of a quadratic from its chord is |p0 - 2c + p2| / 4;
            // n chords cut it by n², so n = sqrt(dev / tolerance).
            const Point dd = current - c * 2 + p;
            const double dev = length(dd) / 4;
            int n = 1;
            if (dev > tolerance && std::isfinite(dev))
                n = std::min(kMaxCurveSegments, int(std::ceil(std::sqrt(dev / tolerance))));
            for (int i = 1; i <= n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                const Point q = current * (u * u) + c * (2 * u * t) + p * (t * t);
                out.points.push_back(q);
                ++sub->count;
            }
            current = p;
            break;
        }
        case gfx::Path::Verb::Close:
            if (sub) {
                sub->closed = true;
                const Point first = out.points[sub->first];
                if (sub->count > 1 && out.points.back() == first) {
                    out.points.pop_back();
                    --sub->count;
                }
                current = first;
            }
            finish();
            break;
        }
    }
    // A subpath that ends where it began counts as closed for strokes.
    for (auto& s : out.subpaths) {
        if (!s.closed && s.count > 2 && out.points[s.first] == out.points[s.first + s.count - 1]) {
            s.closed = true;
            out.points.erase(out.points.begin() + long(s.first + s.count - 1));
            --s.count;
            for (auto& t : out.subpaths)
                if (t.first > s.first)
                    --t.first;
        }
    }
}

namespace {

class OutlineBuilder {
public:
    OutlineBuilder(const StrokeParams& p, Flattened& out) : m_p(p), m_out(out) {}

    void begin()
    {
        m_out.subpaths.push_back({m_out.points.size(), 0, true});
    }
    void add(Point p)
    {
        m_out.points.push_back(p);
        ++m_out.subpaths.back().count;
    }

    // An arc around c from c + from (a vector of the half width's length)
    // sweeping by `sweep` radians (sign gives the direction), excluding its
    // first point. Each point is the one before it rotated by one step.
    void arc(Point c, Point from, double sweep)
    {
        if (m_step < 0) {
            const double r = m_p.halfWidth;
            m_step = r > m_p.tolerance ? 2 * std::acos(std::max(-1.0, 1 - m_p.tolerance / r)) : M_PI / 2;
        }
        const int n = std::clamp(int(std::ceil(std::fabs(sweep) / std::max(m_step, 1e-3))), 1, 128);
        const double cs = std::cos(sweep / n), sn = std::sin(sweep / n);
        Point d = from;
        for (int i = 1; i <= n; ++i) {
            d = {d.x * cs - d.y * sn, d.x * sn + d.y * cs};
            add(c + d);
        }
    }

    // The join at vertex v between incoming direction d0 and outgoing d1
    // (unit), on the side whose offset normal is `side` times the left normal.
    void join(Point v, Point d0, Point d1, double side, double len0, double len1)
    {
        const double r = m_p.halfWidth;
        const Point n0 = Point{-d0.y, d0.x} * (side * r);
        const Point n1 = Point{-d1.y, d1.x} * (side * r);
        const double turn = cross(d0, d1) * side;
        const Point a = v + n0, b = v + n1;
        if (turn >= -1e-12 && dot(d0, d1) > 0.9999999) {
            add(b);
            return;
        }
        if (turn > 0) {
            // The inside of the turn. Where the two offset lines meet within
            // both segments, that point is the outline; otherwise (short
            // segments, sharp turns) pass through the vertex, so the overlap
            // winds the same way as the rest of the stroke.
            const double c = std::clamp(dot(d0, d1), -1.0, 1.0);
            const double tanHalf = std::sqrt((1 - c) / (1 + c + 1e-12));
            const double reach = r * tanHalf;
            if (reach <= std::min(len0, len1)) {
                add(a - d0 * reach);
                return;
            }
            add(a);
            add(v);
            add(b);
            return;
        }
        add(a);
        switch (m_p.join) {
        case gfx::LineJoin::Round: {
            // The outer side turns the short way round: the angle from n0 to
            // n1 in (-pi, pi].
            arc(v, n0, std::atan2(cross(n0, n1), dot(n0, n1)));
            break;
        }
        case gfx::LineJoin::Miter: {
            const Point bis = n0 + n1;
            const double bl = length(bis);
            const double cosHalf = bl / (2 * r); // cos of half the angle between normals
            if (cosHalf > 1e-6 && 1.0 / cosHalf <= m_p.miterLimit) {
                const Point tip = v + bis * (r / (bl * cosHalf));
                add(tip);
            }
            add(b);
            break;
        }
        case gfx::LineJoin::Bevel:
            add(b);
            break;
        }
    }

    // A cap at end point p, direction d pointing out of the line, from the
    // left offset to the right one.
    void cap(Point p, Point d, gfx::LineCap cap)
    {
        const double r = m_p.halfWidth;
        const Point n{-d.y * r, d.x * r};
        switch (cap) {
        case gfx::LineCap::None:
            add(p - n);
            break;
        case gfx::LineCap::Square:
            add(p + n + d * r);
            add(p - n + d * r);
            add(p - n);
            break;
        case gfx::LineCap::Round: {
            arc(p, n, -M_PI * (cross(n, d) > 0 ? -1 : 1));
            break;
        }
        }
    }

private:
    const StrokeParams& m_p;
    Flattened& m_out;
    double m_step = -1; // angle between arc points, worked out on first use
};

} // namespace

void strokeOutline(const Flattened& in, const StrokeParams& params, Flattened& out, std::vector<gfx::Point>& pts)
{
    OutlineBuilder ob(params, out);
    const double r = params.halfWidth;
    for (const auto& s : in.subpaths) {
        pts.assign(in.points.begin() + long(s.first), in.points.begin() + long(s.first + s.count));
        // Drop repeated points: they have no direction.
        pts.erase(std::unique(pts.begin(), pts.end(), [](Point a, Point b) { return length(a - b) < 1e-9; }), pts.end());
        const bool closed = s.closed && pts.size() > 2 && !params.noClose;
        const bool closedSkipJoin = s.closed && params.noClose && pts.size() > 2;
        if (closedSkipJoin)
            pts.push_back(pts.front());
        if (pts.size() == 1) {
            // A zero-length line still shows its caps: a dot or a square.
            if (params.startCap == gfx::LineCap::None)
                continue;
            const Point p = pts[0];
            ob.begin();
            if (params.startCap == gfx::LineCap::Round) {
                ob.add({p.x + r, p.y});
                ob.arc(p, {r, 0}, 2 * M_PI);
            } else {
                ob.add({p.x - r, p.y - r});
                ob.add({p.x + r, p.y - r});
                ob.add({p.x + r, p.y + r});
                ob.add({p.x - r, p.y + r});
            }
            continue;
        }
        const size_t n = pts.size();
        auto dist = [&](size_t i, size_t j) { return length(pts[j] - pts[i]); };
        auto dir = [&](size_t i, size_t j) {
            const Point d = pts[j] - pts[i];
            return d * (1.0 / length(d));
        };
        if (closed) {
            // Two loops: the left offsets forward and the right offsets back.
            for (double side : {1.0, -1.0}) {
                ob.begin();
                for (size_t k = 0; k < n; ++k) {
                    const size_t i = side > 0 ? k : n - 1 - k;
                    const size_t prev = side > 0 ? (i + n - 1) % n : (i + 1) % n;
                    const size_t next = side > 0 ? (i + 1) % n : (i + n - 1) % n;
                    ob.join(pts[i], dir(prev, i), dir(i, next), 1.0, dist(prev, i), dist(i, next));
                }
            }
            continue;
        }
        ob.begin();
        // Left side forward.
        const Point d0 = dir(0, 1);
        ob.add(pts[0] + Point{-d0.y, d0.x} * r);
        for (size_t i = 1; i + 1 < n; ++i)
            ob.join(pts[i], dir(i - 1, i), dir(i, i + 1), 1.0, dist(i - 1, i), dist(i, i + 1));
        const Point dl = dir(n - 2, n - 1);
        ob.add(pts[n - 1] + Point{-dl.y, dl.x} * r);
        ob.cap(pts[n - 1], dl, params.endCap);
        // Right side back: the same joins seen walking the other way.
        for (size_t i = n - 2; i >= 1; --i)
            ob.join(pts[i], dir(i + 1, i), dir(i, i - 1), 1.0, dist(i + 1, i), dist(i, i - 1));
        const Point db = dir(1, 0);
        ob.add(pts[0] + Point{-db.y, db.x} * r);
        ob.cap(pts[0], db, params.startCap);
    }
}

} // namespace render

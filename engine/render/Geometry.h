#pragma once
// Path geometry in device space: flattening curves into polylines and
// turning strokes into fill outlines.
//
// Curves are flattened after the transform, so the tolerance is in device
// pixels whatever the scale. Strokes become one closed outline per subpath
// (left side forward, end cap, right side back, start cap; two loops for a
// closed subpath), filled non-zero: inner joins pass through the vertex, so
// overlaps wind the same way and merge rather than cancel.

#include "gfx/Path.h"
#include "gfx/Styles.h"

#include <vector>

namespace render {

struct Polyline {
    std::vector<gfx::Point> points; // device pixels
    bool closed = false;
};

// Flattens path under m. The points of all subpaths go into `points`;
// `subpaths` gets one entry per subpath (first index, count, closed).
struct Flattened {
    struct Sub {
        size_t first = 0;
        size_t count = 0;
        bool closed = false;
    };
    std::vector<gfx::Point> points;
    std::vector<Sub> subpaths;
    void clear() { points.clear(); subpaths.clear(); }
};

// tolerance: largest distance, in device pixels, between curve and chords.
void flattenPath(const gfx::Path& path, const gfx::Matrix& m, double tolerance, Flattened& out);

// The stroke geometry of every subpath of `in` as closed outlines, appended to
// `out` as subpaths (each closed). halfWidth in device pixels.
struct StrokeParams {
    double halfWidth = 0.5;
    gfx::LineCap startCap = gfx::LineCap::Round;
    gfx::LineCap endCap = gfx::LineCap::Round;
    gfx::LineJoin join = gfx::LineJoin::Round;
    double miterLimit = 3;
    bool noClose = false;
    double tolerance = 0.2;
};
// `scratch` is working memory the caller keeps between calls.
void strokeOutline(const Flattened& in, const StrokeParams& params, Flattened& out, std::vector<gfx::Point>& scratch);

} // namespace render

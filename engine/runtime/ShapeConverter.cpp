/*
 * Turns the edge records of shape definitions, glyphs and morph shapes into gfx::Shape paths, and
 * tests points against the result. Converter walks the records with an absolute pen, sorts the
 * edges by fill and line style, and at each new style table or at the end joins every fill's edges
 * into contours. A morph is first interpolated into an ordinary shape and then takes the same
 * route. Placed shapes are converted once and cached on their character, while morphs are
 * converted on each call. The hit test works on the finished paths, by winding number for fills
 * and by distance for strokes.
 */
#include "runtime/ShapeConverter.h"

#include "runtime/BitmapDecoder.h"
#include "runtime/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace rt {

namespace {

struct Edge {
    int32_t x0, y0, x1, y1; // twips
    int32_t cx, cy;         // control point when curved
    bool curved;
    // Swapping the ends and keeping the control point gives the same quadratic curve, run
    // backwards.
    Edge reversed() const { return {x1, y1, x0, y0, cx, cy, curved}; }
};

// Packs a point into one hash key. The casts to uint32_t matter for negative coordinates: without
// them the sign bits of y would spread over the half that holds x. The point (1, -1) becomes
// 0x00000001FFFFFFFF.
uint64_t key(int32_t x, int32_t y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

gfx::Rgba rgba(const swf::RGBA& c)
{
    return gfx::Rgba(c.r, c.g, c.b, c.a);
}

gfx::FillStyle convertFill(const swf::FillStyle& f, const MovieLibrary* library)
{
    gfx::FillStyle out;
    if (f.type == swf::FillType::Solid) {
        out.kind = gfx::FillKind::Solid;
        out.color = rgba(f.color);
    } else if (swf::FillType::isGradient(f.type)) {
        out.kind = f.type == swf::FillType::LinearGradient   ? gfx::FillKind::LinearGradient
                 : f.type == swf::FillType::RadialGradient ? gfx::FillKind::RadialGradient
                                                           : gfx::FillKind::FocalGradient;
        out.gradient.matrix = toMatrix(f.matrix);
        // The mode is checked before the cast so that the enum never holds a value outside its
        // range; other values fall back to Pad.
        out.gradient.spread = f.gradient.spreadMode <= 2 ? gfx::Spread(f.gradient.spreadMode) : gfx::Spread::Pad;
        out.gradient.interpolation = f.gradient.interpolationMode == 1 ? gfx::Interpolation::LinearRgb : gfx::Interpolation::Normal;
        // The focal point is fixed point with 8 fraction bits, so 128 means 0.5. The clamp keeps
        // it between the two ends of the gradient's radius.
        out.gradient.focalPoint = std::clamp(f.gradient.focalPoint / 256.0, -1.0, 1.0);
        for (const auto& r : f.gradient.records)
            out.gradient.stops.push_back({r.ratio, rgba(r.color)});
        // A stable sort keeps stops of equal ratio in file order, which decides the direction of a
        // hard colour edge. It must run before the cut below, so that the stops lost are those
        // with the highest ratios.
        std::stable_sort(out.gradient.stops.begin(), out.gradient.stops.end(),
                         [](const gfx::GradientStop& a, const gfx::GradientStop& b) { return a.ratio < b.ratio; });
        if (out.gradient.stops.size() > size_t(gfx::Gradient::kMaxStops))
            out.gradient.stops.resize(gfx::Gradient::kMaxStops);
        // A gradient leaves here with at least one stop; one without records becomes opaque black.
        if (out.gradient.stops.empty())
            out.gradient.stops.push_back({0, gfx::Rgba(0, 0, 0, 255)});
    } else if (swf::FillType::isBitmap(f.type)) {
        out.kind = gfx::FillKind::Bitmap;
        out.bitmapMatrix = toMatrix(f.matrix);
        out.bitmapRepeat = f.type == swf::FillType::RepeatingBitmap || f.type == swf::FillType::NonSmoothedRepeatingBitmap;
        out.bitmapSmooth = f.type == swf::FillType::RepeatingBitmap || f.type == swf::FillType::ClippedBitmap;
        // The bitmap stays null when there is no library, when the id is 0xFFFF, or when the id
        // names no bitmap character. The fill keeps its kind and matrix all the same.
        if (library && f.bitmapId != 0xFFFF)
            if (const Character* c = library->character(f.bitmapId); c && c->kind == CharacterKind::Bitmap)
                out.bitmap = bitmapOfCharacter(*library, *c);
    } else {
        // Unknown fill types paint nothing visible but keep the path.
        out.kind = gfx::FillKind::Solid;
        out.color = gfx::Rgba(0, 0, 0, 0);
    }
    return out;
}

gfx::LineStyle convertLine(const swf::LineStyle& l, const MovieLibrary* library)
{
    gfx::LineStyle out;
    out.width = l.width;
    out.color = rgba(l.color);
    out.hairline = l.width == 0; // width 0: as thin as the device allows
    out.startCap = l.startCapStyle <= 2 ? gfx::LineCap(l.startCapStyle) : gfx::LineCap::Round;
    out.endCap = l.endCapStyle <= 2 ? gfx::LineCap(l.endCapStyle) : gfx::LineCap::Round;
    out.join = l.joinStyle <= 2 ? gfx::LineJoin(l.joinStyle) : gfx::LineJoin::Round;
    // The limit has 8 fraction bits, so 768 means 3.0. For other joins the default of
    // gfx::LineStyle stands.
    if (l.joinStyle == 2)
        out.miterLimit = l.miterLimitFactor / 256.0;
    out.noHScale = l.noHScale;
    out.noVScale = l.noVScale;
    out.pixelHinting = l.pixelHinting;
    out.noClose = l.noClose;
    if (l.hasFill) {
        out.hasFill = true;
        out.fill = convertFill(l.fill, library);
    }
    return out;
}

// Joins one fill style's edges into closed contours and appends them to path.
void joinContours(std::vector<Edge>& edges, gfx::Path& path)
{
    // Maps a start point to the edges that leave it, so the successor of an edge is found without
    // a scan of the whole list. An edge leaves the map when a contour takes it, so each edge is
    // drawn once.
    std::unordered_multimap<uint64_t, size_t> byStart;
    byStart.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(key(edges[i].x0, edges[i].y0), i);
    std::vector<bool> used(edges.size(), false);
    auto take = [&](int32_t x, int32_t y) -> long {
        auto range = byStart.equal_range(key(x, y));
        for (auto it = range.first; it != range.second; ++it) {
            if (!used[it->second]) {
                // The index is copied out before the erase, which invalidates the iterator.
                size_t i = it->second;
                byStart.erase(it);
                return long(i);
            }
        }
        return -1;
    };
    // Takes the first edge not yet drawn and follows end point to start point. Given (0,0)-(10,0),
    // (10,10)-(0,0) and (10,0)-(10,10), it draws the first, then the third, then the second, and
    // is back at (0,0). The order of the list therefore does not matter, only that end points
    // match exactly.
    for (size_t start = 0; start < edges.size(); ++start) {
        if (used[start])
            continue;
        used[start] = true;
        // Remove start from the index too.
        auto range = byStart.equal_range(key(edges[start].x0, edges[start].y0));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == start) {
                byStart.erase(it);
                break;
            }
        const Edge* e = &edges[start];
        int32_t sx = e->x0, sy = e->y0;
        path.moveTo(sx, sy);
        while (true) {
            if (e->curved)
                path.quadTo(e->cx, e->cy, e->x1, e->y1);
            else
                path.lineTo(e->x1, e->y1);
            // The contour ends the first time it returns to its start, even if more edges leave
            // that point; those begin a contour of their own later.
            if (e->x1 == sx && e->y1 == sy)
                break;
            long next = take(e->x1, e->y1);
            if (next < 0)
                break; // an open contour: the fill closes it
            used[size_t(next)] = true;
            // The pointer stays valid because edges is not resized while contours are built.
            e = &edges[size_t(next)];
        }
        path.close();
    }
}

// Holds the state of one conversion. The vectors run parallel to the current style table:
// m_fillEdges to m_fills, m_linePaths and m_lineEnd to m_lines. This is why a style number checked
// against the table's size may index them.
class Converter {
public:
    Converter(const MovieLibrary* library, bool nonZero) : m_library(library), m_nonZero(nonZero) {}

    std::shared_ptr<gfx::Shape> run(const swf::ShapeWithStyle& s)
    {
        m_shape = std::make_shared<gfx::Shape>();
        beginGroup(s.styles);
        int32_t x = 0, y = 0;
        uint32_t fill0 = 0, fill1 = 0, line = 0;
        auto change = [&](const swf::StyleChange& r) {
            if (r.hasNewStyles) {
                // Edges gathered so far belong to the old table, so they must go out before it is
                // replaced.
                flushGroup();
                if (r.newStylesIndex < s.shape.newStyles.size())
                    beginGroup(s.shape.newStyles[r.newStylesIndex]);
                else
                    beginGroup({});
                // The old numbers mean nothing in the new table. They are reset before the
                // record's own numbers are read below, since those already refer to the new one.
                fill0 = fill1 = line = 0;
            }
            if (r.hasMove) {
                x = r.moveX;
                y = r.moveY;
            }
            if (r.hasFill0)
                fill0 = r.fill0;
            if (r.hasFill1)
                fill1 = r.fill1;
            if (r.hasLine)
                line = r.line;
            // Set by any style change, with or without a move, so the next edge begins a new
            // subpath if it has a line style.
            m_penMoved = true;
        };
        auto edge = [&](const swf::ShapeEdge& r) {
            Edge e{};
            e.x0 = x;
            e.y0 = y;
            if (!r.curved) {
                e.x1 = x + r.deltaX;
                e.y1 = y + r.deltaY;
                e.curved = false;
            } else {
                e.cx = x + r.deltaX;
                e.cy = y + r.deltaY;
                e.x1 = e.cx + r.anchorDeltaX;
                e.y1 = e.cy + r.anchorDeltaY;
                e.curved = true;
            }
            x = e.x1;
            y = e.y1;
            // Style numbers count from 1, and 0 means no style. Numbers past the end of the table
            // are ignored, but the pen has moved already, so later edges keep their places.
            if (fill1 && fill1 <= m_fills.size())
                m_fillEdges[fill1 - 1].push_back(e);
            // The fill on the other side gets the edge reversed. Each fill then lies on the same
            // side of all its edges, which lets joinContours chain them head to tail. An edge
            // between fills 1 and 2 so ends up in both lists, in opposite directions.
            if (fill0 && fill0 <= m_fills.size())
                m_fillEdges[fill0 - 1].push_back(e.reversed());
            if (line && line <= m_lines.size()) {
                gfx::Path& p = m_linePaths[line - 1];
                auto& last = m_lineEnd[line - 1];
                // The path goes on without a moveTo only if this line style's last edge ended
                // exactly where this one starts, so that the two are joined rather than capped.
                if (m_penMoved || !last.valid || last.x != e.x0 || last.y != e.y0 || p.isEmpty())
                    p.moveTo(e.x0, e.y0);
                if (e.curved)
                    p.quadTo(e.cx, e.cy, e.x1, e.y1);
                else
                    p.lineTo(e.x1, e.y1);
                last = {true, e.x1, e.y1};
            }
            m_penMoved = false;
        };
        s.shape.forEachRecord(change, edge);
        flushGroup();
        return m_shape;
    }

private:
    struct End {
        bool valid = false;
        int32_t x = 0, y = 0;
    };
    const MovieLibrary* m_library;
    bool m_nonZero;
    std::shared_ptr<gfx::Shape> m_shape;
    std::vector<swf::FillStyle> m_fills;
    std::vector<swf::LineStyle> m_lines;
    std::vector<std::vector<Edge>> m_fillEdges;
    std::vector<gfx::Path> m_linePaths;
    std::vector<End> m_lineEnd;
    bool m_penMoved = true;

    // Copies the styles rather than pointing at them, because a caller may pass a temporary empty
    // table. With an empty table no edge finds a style and nothing is drawn until the next group.
    void beginGroup(const swf::ShapeStyles& styles)
    {
        m_fills.assign(styles.fills.begin(), styles.fills.end());
        m_lines.assign(styles.lines.begin(), styles.lines.end());
        m_fillEdges.assign(m_fills.size(), {});
        m_linePaths.assign(m_lines.size(), {});
        m_lineEnd.assign(m_lines.size(), {});
    }

    // Adds the group's fills first and its lines after them, each in table order, skipping styles
    // that no edge used. Everything is cleared at the end, so a second flush adds nothing.
    void flushGroup()
    {
        for (size_t i = 0; i < m_fills.size(); ++i) {
            if (m_fillEdges[i].empty())
                continue;
            gfx::Path path;
            joinContours(m_fillEdges[i], path);
            m_shape->addFill(std::move(path), convertFill(m_fills[i], m_library),
                             m_nonZero ? gfx::FillRule::NonZero : gfx::FillRule::EvenOdd);
        }
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (!m_linePaths[i].isEmpty())
                m_shape->addStroke(std::move(m_linePaths[i]), convertLine(m_lines[i], m_library));
        m_fills.clear();
        m_lines.clear();
        m_fillEdges.clear();
        m_linePaths.clear();
        m_lineEnd.clear();
    }
};

// --- morph shapes ----------------------------------------------------------------

int32_t lerpI(int32_t a, int32_t b, double t)
{
    // Rounds to the nearest integer, halves away from zero: from 10 to 21 at t = 0.5 gives 15.5
    // and so 16. At t = 0 and t = 1 the results are exactly a and b.
    return int32_t(std::lround(a + (b - a) * t));
}

uint8_t lerp8(uint8_t a, uint8_t b, double t)
{
    return uint8_t(std::clamp(std::lround(a + (b - a) * t), 0l, 255l));
}

swf::RGBA lerpColor(const swf::RGBA& a, const swf::RGBA& b, double t)
{
    return {lerp8(a.r, b.r, t), lerp8(a.g, b.g, t), lerp8(a.b, b.b, t), lerp8(a.a, b.a, t)};
}

// Each term is interpolated by itself, with no split into angle and scale. Between a matrix and
// its half turn the scales thus pass through 0 at t = 0.5.
swf::Matrix lerpMatrix(const swf::Matrix& a, const swf::Matrix& b, double t)
{
    swf::Matrix m;
    m.scaleX = lerpI(a.scaleX, b.scaleX, t);
    m.scaleY = lerpI(a.scaleY, b.scaleY, t);
    m.rotateSkew0 = lerpI(a.rotateSkew0, b.rotateSkew0, t);
    m.rotateSkew1 = lerpI(a.rotateSkew1, b.rotateSkew1, t);
    m.translateX = lerpI(a.translateX, b.translateX, t);
    m.translateY = lerpI(a.translateY, b.translateY, t);
    return m;
}

swf::FillStyle lerpFill(const swf::MorphFillStyle& f, double t)
{
    swf::FillStyle out;
    out.type = f.type;
    out.color = lerpColor(f.startColor, f.endColor, t);
    out.matrix = lerpMatrix(f.startMatrix, f.endMatrix, t);
    out.gradient.spreadMode = f.spreadMode;
    out.gradient.interpolationMode = f.interpolationMode;
    // Stays in the fixed-point units of the file; convertFill does the division later.
    out.gradient.focalPoint = int16_t(lerpI(f.startFocalPoint, f.endFocalPoint, t));
    for (const auto& g : f.gradient)
        out.gradient.records.push_back({lerp8(g.startRatio, g.endRatio, t), lerpColor(g.startColor, g.endColor, t)});
    out.bitmapId = f.bitmapId;
    return out;
}

swf::LineStyle lerpLine(const swf::MorphLineStyle& l, double t)
{
    swf::LineStyle out;
    out.width = uint16_t(lerpI(l.startWidth, l.endWidth, t));
    out.color = lerpColor(l.startColor, l.endColor, t);
    out.startCapStyle = l.startCapStyle;
    out.endCapStyle = l.endCapStyle;
    out.joinStyle = l.joinStyle;
    out.noHScale = l.noHScale;
    out.noVScale = l.noVScale;
    out.pixelHinting = l.pixelHinting;
    out.noClose = l.noClose;
    out.miterLimitFactor = l.miterLimitFactor;
    out.hasFill = l.hasFill;
    if (l.hasFill)
        out.fill = lerpFill(l.fill, t);
    return out;
}

// An edge in absolute coordinates, straight edges given a midpoint control
// so a straight edge can morph into a curve.
struct AbsEdge {
    double x0, y0, cx, cy, x1, y1;
    bool curved;
};

// Lists the edges in record order, without the style changes, so that two shapes can be paired by
// index.
std::vector<AbsEdge> absoluteEdges(const swf::Shape& s)
{
    std::vector<AbsEdge> out;
    out.reserve(s.edges.size());
    int32_t x = 0, y = 0;
    s.forEachRecord(
        [&](const swf::StyleChange& r) {
            if (r.hasMove) {
                x = r.moveX;
                y = r.moveY;
            }
        },
        [&](const swf::ShapeEdge& r) {
            AbsEdge e{};
            e.x0 = x;
            e.y0 = y;
            if (!r.curved) {
                e.x1 = x + r.deltaX;
                e.y1 = y + r.deltaY;
                // Halves are possible here, which is why AbsEdge holds doubles: from 0 to 5 the
                // control is at 2.5. The end points are still whole numbers, so the pen's casts
                // below lose nothing.
                e.cx = (e.x0 + e.x1) / 2;
                e.cy = (e.y0 + e.y1) / 2;
                e.curved = false;
            } else {
                e.cx = x + r.deltaX;
                e.cy = y + r.deltaY;
                e.x1 = e.cx + r.anchorDeltaX;
                e.y1 = e.cy + r.anchorDeltaY;
                e.curved = true;
            }
            x = int32_t(e.x1);
            y = int32_t(e.y1);
            out.push_back(e);
        });
    return out;
}

} // namespace

std::shared_ptr<const gfx::Shape> convertShape(const swf::ShapeWithStyle& shape, const MovieLibrary* library, bool nonZero)
{
    return Converter(library, nonZero).run(shape);
}

std::shared_ptr<const gfx::Shape> convertGlyph(const swf::Shape& glyph, gfx::Rgba color)
{
    swf::ShapeWithStyle s;
    swf::FillStyle f;
    f.color = {color.r, color.g, color.b, color.a};
    s.styles.fills.push_back(f);
    // A copy, since the records are rewritten below and the font's glyph must stay as it is.
    s.shape = glyph;
    // Glyphs use fill 1 (or fill 0 in some old fonts): treat both as the fill.
    for (auto& r : s.shape.changes) {
        if (r.hasFill0 && r.fill0)
            r.fill0 = 1;
        if (r.hasFill1 && r.fill1)
            r.fill1 = 1;
        // A new style table would replace the single fill set up above, and a line number has no
        // line style to refer to, so both are switched off.
        r.hasNewStyles = false;
        r.hasLine = false;
    }
    return Converter(nullptr, true).run(s);
}

std::shared_ptr<const gfx::Shape> shapeOfCharacter(const MovieLibrary& library, const Character& c)
{
    // The cache lives on the character, so all its instances share one shape. A character without
    // a shape definition gets an empty shape cached, so the result is not null.
    if (c.shapeCache)
        return c.shapeCache;
    const swf::ShapeDefinition* def = nullptr;
    bool nonZero = false;
    if (auto* s1 = c.as<swf::DefineShape>())
        def = s1;
    else if (auto* s2 = c.as<swf::DefineShape2>())
        def = s2;
    else if (auto* s3 = c.as<swf::DefineShape3>())
        def = s3;
    else if (auto* s4 = c.as<swf::DefineShape4>()) {
        def = s4;
        // Only DefineShape4 carries a choice of winding rule; the other definitions are filled
        // even-odd.
        nonZero = s4->usesFillWindingRule;
    }
    if (!def)
        c.shapeCache = std::make_shared<gfx::Shape>();
    else
        c.shapeCache = convertShape(def->shape, &library, nonZero);
    return c.shapeCache;
}

std::shared_ptr<const gfx::Shape> morphShapeAt(const MovieLibrary& library, const Character& c, uint16_t ratio)
{
    const swf::MorphShapeDefinition* def = c.as<swf::DefineMorphShape>();
    if (!def)
        def = c.as<swf::DefineMorphShape2>();
    if (!def)
        return std::make_shared<gfx::Shape>();
    // Ratio 0 gives the start shape and 65535 the end shape.
    double t = ratio / 65535.0;

    // Interpolated styles.
    swf::ShapeWithStyle out;
    for (const auto& f : def->fills)
        out.styles.fills.push_back(lerpFill(f, t));
    for (const auto& l : def->lines)
        out.styles.lines.push_back(lerpLine(l, t));

    // Interpolated edges: the n-th edge of the start shape morphs into the
    // n-th edge of the end shape; style changes come from the start shape.
    auto a = absoluteEdges(def->startEdges);
    auto b = absoluteEdges(def->endEdges);
    size_t n = std::min(a.size(), b.size());
    size_t edge = 0;
    bool done = false; // the end shape ran out of edges: nothing more is drawn
    int32_t ix = 0, iy = 0; // the pen of the output, absolute (rounded)
    def->startEdges.forEachRecord(
        [&](const swf::StyleChange& r) {
            if (done)
                return;
            swf::StyleChange sc = r;
            sc.hasNewStyles = false; // morph shapes have one style set
            // Moves go to where the next edge starts, interpolated.
            if (r.hasMove && edge < n) {
                double mx = a[edge].x0 + (b[edge].x0 - a[edge].x0) * t;
                double my = a[edge].y0 + (b[edge].y0 - a[edge].y0) * t;
                sc.moveX = int32_t(std::lround(mx));
                sc.moveY = int32_t(std::lround(my));
                ix = sc.moveX;
                iy = sc.moveY;
            }
            out.shape.addChange(sc);
        },
        [&](const swf::ShapeEdge&) {
            if (done || edge >= n) {
                done = true;
                return;
            }
            const AbsEdge& s = a[edge];
            const AbsEdge& e = b[edge];
            ++edge;
            double cx = s.cx + (e.cx - s.cx) * t, cy = s.cy + (e.cy - s.cy) * t;
            double x1 = s.x1 + (e.x1 - s.x1) * t, y1 = s.y1 + (e.y1 - s.y1) * t;
            // Absolute positions are rounded, and deltas are taken from the rounded pen, so errors
            // do not add up. Ends at 10.4 and 20.8 give deltas 10 and 11, which reach 21; rounding
            // two steps of 10.4 would stop at 20.
            int32_t ex = int32_t(std::lround(x1)), ey = int32_t(std::lround(y1));
            // If either edge is curved the result is a curve. A straight edge from (0,0) to
            // (100,0) has its control at (50,0); morphing to a control at (50,80) puts it at
            // (50,40) halfway.
            if (!s.curved && !e.curved) {
                out.shape.addEdge(swf::ShapeEdge::straight(ex - ix, ey - iy));
            } else {
                int32_t qx = int32_t(std::lround(cx)), qy = int32_t(std::lround(cy));
                // The control is relative to the pen and the end relative to the control, the form
                // in which Converter::run reads them back.
                out.shape.addEdge(swf::ShapeEdge::curve(qx - ix, qy - iy, ex - qx, ey - qy));
            }
            ix = ex;
            iy = ey;
        });
    return convertShape(out, &library, false);
}

// --- hit testing -------------------------------------------------------------------

namespace {

// Winding number contribution of the segment a->b for a ray going +x from p.
int windingLine(gfx::Point a, gfx::Point b, gfx::Point p)
{
    // One end counts as inside the range of y and the other does not, so a vertex shared by two
    // edges is not counted twice and horizontal edges count 0. The cross product tells, without
    // dividing, whether the crossing lies right of p. For a = (10,0), b = (10,10) and p = (5,5) it
    // is 50, which gives 1.
    if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0)
            return 1;
    } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        return -1;
    }
    return 0;
}

// Sums the crossings of all contours. Each verb uses up its own number of points: one for Move and
// Line, two for Quad, none for Close.
int windingOf(const gfx::Path& path, gfx::Point p)
{
    int w = 0;
    gfx::Point start{}, cur{};
    size_t pi = 0;
    const auto& pts = path.points();
    for (auto verb : path.verbs()) {
        switch (verb) {
        case gfx::Path::Verb::Move:
            // Closes the contour before the new one starts, since a fill is bounded even where its
            // path is left open. After a Close, or at the first Move, both points are equal and
            // this adds 0.
            w += windingLine(cur, start, p);
            start = cur = pts[pi++];
            break;
        case gfx::Path::Verb::Line:
            w += windingLine(cur, pts[pi], p);
            cur = pts[pi++];
            break;
        case gfx::Path::Verb::Quad: {
            gfx::Point c = pts[pi], e = pts[pi + 1];
            pi += 2;
            gfx::Point prev = cur;
            // The curve is tested as eight chords. The last one, at t = 1, ends exactly at e, so
            // no gap is left before the next segment.
            for (int i = 1; i <= 8; ++i) {
                double t = i / 8.0, u = 1 - t;
                gfx::Point q{u * u * cur.x + 2 * u * t * c.x + t * t * e.x, u * u * cur.y + 2 * u * t * c.y + t * t * e.y};
                w += windingLine(prev, q, p);
                prev = q;
            }
            cur = e;
            break;
        }
        case gfx::Path::Verb::Close:
            w += windingLine(cur, start, p);
            cur = start;
            break;
        }
    }
    w += windingLine(cur, start, p);
    return w;
}

double distanceToPath(const gfx::Path& path, gfx::Point p)
{
    // Stays this large for a path without segments, which therefore lies out of reach of any
    // normal stroke width.
    double best = 1e300;
    auto seg = [&](gfx::Point a, gfx::Point b) {
        double dx = b.x - a.x, dy = b.y - a.y;
        double len2 = dx * dx + dy * dy;
        // The clamp keeps the nearest point on the segment: from (0,0) to (10,0) with p = (15,0),
        // t goes from 1.5 to 1 and the distance is 5. A segment of no length is treated as a
        // point.
        double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    };
    gfx::Point start{}, cur{};
    size_t pi = 0;
    const auto& pts = path.points();
    for (auto verb : path.verbs()) {
        switch (verb) {
        case gfx::Path::Verb::Move:
            // Unlike in windingOf, an open contour is not closed here, because a stroke has no
            // line between its loose ends.
            start = cur = pts[pi++];
            break;
        case gfx::Path::Verb::Line:
            seg(cur, pts[pi]);
            cur = pts[pi++];
            break;
        case gfx::Path::Verb::Quad: {
            gfx::Point c = pts[pi], e = pts[pi + 1];
            pi += 2;
            gfx::Point prev = cur;
            for (int i = 1; i <= 8; ++i) {
                double t = i / 8.0, u = 1 - t;
                gfx::Point q{u * u * cur.x + 2 * u * t * c.x + t * t * e.x, u * u * cur.y + 2 * u * t * c.y + t * t * e.y};
                seg(prev, q);
                prev = q;
            }
            cur = e;
            break;
        }
        case gfx::Path::Verb::Close:
            seg(cur, start);
            cur = start;
            break;
        }
    }
    return best;
}

} // namespace

// True as soon as one element contains p, whatever its colour or alpha. The point and minHalfWidth
// must be in the units of the paths.
bool shapeContains(const gfx::Shape& shape, gfx::Point p, double minHalfWidth)
{
    for (const auto& el : shape.elements()) {
        if (!el.isStroke) {
            int w = windingOf(el.fill.path, p);
            // An odd winding number means an odd number of crossings, so one count serves both
            // rules. The bit test also holds for negative odd numbers.
            if (el.fill.rule == gfx::FillRule::EvenOdd ? (w & 1) : w != 0)
                return true;
        } else {
            // Thin lines are widened for the test so that they can be hit: a hairline of width 0
            // with minHalfWidth 10 is hit up to 10 away. Caps and joins are not looked at, so
            // every end acts as a round one.
            double half = std::max(el.stroke.style.width / 2.0, minHalfWidth);
            if (distanceToPath(el.stroke.path, p) <= half)
                return true;
        }
    }
    return false;
}

} // namespace rt

/*
 * Converts text into filled vector shapes in twips, either from a finished layout or from the
 * records of a static text. Both paths gather glyph outlines through appendGlyph into one pending
 * path and turn it into a fill with a local flush. The flush reads the current colour and fill
 * rule, so it has to run before the colour changes and once more after the last glyph.
 */
#include "runtime/text/TextShape.h"

namespace rt::text {

namespace {
constexpr double kTwips = 20.0;
}

void appendGlyph(gfx::Path& path, const GlyphOutline& glyph, float size, float x, float y)
{
    // Em units times size give pixels, then twips: a point at 0.5 em, size 12 and pen x 2 lands at
    // (2 + 6) * 20 = 160. The y below is added without negation, so outlines must share the
    // layout's y direction.
    auto px = [&](const OutlinePoint& p) { return (double(x) + double(p.x) * size) * kTwips; };
    auto py = [&](const OutlinePoint& p) { return (double(y) + double(p.y) * size) * kTwips; };
    for (const OutlineSegment& s : glyph.segments) {
        switch (s.kind) {
        case OutlineSegment::Kind::MoveTo: path.moveTo(px(s.to), py(s.to)); break;
        case OutlineSegment::Kind::LineTo: path.lineTo(px(s.to), py(s.to)); break;
        case OutlineSegment::Kind::QuadTo: path.quadTo(px(s.control), py(s.control), px(s.to), py(s.to)); break;
        }
    }
}

gfx::ShapeRef textToShape(const TextLayoutResult& layout, uint8_t alpha)
{
    auto shape = std::make_shared<gfx::Shape>();
    auto colorOf = [&](uint32_t rgb) {
        // `alpha` becomes the colour's alpha directly; the layout's colours are plain 0xRRGGBB.
        gfx::Rgba c = gfx::Rgba::fromRgb(rgb);
        c.a = alpha;
        return c;
    };
    // Consecutive glyphs of one colour and fill rule share one path.
    gfx::Path path;
    uint32_t color = 0;
    bool evenOdd = false;
    auto flush = [&] {
        if (!path.isEmpty())
            shape->addFill(std::move(path), gfx::FillStyle::solid(colorOf(color)), evenOdd ? gfx::FillRule::EvenOdd : gfx::FillRule::NonZero);
        // The path was moved from, so a fresh one is assigned before it is used again.
        path = gfx::Path();
    };
    for (const PlacedGlyph& g : layout.glyphs) {
        if (!g.outline || g.outline->empty())
            continue;
        // Must precede the two assignments below, as the pending glyphs still need the old colour
        // and rule.
        if (!path.isEmpty() && (g.color != color || g.outline->evenOdd != evenOdd))
            flush();
        color = g.color;
        evenOdd = g.outline->evenOdd;
        appendGlyph(path, *g.outline, g.size, g.x, g.y);
    }
    flush();
    // Added after the glyph fills, each underline as its own rectangle reaching downwards from `y`
    // by its thickness.
    for (const Underline& u : layout.underlines) {
        gfx::Path p;
        p.addRect(double(u.x1) * kTwips, double(u.y) * kTwips, double(u.x2) * kTwips, double(u.y + u.thickness) * kTwips);
        shape->addFill(std::move(p), gfx::FillStyle::solid(colorOf(u.color)));
    }
    return shape;
}

} // namespace rt::text

namespace rt::text {

gfx::ShapeRef staticTextShape(const swf::TextDefinition& text,
                              const std::function<const EmbeddedFont*(uint16_t fontId)>& fontById)
{
    auto shape = std::make_shared<gfx::Shape>();
    const EmbeddedFont* font = nullptr;
    double height = 0; // twips per em
    gfx::Rgba color(0, 0, 0);
    // The pen, font, height and colour live outside the record loop: a record that omits one
    // carries on with the previous value.
    double x = 0, y = 0; // twips
    gfx::Path path;
    bool evenOdd = true;
    auto flush = [&] {
        if (!path.isEmpty())
            shape->addFill(std::move(path), gfx::FillStyle::solid(color), evenOdd ? gfx::FillRule::EvenOdd : gfx::FillRule::NonZero);
        path = gfx::Path();
    };
    for (const swf::TextRecord& r : text.records) {
        if (r.color) {
            // Glyphs gathered so far belong to the old colour.
            flush();
            color = gfx::Rgba(r.color->r, r.color->g, r.color->b, r.color->a);
        }
        if (r.fontId) {
            // An unknown font yields null and its glyphs are skipped until a record names another.
            // The height is taken only together with a font.
            font = fontById(*r.fontId);
            height = r.textHeight;
        }
        if (r.xOffset)
            x = *r.xOffset;
        if (r.yOffset)
            y = *r.yOffset;
        for (const swf::GlyphEntry& g : r.glyphs) {
            if (font) {
                if (const GlyphOutline* o = font->glyphAt(g.index); o && !o->empty()) {
                    evenOdd = o->evenOdd;
                    // appendGlyph works in pixels; the record's values are twips.
                    appendGlyph(path, *o, float(height / 20.0), float(x / 20.0), float(y / 20.0));
                }
            }
            // Advances even when nothing was drawn, so later glyphs keep their recorded positions.
            x += g.advance;
        }
    }
    flush();
    return shape;
}

} // namespace rt::text

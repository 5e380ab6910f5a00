#include "runtime/text/EmbeddedFont.h"

#include <algorithm>

namespace rt::text {

namespace {

// Font names are C strings in the file; many tools store the terminating
// zero inside the name's length as well. The name ends at the first zero.
std::string fontNameOf(const std::string& raw)
{
    return raw.substr(0, raw.find('\0'));
}

} // namespace

GlyphOutline outlineFromShape(const swf::Shape& shape, float unitsPerEm)
{
    GlyphOutline out;
    out.evenOdd = true;
    const float s = 1.0f / unitsPerEm;
    int32_t x = 0, y = 0;
    bool open = false;
    auto openAt = [&] {
        if (!open) {
            out.segments.push_back({OutlineSegment::Kind::MoveTo, {}, {float(x) * s, float(y) * s}});
            open = true;
        }
    };
    shape.forEachRecord(
        [&](const swf::StyleChange& r) {
            if (r.hasMove) {
                x = r.moveX;
                y = r.moveY;
                out.segments.push_back({OutlineSegment::Kind::MoveTo, {}, {float(x) * s, float(y) * s}});
                open = true;
            }
        },
        [&](const swf::ShapeEdge& r) {
            openAt();
            if (!r.curved) {
                x += r.deltaX;
                y += r.deltaY;
                out.segments.push_back({OutlineSegment::Kind::LineTo, {}, {float(x) * s, float(y) * s}});
                return;
            }
            const int32_t cx = x + r.deltaX, cy = y + r.deltaY;
            x = cx + r.anchorDeltaX;
            y = cy + r.anchorDeltaY;
            out.segments.push_back({OutlineSegment::Kind::QuadTo, {float(cx) * s, float(cy) * s}, {float(x) * s, float(y) * s}});
        });
    return out;
}

EmbeddedFont EmbeddedFont::fromDefineFont(const swf::DefineFont& font, const swf::FontInfo* info)
{
    EmbeddedFont f;
    constexpr float kUnits = 1024;
    f.m_glyphs.reserve(font.glyphs.size());
    for (const auto& g : font.glyphs) {
        GlyphOutline o = outlineFromShape(g, kUnits);
        // DefineFont has no advances; the glyph's own width stands in.
        float maxX = 0;
        for (const auto& seg : o.segments)
            maxX = std::max(maxX, seg.to.x);
        o.advance = maxX;
        f.m_glyphs.push_back(std::move(o));
    }
    if (info) {
        f.m_name = fontNameOf(info->name);
        f.m_bold = info->bold;
        f.m_italic = info->italic;
        for (size_t i = 0; i < info->codes.size() && i < f.m_glyphs.size(); ++i) {
            f.m_byCode.emplace(char32_t(info->codes[i]), i);
            f.m_codes.push_back(char32_t(info->codes[i]));
        }
    }
    return f;
}

EmbeddedFont EmbeddedFont::fromDefinition(const swf::FontDefinition& font, bool finerUnits)
{
    EmbeddedFont f;
    const float units = finerUnits ? 20480.f : 1024.f;
    f.m_name = fontNameOf(font.name);
    f.m_bold = font.bold;
    f.m_italic = font.italic;
    f.m_glyphs.reserve(font.glyphs.size());
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        GlyphOutline o = outlineFromShape(font.glyphs[i], units);
        if (font.layout && i < font.layout->advances.size())
            o.advance = float(font.layout->advances[i]) / units;
        f.m_glyphs.push_back(std::move(o));
    }
    for (size_t i = 0; i < font.codes.size() && i < f.m_glyphs.size(); ++i) {
        f.m_byCode.emplace(char32_t(font.codes[i]), i);
        f.m_codes.push_back(char32_t(font.codes[i]));
    }
    if (font.layout) {
        f.m_hasLayout = true;
        f.m_metrics.ascent = float(font.layout->ascent) / units;
        f.m_metrics.descent = float(font.layout->descent) / units;
        f.m_metrics.leading = float(font.layout->leading) / units;
        for (const auto& k : font.layout->kerning)
            f.m_kerning[(uint64_t(k.code1) << 32) | k.code2] = float(k.adjustment) / units;
    }
    return f;
}

const GlyphOutline* EmbeddedFont::glyphFor(char32_t ch) const
{
    auto it = m_byCode.find(ch);
    return it == m_byCode.end() ? nullptr : &m_glyphs[it->second];
}

float EmbeddedFont::kerning(char32_t left, char32_t right) const
{
    auto it = m_kerning.find((uint64_t(left) << 32) | uint64_t(right));
    return it == m_kerning.end() ? 0.f : it->second;
}

const GlyphOutline* EmbeddedGlyphSource::glyph(const TextFormat& format, char32_t ch)
{
    const EmbeddedFont* f = m_find(format);
    return f ? f->glyphFor(ch) : nullptr;
}

FaceMetrics EmbeddedGlyphSource::metrics(const TextFormat& format)
{
    const EmbeddedFont* f = m_find(format);
    // A font the movie does not embed draws nothing and takes no height.
    return f ? f->metrics() : FaceMetrics{0, 0, 0};
}

float EmbeddedGlyphSource::kerning(const TextFormat& format, char32_t left, char32_t right)
{
    const EmbeddedFont* f = m_find(format);
    return f ? f->kerning(left, right) : 0.f;
}

} // namespace rt::text

#pragma once
// EmbeddedFont: a font a movie carries (DefineFont with DefineFontInfo, or
// DefineFont2/DefineFont3), turned into the em-unit outlines, advances and
// kerning the text code works with. Built once per font character by the
// movie library; immutable afterwards.

#include "runtime/text/GlyphOutline.h"
#include "runtime/text/TextLayout.h"
#include "swf/Tags.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace rt::text {

class EmbeddedFont {
public:
    static EmbeddedFont fromDefineFont(const swf::DefineFont& font, const swf::FontInfo* info);
    static EmbeddedFont fromDefinition(const swf::FontDefinition& font, bool finerUnits /* DefineFont3 */);

    const std::string& name() const { return m_name; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    size_t glyphCount() const { return m_glyphs.size(); }

    // The glyph of a glyph index (static text refers to glyphs by index).
    const GlyphOutline* glyphAt(size_t index) const { return index < m_glyphs.size() ? &m_glyphs[index] : nullptr; }
    // The character a glyph index stands for (0 when the font has no code table).
    char32_t codeAt(size_t index) const { return index < m_codes.size() ? m_codes[index] : 0; }
    // The glyph of a character, or nullptr when the font lacks it.
    const GlyphOutline* glyphFor(char32_t ch) const;
    float kerning(char32_t left, char32_t right) const; // em units
    FaceMetrics metrics() const { return m_metrics; }
    bool hasLayout() const { return m_hasLayout; }

private:
    std::string m_name;
    bool m_bold = false, m_italic = false, m_hasLayout = false;
    std::vector<GlyphOutline> m_glyphs;
    std::unordered_map<char32_t, size_t> m_byCode;
    std::vector<char32_t> m_codes; // by glyph index
    std::unordered_map<uint64_t, float> m_kerning;
    FaceMetrics m_metrics;
};

// A glyph source over the embedded fonts of a movie: `find` returns the font a
// format names (face, bold, italic), or nullptr. Text in fonts the movie does
// not embed is not drawn, as in Flash when a field uses embedded outlines.
class EmbeddedGlyphSource : public GlyphSource {
public:
    using Finder = std::function<const EmbeddedFont*(const TextFormat&)>;
    explicit EmbeddedGlyphSource(Finder find) : m_find(std::move(find)) {}
    const GlyphOutline* glyph(const TextFormat& format, char32_t ch) override;
    FaceMetrics metrics(const TextFormat& format) override;
    float kerning(const TextFormat& format, char32_t left, char32_t right) override;

private:
    Finder m_find;
};

// Converts a glyph's shape records (font units, y down) into an outline in em units.
GlyphOutline outlineFromShape(const swf::Shape& shape, float unitsPerEm);

} // namespace rt::text

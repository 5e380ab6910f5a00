#pragma once
// Text layout for text fields: breaks styled text into lines inside a field's
// box (word wrap, multi-line, paragraph ends), places every glyph with its
// format's face, size, colour, letter spacing and kerning, and aligns lines
// with margins, indents and leading as Flash Player does. The result is in
// pixels relative to the field's top-left corner, including Flash's 2-pixel
// gutter, so the runtime only has to transform and draw it.

#include "runtime/text/DeviceFonts.h"
#include "runtime/text/GlyphOutline.h"
#include "runtime/text/TextFormat.h"

#include <vector>

namespace rt::text {

// Supplies glyphs for a format: the system's device fonts, or a movie's
// embedded font. Outlines stay owned by the source and live as long as it.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // The glyph of ch in the format's face, or nullptr when the source has none
    // (the character is then skipped, as Flash skips missing embedded glyphs).
    virtual const GlyphOutline* glyph(const TextFormat& format, char32_t ch) = 0;
    virtual FaceMetrics metrics(const TextFormat& format) = 0;
    // Kerning between two characters, em units.
    virtual float kerning(const TextFormat& format, char32_t left, char32_t right) = 0;
};

// Device fonts as a glyph source.
class DeviceGlyphSource : public GlyphSource {
public:
    explicit DeviceGlyphSource(DeviceFonts& fonts) : m_fonts(fonts) {}
    const GlyphOutline* glyph(const TextFormat& format, char32_t ch) override;
    FaceMetrics metrics(const TextFormat& format) override;
    float kerning(const TextFormat& format, char32_t left, char32_t right) override;

private:
    int faceOf(const TextFormat& f);
    DeviceFonts& m_fonts;
};

struct LayoutBox {
    double width = 100;  // pixels, the field's bounds
    double height = 100; // pixels
    bool wordWrap = false;
    bool multiline = false;
    bool password = false; // every character is drawn as '*'
    int swfVersion = 8;    // of the field's movie (older ones measure lines differently)
};

struct PlacedGlyph {
    const GlyphOutline* outline = nullptr;
    float x = 0, y = 0; // pixels: pen position on the baseline
    float size = 12;    // pixels per em
    uint32_t color = 0; // 0xRRGGBB
    size_t charIndex = 0;
};

struct Underline {
    float x1 = 0, x2 = 0, y = 0; // pixels
    float thickness = 1;
    uint32_t color = 0;
};

struct LayoutLine {
    size_t begin = 0, end = 0; // characters of the line, end exclusive (paragraph end not included)
    float x = 0;               // pixels, left of the first glyph
    float top = 0;             // pixels
    float ascent = 0, descent = 0, leading = 0; // pixels
    float width = 0;           // pixels of glyphs
};

struct TextLayoutResult {
    std::vector<LayoutLine> lines;
    std::vector<PlacedGlyph> glyphs;
    std::vector<Underline> underlines;
    // For every character index and the end: the pen x before the character
    // (pixels, box space) and the line it is on; carets and hit tests use them.
    std::vector<float> caretX;
    std::vector<uint32_t> charLine;
    float textWidth = 0;  // pixels: the widest line
    float textHeight = 0; // pixels: all lines

    // The scroll values of a field whose box is `boxHeight` pixels high.
    int maxScroll(double boxHeight) const;
    int bottomScroll(int scroll, double boxHeight) const;
};

// Flash's gutter between a field's bounds and its text, pixels.
inline constexpr float kGutter = 2;

TextLayoutResult layoutText(const StyledText& text, const LayoutBox& box, GlyphSource& glyphs);

} // namespace rt::text

#pragma once
// A glyph's outline as the text code hands it to the display list: contours of
// lines and quadratic curves in em units (1.0 = the font size, y grows downward
// from the baseline, as on the stage). Device fonts and embedded fonts both
// arrive in this form, so layout and drawing need not know where a glyph came
// from.

#include <cstdint>
#include <vector>

namespace rt::text {

struct OutlinePoint {
    float x = 0, y = 0; // em units
};

struct OutlineSegment {
    enum class Kind : uint8_t { MoveTo, LineTo, QuadTo };
    Kind kind = Kind::MoveTo;
    OutlinePoint control; // QuadTo only
    OutlinePoint to;
};

struct GlyphOutline {
    std::vector<OutlineSegment> segments;
    float advance = 0; // em units
    bool evenOdd = false; // fill rule: embedded SWF glyphs even-odd, device glyphs non-zero
    bool empty() const { return segments.empty(); }
};

} // namespace rt::text

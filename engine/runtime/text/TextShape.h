#pragma once
// Turns laid-out text into a gfx::Shape the renderer draws: every glyph's
// outline scaled to its size and placed at its pen position, one fill per run
// of glyphs of one colour, and the underlines as rectangles. Coordinates are
// the field's local space in twips (20 per pixel), as for every character.

#include "gfx/Shape.h"
#include "runtime/text/TextLayout.h"

namespace rt::text {

// `alpha` multiplies every colour (a field's text colour can carry alpha in
// DefineText2 and DefineEditText).
gfx::ShapeRef textToShape(const TextLayoutResult& layout, uint8_t alpha = 255);

// Appends one glyph's outline to path: em units × size, then moved to (x, y);
// all in pixels, scaled to twips.
void appendGlyph(gfx::Path& path, const GlyphOutline& glyph, float size, float x, float y);

} // namespace rt::text

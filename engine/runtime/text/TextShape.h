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

#include "runtime/text/EmbeddedFont.h"
#include "swf/Tags.h"

#include <functional>

namespace rt::text {

// A static text (DefineText/DefineText2) as a shape in the text's own space,
// twips, before the definition's matrix: each record's glyphs in its font,
// height and colour, advancing by the recorded advances. Glyphs of fonts that
// `fontById` does not know are skipped.
gfx::ShapeRef staticTextShape(const swf::TextDefinition& text,
                              const std::function<const EmbeddedFont*(uint16_t fontId)>& fontById);

} // namespace rt::text

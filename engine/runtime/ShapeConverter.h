#pragma once
// Turns SWF shape records into gfx::Shape: per fill style, the edges that
// have the style on either side are joined into closed contours (edges with
// the style as fill0 are reversed, so every contour keeps the filled area on
// the same side); per line style, the edges drawn with it become a stroke
// path. Fills of a style group paint before its strokes; a later group (new
// styles) paints over the earlier ones. Morph shapes are interpolated into
// ordinary records first and go the same way.
//
// Results for shape characters are cached on the Character, so a shape is
// converted once per movie, not per frame. UI thread only.

#include "runtime/MovieLibrary.h"

#include "gfx/Shape.h"

#include <memory>

namespace rt {

// The converted shape of a DefineShape character (cached), never null.
std::shared_ptr<const gfx::Shape> shapeOfCharacter(const MovieLibrary& library, const Character& character);

// A morph shape at ratio 0..65535 (not cached here: MorphShape keeps its own).
std::shared_ptr<const gfx::Shape> morphShapeAt(const MovieLibrary& library, const Character& character, uint16_t ratio);

// Converts records with their initial styles. `library` resolves bitmap
// fills (may be null: bitmap fills then draw nothing). Shapes of
// DefineShape4 with the winding flag fill non-zero, the others even-odd.
std::shared_ptr<const gfx::Shape> convertShape(const swf::ShapeWithStyle& shape, const MovieLibrary* library,
                                               bool nonZero = false);

// Glyph outlines (font units) filled with one colour.
std::shared_ptr<const gfx::Shape> convertGlyph(const swf::Shape& glyph, gfx::Rgba color);

// Does point p (shape units) fall in one of the shape's fills or strokes?
// A stroke takes points at least `minHalfWidth` from its line (shape units;
// the default is half a pixel at the shape's own scale).
bool shapeContains(const gfx::Shape& shape, gfx::Point p, double minHalfWidth = 10.0);

} // namespace rt

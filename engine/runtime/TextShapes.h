#pragma once
// Shapes of static texts, cached per character.

#include "runtime/MovieLibrary.h"

#include "gfx/Shape.h"

namespace rt {

// The glyphs of a DefineText/DefineText2 in the text's space with the
// definition's matrix applied (so the result is in character space, twips).
std::shared_ptr<const gfx::Shape> staticTextShape(const MovieLibrary& library, const Character& character);

} // namespace rt

#pragma once
// Turns what the Player's levels show into a gfx::DisplayList for a viewport
// of a given size: the stage matrix of the scale mode (show all, no border,
// exact fit, no scale; the stage centred), the background (the movie's or
// BGColor's), the quality, and one command per visible shape, morph, text
// and bitmap with its concatenated matrix and colour transform. Mask objects
// (clip depth) become BeginMask/BeginMasked/EndMask around the depths they
// cover. Called by whoever presents frames, after Player::tick, on the
// Player's thread; it reads the display tree and fills the caches of
// converted shapes and decoded bitmaps.

#include "runtime/Player.h"

#include "gfx/DisplayList.h"

namespace rt {

// Stage twips -> viewport pixels for a stage rect (twips), a viewport in
// pixels and a scale mode.
gfx::Matrix stageMatrix(const swf::Rect& stage, int viewportWidth, int viewportHeight, StageScale mode);

gfx::Quality renderQuality(QualityLevel q);

// Fills `out` (cleared first) with the frame the player shows now.
void buildDisplayList(const Player& player, int viewportWidth, int viewportHeight, gfx::DisplayList& out);

// The same for one display object and its subtree under a given matrix
// (object's parent space -> pixels): thumbnails, tests.
void appendObject(const DisplayObject& object, const gfx::Matrix& parentToDevice, const gfx::ColorTransform& parentCx,
                  gfx::DisplayList& out);

// What one object shows in its own space, without its own matrix, colour
// transform, visibility, blend mode and filters (those of its children
// apply): BitmapData.draw. `toDevice` maps the object's space (twips) to
// pixels.
void appendContent(const DisplayObject& object, const gfx::Matrix& toDevice, const gfx::ColorTransform& cx,
                   gfx::DisplayList& out);

} // namespace rt

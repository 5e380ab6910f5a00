#pragma once
// A video character placed on a timeline (DefineVideoStream): it takes its
// place, depth and name like any display object and scripts see it as a
// Video. FIXME: its frames (VideoFrame) are not decoded, so it draws nothing.

#include "runtime/DisplayObject.h"

namespace rt {

class Video : public DisplayObject {
public:
    Video(std::shared_ptr<const MovieLibrary> library, const Character* character);
    // The stream's frame box (its width and height in pixels), twips.
    gfx::Rect localBounds() const override;
};

} // namespace rt

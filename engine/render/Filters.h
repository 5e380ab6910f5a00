#pragma once
// The SWF 8 bitmap filters, applied to a layer's off-screen surface.
//
// Each filter reads the surface inside `region` (the pixels the layer's
// content touched), writes its result back into the surface and grows
// `region` by how far the effect reaches (blur radius and offset), clamped
// to the surface. Blurs are box blurs run `passes` times, which approach a
// Gaussian as passes grow. Work buffers live in `scratch`, which the caller
// keeps between frames.

#include "gfx/Bitmap.h"
#include "gfx/Filter.h"
#include "render/Rasterizer.h"

#include <vector>

namespace render {

struct FilterScratch {
    std::vector<float> planes;
    std::vector<float> line;
    std::vector<uint32_t> effect;
};

void applyFilter(const gfx::Filter& filter, const gfx::BitmapView& surface, IRect& region, FilterScratch& scratch);

} // namespace render

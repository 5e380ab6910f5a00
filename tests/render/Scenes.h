#pragma once
// Test scenes: small display lists, each showing one feature of the
// renderer, built straight with the gfx types (shape units are pixels here,
// so a matrix of identity draws 1:1).

#include "gfx/DisplayList.h"

#include <functional>
#include <string>
#include <vector>

namespace render::test {

struct Scene {
    std::string name; // also the golden file's name
    int width = 96;
    int height = 96;
    std::function<gfx::DisplayList()> build;
};

const std::vector<Scene>& scenes();

// Helpers the tests share.
gfx::ShapeRef solidShape(const gfx::Path& p, gfx::Rgba c, gfx::FillRule rule = gfx::FillRule::NonZero);
gfx::BitmapRef checkerBitmap(int size, int cell);
gfx::Path star(double cx, double cy, double r);

} // namespace render::test

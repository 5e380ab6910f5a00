#pragma once
// Reading, writing and comparing test images (premultiplied RGBA8 PNGs via
// QImage: tests may use Qt Gui, the engine never does).

#include "gfx/Bitmap.h"

#include <string>

namespace render::test {

bool writePng(const gfx::Bitmap& b, const std::string& path);
// Loads a PNG into b (premultiplied); false when it cannot be read.
bool readPng(const std::string& path, gfx::Bitmap& b);

struct Difference {
    int maxChannel = 0;       // largest channel difference, 0..255
    int pixelsOver = 0;       // pixels whose difference exceeds the threshold
    int firstX = -1, firstY = -1;
};
Difference compare(const gfx::Bitmap& a, const gfx::Bitmap& b, int threshold);

} // namespace render::test

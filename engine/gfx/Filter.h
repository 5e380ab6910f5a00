#pragma once
// Bitmap filters of SWF 8 (the FILTERLIST of PlaceObject3), decoded.
//
// One struct carries every kind; each kind reads the fields its record has
// and ignores the rest. Distances and blur sizes are in device pixels: the
// runtime scales the record's values (pixels at 100 % stage zoom) by the
// stage scale when it emits a layer.

#include "gfx/Rgba.h"
#include "gfx/Styles.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gfx {

enum class FilterKind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
};

struct Filter {
    FilterKind kind = FilterKind::Blur;

    // Blur, shadow, glow, bevel and the gradient kinds.
    double blurX = 4;        // device pixels
    double blurY = 4;        // device pixels
    int passes = 1;          // box-blur passes, 1..15 (the record's quality)
    double strength = 1;     // multiplies the blurred alpha (8.8 in the record)
    double angle = 0.785398; // radians, direction of the offset
    double distance = 4;     // device pixels
    bool inner = false;      // inside the object's outline rather than outside
    bool knockout = false;   // the object itself is not drawn, only the effect
    bool hideObject = false; // drop shadow: SWF's CompositeSource clear
    bool onTop = false;      // bevels: the effect is drawn over the object

    Rgba color{0, 0, 0, 255};         // shadow / glow colour, bevel shadow
    Rgba highlight{255, 255, 255, 255}; // bevel highlight
    std::vector<GradientStop> gradient; // gradient glow / bevel

    // Convolution.
    int matrixX = 0;
    int matrixY = 0;
    std::vector<float> matrix; // matrixX * matrixY weights, row by row
    float divisor = 1;
    float bias = 0;
    Rgba defaultColor{0, 0, 0, 0};
    bool clamp = true;
    bool preserveAlpha = true;

    // Colour matrix: 4 rows of 5 (r, g, b, a, offset), offsets in 0..255 units,
    // applied to straight colours.
    std::array<float, 20> colorMatrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

} // namespace gfx

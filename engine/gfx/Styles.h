#pragma once
// Fill and line styles of shapes, as SWF's FILLSTYLE, LINESTYLE and
// LINESTYLE2 records describe them, already decoded.
//
// Colours are straight Rgba as in the records; the renderer applies the draw
// command's colour transform to each of them.

#include "gfx/Bitmap.h"
#include "gfx/Matrix.h"
#include "gfx/Rgba.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

enum class FillRule : uint8_t { NonZero, EvenOdd };

enum class FillKind : uint8_t { Solid, LinearGradient, RadialGradient, FocalGradient, Bitmap };

// What a gradient does past its first and last stop.
enum class Spread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };
// Colour space in which stops are interpolated.
enum class Interpolation : uint8_t { Normal = 0, LinearRgb = 1 };

struct GradientStop {
    uint8_t ratio = 0; // position 0..255 along the gradient
    Rgba color;
};

// A gradient lives in a square of gradient units from -16384 to 16384 on
// both axes (SWF's 32768-twip square); `matrix` maps it into shape units.
// Linear gradients run from x = -16384 (ratio 0) to 16384 (ratio 255);
// radial ones from the centre (ratio 0) to radius 16384 (ratio 255).
struct Gradient {
    static constexpr int kMaxStops = 15;
    static constexpr double kHalfSize = 16384.0; // gradient units

    Matrix matrix;
    Spread spread = Spread::Pad;
    Interpolation interpolation = Interpolation::Normal;
    // Focal gradients: where the focal point lies on the x axis, -1..1 of the radius.
    double focalPoint = 0;
    // Sorted by ratio; the renderer uses at most kMaxStops.
    std::vector<GradientStop> stops;
};

struct FillStyle {
    FillKind kind = FillKind::Solid;
    Rgba color;        // Solid
    Gradient gradient; // the gradient kinds
    // Bitmap fills: the bitmap (none draws nothing, as a missing character
    // does), and `bitmapMatrix` from bitmap pixels to shape units (SWF's
    // bitmap fill matrix: 20 twips per bitmap pixel at scale 1).
    std::shared_ptr<const Bitmap> bitmap;
    Matrix bitmapMatrix;
    bool bitmapRepeat = true; // false: clipped, edge pixels extend outwards
    bool bitmapSmooth = true; // bilinear at High quality; nearest otherwise

    static FillStyle solid(Rgba c)
    {
        FillStyle f;
        f.color = c;
        return f;
    }
};

enum class LineCap : uint8_t { Round = 0, None = 1, Square = 2 };
enum class LineJoin : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct LineStyle {
    double width = 20;  // shape units (twips for SWF shapes)
    Rgba color;         // used unless hasFill
    // Hairline: one device pixel wide at any scale.
    bool hairline = false;
    LineCap startCap = LineCap::Round;
    LineCap endCap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    double miterLimit = 3; // multiples of half the width, as LINESTYLE2's 8.8 factor
    // Keep the width from scaling with the object's transform in x or y; the
    // stroke then takes its width at the display list's stage scale.
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false; // LINESTYLE2: do not join the ends of a closed subpath
    // LINESTYLE2 filled strokes: the stroke area is painted with `fill`.
    bool hasFill = false;
    FillStyle fill;
};

} // namespace gfx

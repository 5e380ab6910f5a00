#pragma once
// What to draw in one frame, as plain commands.
//
// The runtime walks its display objects each frame and records a
// DisplayList; the renderer plays it into a pixel buffer. Commands are
// played in order. Coordinates: every matrix on a command maps its content
// (shape units, bitmap pixels) to device pixels of the render target, the
// stage matrix already folded in.
//
// Masks: BeginMask starts the mask's own content (draw commands whose
// colours are ignored: only their coverage counts); BeginMasked ends it and
// starts the content it clips; EndMask closes the pair. Masks nest, each
// inner one clipped by the outer ones as well.
//
// Layers: BeginLayer ... EndLayer draws its content off-screen, applies the
// layer's filters and composites it with its blend mode and alpha. The
// runtime emits a layer only for an object that needs one (a blend mode
// other than normal, filters, cache-as-bitmap).

#include "gfx/ColorTransform.h"
#include "gfx/Filter.h"
#include "gfx/Matrix.h"
#include "gfx/Shape.h"

#include <cstdint>
#include <variant>
#include <vector>

namespace gfx {

// Rendering quality; the runtime maps the Quality property onto it
// (AutoLow starts as Low, AutoHigh as High).
enum class Quality : uint8_t {
    Low,    // no anti-aliasing, bitmaps unsmoothed
    Medium, // anti-aliased, bitmaps unsmoothed
    High,   // anti-aliased, smoothed bitmaps smoothed
};

// SWF's BlendMode byte values (0 reads as normal too).
enum class BlendMode : uint8_t {
    Normal = 1,
    Layer = 2,
    Multiply = 3,
    Screen = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    Add = 8,
    Subtract = 9,
    Invert = 10,
    Alpha = 11,
    Erase = 12,
    Overlay = 13,
    Hardlight = 14,
};

// The scale-9 grid of a sprite: the inner rectangle, in shape units. Outside
// it the shape keeps its size at the display list's stage scale (corners do
// not stretch, edges stretch along their length only); inside it stretches
// to fill the rest of the placed bounds. Applied only to unrotated,
// unflipped matrices, as Flash does; gradients and bitmaps inside follow the
// plain matrix.
struct Scale9 {
    bool enabled = false;
    Rect grid;
};

struct DrawShape {
    ShapeRef shape;
    Matrix matrix;          // shape units -> device pixels
    ColorTransform cxform;  // applied to every colour of the shape
    Scale9 scale9;
};

struct DrawBitmap {
    BitmapRef bitmap;
    Matrix matrix;          // bitmap pixels -> device pixels
    ColorTransform cxform;
    bool smooth = true;     // bilinear at High quality
};

struct BeginMask {};
struct BeginMasked {};
struct EndMask {};

struct BeginLayer {
    BlendMode blend = BlendMode::Normal;
    float alpha = 1;              // 0..1, applied when the layer is composited
    std::vector<Filter> filters;  // in order
};
struct EndLayer {};

using Command = std::variant<DrawShape, DrawBitmap, BeginMask, BeginMasked, EndMask, BeginLayer, EndLayer>;

struct DisplayList {
    // The whole target is cleared to this first (the movie's or BGColor's
    // colour; alpha 0 gives a transparent stage).
    Rgba background{255, 255, 255, 255};
    Quality quality = Quality::High;
    // Device pixels per root unit at the current stage transform (1/20 for
    // twips at 100 %): the width no-scale strokes are drawn at.
    double stageScale = 1.0 / 20.0;
    std::vector<Command> commands;

    void clear() { commands.clear(); }
    void drawShape(ShapeRef shape, const Matrix& m, const ColorTransform& cx = {})
    {
        commands.emplace_back(DrawShape{std::move(shape), m, cx, {}});
    }
    void drawBitmap(BitmapRef bitmap, const Matrix& m, const ColorTransform& cx = {}, bool smooth = true)
    {
        commands.emplace_back(DrawBitmap{std::move(bitmap), m, cx, smooth});
    }
    void beginMask() { commands.emplace_back(BeginMask{}); }
    void beginMasked() { commands.emplace_back(BeginMasked{}); }
    void endMask() { commands.emplace_back(EndMask{}); }
    void beginLayer(BlendMode blend, float alpha = 1, std::vector<Filter> filters = {})
    {
        commands.emplace_back(BeginLayer{blend, alpha, std::move(filters)});
    }
    void endLayer() { commands.emplace_back(EndLayer{}); }
};

} // namespace gfx

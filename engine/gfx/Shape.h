#pragma once
// A prebuilt, immutable vector shape.
//
// The runtime converts a shape character (its SWF edge records) once into a
// Shape: closed fill paths, each with its style and fill rule, and strokes,
// each with its line style, in the order they paint. It then shares it with
// every display-list command that draws the character through
// std::shared_ptr<const Shape>; nothing changes it afterwards, so the
// renderer may cache what it derives from a shape by its address. Morph
// shapes are interpolated by the runtime into a fresh Shape per ratio.

#include "gfx/Path.h"
#include "gfx/Styles.h"

#include <memory>
#include <vector>

namespace gfx {

struct ShapeFill {
    Path path;
    FillStyle style;
    FillRule rule = FillRule::NonZero;
};

struct ShapeStroke {
    Path path;
    LineStyle style;
};

class Shape {
public:
    // One painted element: a fill or a stroke (exactly one of the two is used).
    struct Element {
        bool isStroke = false;
        ShapeFill fill;
        ShapeStroke stroke;
    };

    void addFill(Path path, FillStyle style, FillRule rule = FillRule::NonZero);
    void addStroke(Path path, LineStyle style);

    // Elements in paint order.
    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }

    // Bounds in shape units, strokes outset by half their width (hairlines
    // not, as their width is in device pixels).
    const Rect& bounds() const { return m_bounds; }

private:
    std::vector<Element> m_elements;
    Rect m_bounds;
};

using ShapeRef = std::shared_ptr<const Shape>;
using BitmapRef = std::shared_ptr<const Bitmap>;

} // namespace gfx

#include "gfx/Shape.h"

#include <algorithm>

namespace gfx {

namespace {

// Rect::united treats a zero-width box (a vertical line) as empty; shapes
// must still count it, so bounds grow point by point here.
Rect grow(const Rect& acc, bool& any, const Rect& add)
{
    if (!any) {
        any = true;
        return add;
    }
    return {std::min(acc.x0, add.x0), std::min(acc.y0, add.y0), std::max(acc.x1, add.x1), std::max(acc.y1, add.y1)};
}

} // namespace

void Shape::addFill(Path path, FillStyle style, FillRule rule)
{
    if (path.isEmpty())
        return;
    bool any = !m_elements.empty();
    m_bounds = grow(m_bounds, any, path.bounds());
    Element e;
    e.fill = ShapeFill{std::move(path), std::move(style), rule};
    m_elements.push_back(std::move(e));
}

void Shape::addStroke(Path path, LineStyle style)
{
    if (path.isEmpty())
        return;
    bool any = !m_elements.empty();
    Rect b = path.bounds();
    if (!style.hairline)
        b = b.outset(style.width / 2 * std::max(1.0, style.join == LineJoin::Miter ? style.miterLimit : 1.0));
    m_bounds = grow(m_bounds, any, b);
    Element e;
    e.isStroke = true;
    e.stroke = ShapeStroke{std::move(path), std::move(style)};
    m_elements.push_back(std::move(e));
}

} // namespace gfx

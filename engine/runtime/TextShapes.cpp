#include "runtime/TextShapes.h"

#include "runtime/DisplayObject.h"
#include "runtime/MovieFonts.h"
#include "runtime/text/TextShape.h"

namespace rt {

std::shared_ptr<const gfx::Shape> staticTextShape(const MovieLibrary& library, const Character& c)
{
    if (c.shapeCache)
        return c.shapeCache;
    const swf::TextDefinition* def = c.as<swf::DefineText>();
    if (!def)
        def = c.as<swf::DefineText2>();
    if (!def) {
        c.shapeCache = std::make_shared<gfx::Shape>();
        return c.shapeCache;
    }
    MovieFonts& fonts = library.fonts();
    gfx::ShapeRef inTextSpace = text::staticTextShape(*def, [&fonts](uint16_t id) { return fonts.embeddedFont(id); });
    // Put the definition's matrix into the paths so the shape is in character space.
    auto out = std::make_shared<gfx::Shape>();
    gfx::Matrix m = toMatrix(def->matrix);
    for (const auto& el : inTextSpace->elements()) {
        if (el.isStroke)
            out->addStroke(el.stroke.path.transformed(m), el.stroke.style);
        else
            out->addFill(el.fill.path.transformed(m), el.fill.style, el.fill.rule);
    }
    c.shapeCache = out;
    return c.shapeCache;
}

} // namespace rt

#pragma once
// The vector content a script draws into a movie clip with the drawing API
// (moveTo, lineTo, curveTo, beginFill, lineStyle, endFill, clear). It paints
// under the clip's children. The Drawing keeps what was drawn as fills and
// strokes in twips of the clip's space and hands the renderer one immutable
// gfx::Shape, rebuilt only after something changed. Owned by its MovieClip;
// only the Player's thread touches it.
//
// Pen rules as Flash has them: a fill or a line starts at the pen; a fill
// still open paints as if closed; endFill (or a new beginFill) closes the
// fill back to where it started, stroking the closing edge with the line
// style in use; a new line style starts a new stroke at the pen.

#include "gfx/Shape.h"

#include <memory>
#include <optional>
#include <vector>

namespace rt {

class ScriptBitmap;

class Drawing {
public:
    // No line is drawn until lineStyle gives one; nullopt ends lines.
    void lineStyle(std::optional<gfx::LineStyle> style);
    const std::optional<gfx::LineStyle>& currentLine() const { return m_line; }
    void beginFill(const gfx::FillStyle& style);
    // beginBitmapFill with a script's bitmap: the fill paints the pixels as
    // they are whenever the shape is drawn (`style` gives the matrix,
    // repeat and smoothing).
    void beginBitmapFill(const gfx::FillStyle& style, std::shared_ptr<ScriptBitmap> pixels);
    void endFill();
    void moveTo(gfx::Point p); // twips
    void lineTo(gfx::Point p);
    void curveTo(gfx::Point control, gfx::Point p);
    // Forgets everything drawn and the line style.
    void clear();

    bool isEmpty() const;
    // What was drawn, as one shape in twips (never null).
    std::shared_ptr<const gfx::Shape> shape() const;

private:
    struct Item {
        bool isStroke = false;
        gfx::Path path;
        gfx::FillStyle fill;
        gfx::LineStyle line;
        std::shared_ptr<ScriptBitmap> pixels; // a bitmap fill that follows a script's bitmap
    };
    std::vector<Item> m_done;

    bool m_filling = false;
    gfx::FillStyle m_fill;
    std::shared_ptr<ScriptBitmap> m_fillPixels;
    gfx::Path m_fillPath;
    gfx::Point m_fillStart;
    bool m_fillHasEdges = false;

    std::optional<gfx::LineStyle> m_line;
    gfx::Path m_linePath;

    gfx::Point m_pen;
    bool m_penMoved = false; // a moveTo since the stroke path's last point

    mutable std::shared_ptr<const gfx::Shape> m_cache;
    // The frames of the script bitmaps the cached shape paints with, in the
    // order of their fills: a new frame of any makes the shape again.
    mutable std::vector<gfx::BitmapRef> m_cacheFrames;
    std::vector<gfx::BitmapRef> scriptFrames() const;

    void changed() { m_cache.reset(); }
    void commitLine();
    void commitFill();
    void edge(gfx::Point control, gfx::Point p, bool curve);
};

} // namespace rt

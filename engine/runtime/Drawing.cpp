#include "runtime/Drawing.h"

#include "runtime/ScriptBitmap.h"

namespace rt {

namespace {

bool hasEdges(const gfx::Path& p)
{
    for (gfx::Path::Verb v : p.verbs())
        if (v == gfx::Path::Verb::Line || v == gfx::Path::Verb::Quad)
            return true;
    return false;
}

} // namespace

void Drawing::lineStyle(std::optional<gfx::LineStyle> style)
{
    commitLine();
    m_line = std::move(style);
    m_penMoved = true;
    changed();
}

void Drawing::beginFill(const gfx::FillStyle& style)
{
    if (m_filling)
        endFill();
    // Lines drawn so far paint under the new fill.
    commitLine();
    m_filling = true;
    m_fill = style;
    m_fillPixels.reset();
    m_fillPath.clear();
    m_fillPath.moveTo(m_pen.x, m_pen.y);
    m_fillStart = m_pen;
    m_fillHasEdges = false;
    changed();
}

void Drawing::beginBitmapFill(const gfx::FillStyle& style, std::shared_ptr<ScriptBitmap> pixels)
{
    beginFill(style);
    m_fillPixels = std::move(pixels);
}

void Drawing::endFill()
{
    if (!m_filling)
        return;
    if (m_fillHasEdges && (m_pen.x != m_fillStart.x || m_pen.y != m_fillStart.y))
        edge(m_fillStart, m_fillStart, false);
    commitFill();
    commitLine();
    m_filling = false;
    changed();
}

void Drawing::moveTo(gfx::Point p)
{
    if (m_filling) {
        // The fill's open subpath closes, with a line in the current line
        // style as endFill closes it; a new one starts here.
        if (m_fillHasEdges && (m_pen.x != m_fillStart.x || m_pen.y != m_fillStart.y))
            edge(m_fillStart, m_fillStart, false);
        m_fillPath.moveTo(p.x, p.y);
        m_fillStart = p;
    }
    m_pen = p;
    m_penMoved = true;
}

void Drawing::lineTo(gfx::Point p)
{
    edge(p, p, false);
}

void Drawing::curveTo(gfx::Point control, gfx::Point p)
{
    edge(control, p, true);
}

void Drawing::edge(gfx::Point control, gfx::Point p, bool curve)
{
    if (m_filling) {
        if (curve)
            m_fillPath.quadTo(control.x, control.y, p.x, p.y);
        else
            m_fillPath.lineTo(p.x, p.y);
        m_fillHasEdges = true;
    }
    if (m_line) {
        if (m_penMoved || m_linePath.isEmpty())
            m_linePath.moveTo(m_pen.x, m_pen.y);
        if (curve)
            m_linePath.quadTo(control.x, control.y, p.x, p.y);
        else
            m_linePath.lineTo(p.x, p.y);
    }
    m_penMoved = false;
    m_pen = p;
    changed();
}

void Drawing::clear()
{
    m_done.clear();
    m_filling = false;
    m_fillPath.clear();
    m_fillHasEdges = false;
    m_line.reset();
    m_linePath.clear();
    m_pen = {};
    m_penMoved = false;
    changed();
}

void Drawing::commitLine()
{
    if (m_line && hasEdges(m_linePath))
        m_done.push_back(Item{true, m_linePath, {}, *m_line, nullptr});
    m_linePath.clear();
    m_penMoved = true;
}

void Drawing::commitFill()
{
    if (m_fillHasEdges)
        m_done.push_back(Item{false, m_fillPath, m_fill, {}, m_fillPixels});
    m_fillPath.clear();
    m_fillHasEdges = false;
}

bool Drawing::isEmpty() const
{
    return m_done.empty() && !(m_filling && m_fillHasEdges) && !(m_line && hasEdges(m_linePath));
}

std::vector<gfx::BitmapRef> Drawing::scriptFrames() const
{
    std::vector<gfx::BitmapRef> frames;
    for (const Item& it : m_done)
        if (it.pixels)
            frames.push_back(it.pixels->frame());
    if (m_filling && m_fillHasEdges && m_fillPixels)
        frames.push_back(m_fillPixels->frame());
    return frames;
}

std::shared_ptr<const gfx::Shape> Drawing::shape() const
{
    std::vector<gfx::BitmapRef> frames = scriptFrames();
    if (m_cache && frames == m_cacheFrames)
        return m_cache;
    auto s = std::make_shared<gfx::Shape>();
    size_t nextFrame = 0;
    auto add = [&](const Item& it) {
        if (it.isStroke) {
            s->addStroke(it.path, it.line);
        } else if (it.pixels) {
            gfx::FillStyle fill = it.fill;
            fill.bitmap = frames[nextFrame++];
            s->addFill(it.path, fill, gfx::FillRule::EvenOdd);
        } else {
            s->addFill(it.path, it.fill, gfx::FillRule::EvenOdd);
        }
    };
    for (const Item& it : m_done)
        add(it);
    // What is still open paints too: the fill as if closed.
    if (m_filling && m_fillHasEdges)
        add(Item{false, m_fillPath, m_fill, {}, m_fillPixels});
    if (m_line && hasEdges(m_linePath))
        add(Item{true, m_linePath, {}, *m_line, nullptr});
    m_cache = s;
    m_cacheFrames = std::move(frames);
    return m_cache;
}

} // namespace rt

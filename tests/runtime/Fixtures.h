#pragma once
// Small movies built in code for the runtime's tests: a timeline writer
// (place, move, remove, frames, labels, actions) and shape helpers, making
// swf::Movie values directly from records.

#include "swf/Movie.h"

#include <memory>
#include <string>
#include <vector>

namespace fx {

inline swf::Matrix at(int32_t x, int32_t y, double sx = 1, double sy = 1)
{
    swf::Matrix m;
    m.translateX = x;
    m.translateY = y;
    m.scaleX = int32_t(sx * 65536);
    m.scaleY = int32_t(sy * 65536);
    return m;
}

class Frames {
public:
    Frames& place(uint16_t id, uint16_t depth, swf::Matrix m = {}, std::string name = {})
    {
        swf::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = m;
        if (!name.empty())
            p.name = name;
        return add(swf::Tag::of(p));
    }
    Frames& placeRecord(swf::PlaceObject2 p) { return add(swf::Tag::of(std::move(p))); }
    Frames& mask(uint16_t id, uint16_t depth, uint16_t clipDepth, swf::Matrix m = {})
    {
        swf::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = m;
        p.clipDepth = clipDepth;
        return add(swf::Tag::of(p));
    }
    Frames& move(uint16_t depth, swf::Matrix m)
    {
        swf::PlaceObject2 p;
        p.move = true;
        p.depth = depth;
        p.matrix = m;
        return add(swf::Tag::of(p));
    }
    Frames& moveRatio(uint16_t depth, uint16_t ratio)
    {
        swf::PlaceObject2 p;
        p.move = true;
        p.depth = depth;
        p.ratio = ratio;
        return add(swf::Tag::of(p));
    }
    Frames& replace(uint16_t depth, uint16_t id)
    {
        swf::PlaceObject2 p;
        p.move = true;
        p.depth = depth;
        p.characterId = id;
        return add(swf::Tag::of(p));
    }
    Frames& color(uint16_t depth, swf::CXForm cx)
    {
        swf::PlaceObject2 p;
        p.move = true;
        p.depth = depth;
        p.cxform = cx;
        return add(swf::Tag::of(p));
    }
    Frames& remove(uint16_t depth) { return add(swf::Tag::of(swf::RemoveObject2{depth})); }
    Frames& label(std::string name)
    {
        swf::FrameLabel l;
        l.name = std::move(name);
        return add(swf::Tag::of(l));
    }
    // A DoAction holding `marker` bytes (the tests' hooks read them back).
    Frames& action(std::string marker)
    {
        swf::DoAction a;
        a.actions.assign(marker.begin(), marker.end());
        return add(swf::Tag::of(a));
    }
    Frames& show() { return add(swf::Tag::of(swf::ShowFrame{})), ++m_frames, *this; }
    Frames& add(swf::Tag t)
    {
        m_tags.push_back(std::move(t));
        return *this;
    }
    int frames() const { return m_frames; }
    std::vector<swf::Tag> m_tags;
    int m_frames = 0;
};

class Maker : public Frames {
public:
    explicit Maker(int w = 200, int h = 100, double fps = 12)
    {
        movie.header.version = 8;
        movie.header.frameSize = {0, w * 20, 0, h * 20};
        movie.header.frameRate = uint16_t(fps * 256);
    }

    uint16_t define(swf::Tag t)
    {
        m_defs.push_back(std::move(t));
        return m_next++;
    }
    uint16_t nextId() const { return m_next; }

    // A DefineShape3 of fills/lines and records.
    uint16_t shape(swf::ShapeWithStyle s, swf::Rect bounds)
    {
        swf::DefineShape3 d;
        d.shapeId = m_next;
        d.bounds = bounds;
        d.shape = std::move(s);
        return define(swf::Tag::of(d));
    }
    // A DefineShape4: line styles with caps, joins and fills.
    uint16_t shape4(swf::ShapeWithStyle s, swf::Rect bounds)
    {
        swf::DefineShape4 d;
        d.shapeId = m_next;
        d.bounds = bounds;
        d.edgeBounds = bounds;
        d.shape = std::move(s);
        return define(swf::Tag::of(d));
    }
    uint16_t rect(int32_t x, int32_t y, int32_t w, int32_t h, swf::RGBA c);
    uint16_t sprite(const Frames& f)
    {
        swf::DefineSprite s;
        s.spriteId = m_next;
        s.frameCount = uint16_t(f.frames());
        s.tags.assign(f.m_tags.begin(), f.m_tags.end());
        s.tags.push_back(swf::Tag::of(swf::End{}));
        return define(swf::Tag::of(s));
    }
    void background(swf::RGBA c) { m_defs.insert(m_defs.begin(), swf::Tag::of(swf::SetBackgroundColor{c})); }
    void exportAs(uint16_t id, std::string name)
    {
        swf::ExportAssets e;
        e.assets.push_back({id, std::move(name)});
        m_defs.push_back(swf::Tag::of(e));
    }

    std::shared_ptr<const swf::Movie> build() const
    {
        auto m = std::make_shared<swf::Movie>(movie);
        m->tags = m_defs;
        m->tags.insert(m->tags.end(), m_tags.begin(), m_tags.end());
        m->tags.push_back(swf::Tag::of(swf::End{}));
        m->header.frameCount = uint16_t(frames());
        return m;
    }

    swf::Movie movie;

private:
    std::vector<swf::Tag> m_defs;
    uint16_t m_next = 1;
};

// Records of a closed polygon (absolute twips) with the given styles.
void polygon(swf::Shape& s, const std::vector<std::pair<int32_t, int32_t>>& pts, uint32_t fill1, uint32_t line = 0);
// Records of an ellipse of quadratic curves.
void ellipse(swf::Shape& s, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t fill1, uint32_t line = 0);

inline swf::LineStyle lineStyle(uint16_t widthTwips, swf::RGBA c)
{
    swf::LineStyle l;
    l.width = widthTwips;
    l.color = c;
    return l;
}

inline swf::ButtonRecord buttonRecord(uint8_t states, uint16_t id, uint16_t depth)
{
    swf::ButtonRecord r;
    r.states = states;
    r.characterId = id;
    r.placeDepth = depth;
    return r;
}

inline swf::FillStyle solid(swf::RGBA c)
{
    swf::FillStyle f;
    f.color = c;
    return f;
}

} // namespace fx

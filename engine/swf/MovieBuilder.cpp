// The movie builder: timelines, shapes drawn with a pen, fonts, buttons and
// the movie that collects them.

#include "swf/MovieBuilder.h"

#include "swf/Container.h"

#include <algorithm>
#include <cmath>

namespace swf {

// --- Timeline ------------------------------------------------------------------

Timeline& Timeline::place(uint16_t characterId, uint16_t depth, const Matrix& matrix, std::string name)
{
    // Sets both a depth and a character, which places a new instance; move() below leaves the
    // character out.
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = characterId;
    p.matrix = matrix;
    // An empty name leaves the record's name field at its default instead of storing an empty
    // string.
    if (!name.empty())
        p.name = std::move(name);
    return place(std::move(p));
}

// Tag::of takes the tag code from the record's type, so the two overloads differ only in the tag
// they write.
Timeline& Timeline::place(PlaceObject2 record) { return add(Tag::of(std::move(record))); }
Timeline& Timeline::place(PlaceObject3 record) { return add(Tag::of(std::move(record))); }

// With the move flag and no character id, the record changes the matrix of whatever already stands
// at this depth.
Timeline& Timeline::move(uint16_t depth, const Matrix& matrix)
{
    PlaceObject2 p;
    p.move = true;
    p.depth = depth;
    p.matrix = matrix;
    return place(std::move(p));
}

Timeline& Timeline::remove(uint16_t depth) { return add(Tag::of(RemoveObject2{depth})); }

Timeline& Timeline::label(std::string name, bool namedAnchor) { return add(Tag::of(FrameLabel{std::move(name), namedAnchor})); }

Timeline& Timeline::doAction(std::vector<uint8_t> actions)
{
    DoAction a;
    a.actions.assign(actions.begin(), actions.end());
    return add(Tag::of(std::move(a)));
}

Timeline& Timeline::startSound(uint16_t soundId, SoundInfo info) { return add(Tag::of(StartSound{soundId, std::move(info)})); }

// The other timeline calls end here. The tag is appended as given, and a ShowFrame passed in
// directly is not counted in m_frames; showFrame() does both.
Timeline& Timeline::add(Tag tag)
{
    m_tags.push_back(std::move(tag));
    return *this;
}

Timeline& Timeline::showFrame()
{
    ++m_frames;
    return add(Tag::of(ShowFrame{}));
}

// A timeline's tags with any open frame closed and an End.
static std::vector<Tag> closedTags(const std::vector<Tag>& tags, int& frames)
{
    // Works on a copy, so a builder can be built, extended and built again.
    std::vector<Tag> out = tags;
    // Tags after the last ShowFrame belong to a frame not yet shown. With place, showFrame, place
    // the last placement gets its own ShowFrame and the count goes from 1 to 2.
    if (out.empty() || out.back().code != uint16_t(TagCode::ShowFrame)) {
        bool hasControl = !out.empty();
        // An empty timeline still gets one frame: ShowFrame, End and a count of 1.
        if (hasControl || frames == 0) {
            out.push_back(Tag::of(ShowFrame{}));
            ++frames;
        }
    }
    out.push_back(Tag::of(End{}));
    return out;
}

DefineSprite SpriteBuilder::build(uint16_t spriteId) const
{
    // A local copy, since closedTags() may raise the count and build() must leave the builder
    // unchanged.
    int frames = m_frames;
    DefineSprite s;
    s.spriteId = spriteId;
    const std::vector<Tag> tags = closedTags(m_tags, frames);
    s.tags.assign(tags.begin(), tags.end());
    s.frameCount = uint16_t(frames);
    return s;
}

// --- ShapeBuilder ----------------------------------------------------------------

uint32_t ShapeBuilder::addFill(FillStyle fill)
{
    m_styles.fills.push_back(std::move(fill));
    // Indices are 1-based, as in shape records: the first fill is 1, and 0 is left to mean no
    // fill.
    return uint32_t(m_styles.fills.size());
}

uint32_t ShapeBuilder::solidFill(RGBA color)
{
    // The type is not set, so this relies on FillStyle's default.
    FillStyle f;
    f.color = color;
    return addFill(f);
}

uint32_t ShapeBuilder::linearGradient(const Matrix& matrix, std::vector<GradRecord> stops)
{
    FillStyle f;
    f.type = FillType::LinearGradient;
    f.matrix = matrix;
    f.gradient.records.assign(stops.begin(), stops.end());
    return addFill(std::move(f));
}

uint32_t ShapeBuilder::radialGradient(const Matrix& matrix, std::vector<GradRecord> stops, int16_t focalPoint)
{
    FillStyle f;
    // A focal point of 0 is the centre and needs no focal gradient; any other value, negative ones
    // too, selects the focal type.
    f.type = focalPoint ? FillType::FocalRadialGradient : FillType::RadialGradient;
    f.matrix = matrix;
    f.gradient.records.assign(stops.begin(), stops.end());
    f.gradient.focalPoint = focalPoint;
    return addFill(std::move(f));
}

uint32_t ShapeBuilder::bitmapFill(uint16_t bitmapId, const Matrix& matrix, bool repeat, bool smooth)
{
    FillStyle f;
    // Two flags pick one of four types; repeat without smooth, for example, gives
    // NonSmoothedRepeatingBitmap.
    f.type = repeat ? (smooth ? FillType::RepeatingBitmap : FillType::NonSmoothedRepeatingBitmap)
                    : (smooth ? FillType::ClippedBitmap : FillType::NonSmoothedClippedBitmap);
    f.bitmapId = bitmapId;
    f.matrix = matrix;
    return addFill(f);
}

uint32_t ShapeBuilder::addLine(LineStyle line)
{
    m_styles.lines.push_back(std::move(line));
    // 1-based like the fills, but numbered separately; the result is meant for setLine().
    return uint32_t(m_styles.lines.size());
}

uint32_t ShapeBuilder::lineStyle(uint16_t widthTwips, RGBA color)
{
    LineStyle l;
    l.width = widthTwips;
    l.color = color;
    return addLine(l);
}

// Opens a change record if none is waiting. Setters and moveTo() called between two edges thus
// merge into one record, which the next edge writes out: setFill1(1), setLine(1), moveTo(0, 0) and
// lineTo(20, 0) give one change and one edge. A change with no edge after it stays pending and
// does not appear in shape() or glyph().
void ShapeBuilder::styleChange()
{
    if (!m_pendingChange) {
        // Starts from a blank record, so flags of the change already written are not repeated.
        m_change = StyleChange{};
        m_pendingChange = true;
    }
}

ShapeBuilder& ShapeBuilder::setFill0(uint32_t index)
{
    styleChange();
    // The flag marks the index as present in the record; without it the previous fill stays in
    // force. Index 0 with the flag set turns the fill off.
    m_change.hasFill0 = true;
    m_change.fill0 = index;
    return *this;
}

ShapeBuilder& ShapeBuilder::setFill1(uint32_t index)
{
    styleChange();
    m_change.hasFill1 = true;
    m_change.fill1 = index;
    return *this;
}

ShapeBuilder& ShapeBuilder::setLine(uint32_t index)
{
    styleChange();
    m_change.hasLine = true;
    m_change.line = index;
    return *this;
}

void ShapeBuilder::include(int32_t x, int32_t y)
{
    if (!m_hasPoint) {
        // The first point sets the whole box, so the origin is not drawn in by accident: (100, 50)
        // gives {100, 100, 50, 50} in the order xMin, xMax, yMin, yMax.
        m_bounds = {x, x, y, y};
        m_hasPoint = true;
        return;
    }
    m_bounds.xMin = std::min(m_bounds.xMin, x);
    m_bounds.xMax = std::max(m_bounds.xMax, x);
    m_bounds.yMin = std::min(m_bounds.yMin, y);
    m_bounds.yMax = std::max(m_bounds.yMax, y);
}

// Moves the pen without touching the bounds. The point counts once an edge starts from it, so a
// move that draws nothing does not widen the box.
ShapeBuilder& ShapeBuilder::moveTo(int32_t x, int32_t y)
{
    styleChange();
    m_change.hasMove = true;
    m_change.moveX = x;
    m_change.moveY = y;
    m_x = x;
    m_y = y;
    return *this;
}

ShapeBuilder& ShapeBuilder::lineTo(int32_t x, int32_t y)
{
    // The pending change must come before the edge, because styles and moves apply to the records
    // that follow them.
    if (m_pendingChange) {
        m_shape.addChange(m_change);
        m_pendingChange = false;
    }
    include(m_x, m_y);
    // Edges are stored relative to the pen: from (100, 100), lineTo(300, 100) stores (200, 0). The
    // pen must therefore be updated after this line, not before.
    m_shape.addEdge(ShapeEdge::straight(x - m_x, y - m_y));
    m_x = x;
    m_y = y;
    include(x, y);
    return *this;
}

ShapeBuilder& ShapeBuilder::curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY)
{
    if (m_pendingChange) {
        m_shape.addChange(m_change);
        m_pendingChange = false;
    }
    include(m_x, m_y);
    // The control point is relative to the pen and the anchor relative to the control point. From
    // (0, 0) with control (100, 0) and anchor (100, 100) this stores 100, 0, 0, 100.
    m_shape.addEdge(ShapeEdge::curve(controlX - m_x, controlY - m_y, anchorX - controlX, anchorY - controlY));
    // The control point bounds the curve; close enough for a bounding box.
    include(controlX, controlY);
    include(anchorX, anchorY);
    m_x = anchorX;
    m_y = anchorY;
    return *this;
}

ShapeBuilder& ShapeBuilder::rect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Drawn right, down, left and back up to the start, so the outline closes. With positive sizes
    // the inside lies to the right of the path, the side that fill 1 paints.
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    return lineTo(x, y);
}

ShapeBuilder& ShapeBuilder::ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    // Eight 45-degree arcs; each control point lies on the tangents' crossing,
    // at radius / cos(22.5 degrees).
    const double k = 1.0 / std::cos(M_PI / 8);
    // Starts at angle 0 and goes round with growing y, the same direction as rect(), so the inside
    // is again on the fill 1 side.
    moveTo(cx + rx, cy);
    for (int i = 1; i <= 8; ++i) {
        // Arc i runs to i * 45 degrees with its control point halfway. For radii of 1000 the first
        // arc has its control point at (1000, 414) and its anchor at (707, 707) from the centre;
        // the eighth rounds back exactly onto the start.
        double mid = (i - 0.5) * M_PI / 4, end = i * M_PI / 4;
        curveTo(cx + int32_t(std::lround(rx * k * std::cos(mid))), cy + int32_t(std::lround(ry * k * std::sin(mid))),
                cx + int32_t(std::lround(rx * std::cos(end))), cy + int32_t(std::lround(ry * std::sin(end))));
    }
    return *this;
}

// Returns copies of the styles and of the records written so far, so drawing may go on afterwards.
ShapeWithStyle ShapeBuilder::shape() const
{
    ShapeWithStyle s;
    s.styles = m_styles;
    s.shape = m_shape;
    return s;
}

Rect ShapeBuilder::bounds() const
{
    // m_bounds follows the bare path; a stroke reaches half its width beyond it on each side.
    Rect b = m_bounds;
    uint16_t widest = 0;
    // Looks at every line style added, whether an edge uses it or not. With a widest line of 40
    // twips the box grows by 20 on each side.
    for (const auto& l : m_styles.lines)
        widest = std::max(widest, l.width);
    b.xMin -= widest / 2;
    b.yMin -= widest / 2;
    b.xMax += widest / 2;
    b.yMax += widest / 2;
    return b;
}

Tag ShapeBuilder::build(uint16_t shapeId) const
{
    // These line features have no place in the older line style record, so one line using any of
    // them switches the whole shape to DefineShape4.
    bool needs4 = std::any_of(m_styles.lines.begin(), m_styles.lines.end(), [](const LineStyle& l) {
        return l.hasFill || l.startCapStyle || l.endCapStyle || l.joinStyle || l.noHScale || l.noVScale || l.pixelHinting || l.noClose;
    });
    if (needs4) {
        DefineShape4 s;
        s.shapeId = shapeId;
        s.bounds = bounds();
        // DefineShape4 carries two boxes: one with the stroke width included and this one for the
        // path alone.
        s.edgeBounds = m_bounds;
        s.shape = shape();
        return Tag::of(std::move(s));
    }
    DefineShape3 s;
    s.shapeId = shapeId;
    s.bounds = bounds();
    s.shape = shape();
    return Tag::of(std::move(s));
}

Shape ShapeBuilder::glyph() const
{
    // Leaves the styles behind, since glyph records carry none of their own.
    return m_shape;
}

// --- FontBuilder ------------------------------------------------------------------

FontBuilder& FontBuilder::metrics(uint16_t ascent, uint16_t descent, int16_t leading)
{
    m_ascent = ascent;
    m_descent = descent;
    m_leading = leading;
    return *this;
}

FontBuilder& FontBuilder::glyph(uint16_t code, Shape shape, int16_t advance)
{
    FontGlyph g;
    g.code = code;
    g.advance = advance;
    // Bounds from the pen positions of the records.
    int32_t x = 0, y = 0;
    bool any = false;
    auto include = [&](int32_t px, int32_t py) {
        // Same seeding as in ShapeBuilder::include(). A glyph without edges, such as a space,
        // keeps its default bounds.
        if (!any) {
            g.bounds = {px, px, py, py};
            any = true;
            return;
        }
        g.bounds.xMin = std::min(g.bounds.xMin, px);
        g.bounds.xMax = std::max(g.bounds.xMax, px);
        g.bounds.yMin = std::min(g.bounds.yMin, py);
        g.bounds.yMax = std::max(g.bounds.yMax, py);
    };
    shape.forEachRecord(
        [&](const StyleChange& r) {
            // Moves are absolute while edges are relative; a change without a move leaves the pen
            // where it was.
            if (r.hasMove) {
                x = r.moveX;
                y = r.moveY;
            }
        },
        [&](const ShapeEdge& e) {
            include(x, y);
            x += e.deltaX;
            y += e.deltaY;
            include(x, y);
            // For a curve the first delta leads to the control point, already included above, and
            // the second from there to the anchor.
            if (e.curved) {
                x += e.anchorDeltaX;
                y += e.anchorDeltaY;
                include(x, y);
            }
        });
    // Moved only after the walk above has read the records.
    g.shape = std::move(shape);
    // Glyphs are kept in ascending code order, on which glyphIndex() and the font's code table
    // depend. Adding 66 to 65 and 67 puts it at index 1 and shifts 67 from 1 to 2, so indices hold
    // only once all glyphs are in.
    auto at = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code, [](const FontGlyph& a, uint16_t c) { return a.code < c; });
    // A code added twice replaces the earlier glyph, which keeps codes unique.
    if (at != m_glyphs.end() && at->code == code)
        *at = std::move(g);
    else
        m_glyphs.insert(at, std::move(g));
    return *this;
}

FontBuilder& FontBuilder::kerning(uint16_t code1, uint16_t code2, int16_t adjustment)
{
    // Pairs are kept in call order and not checked for duplicates or for codes without a glyph.
    m_kerning.push_back({code1, code2, adjustment});
    return *this;
}

DefineFont2 FontBuilder::build(uint16_t fontId) const
{
    DefineFont2 f;
    f.fontId = fontId;
    f.name = m_name;
    f.bold = m_bold;
    f.italic = m_italic;
    // Codes are stored as 16 bits, matching the uint16_t that glyph() accepts.
    f.wideCodes = true;
    FontLayout l;
    l.ascent = m_ascent;
    l.descent = m_descent;
    l.leading = m_leading;
    // The four lists run in parallel: entry i of shapes, codes, advances and bounds describes the
    // same glyph, and i is what glyphIndex() returns.
    for (const auto& g : m_glyphs) {
        f.glyphs.push_back(g.shape);
        f.codes.push_back(g.code);
        l.advances.push_back(g.advance);
        l.bounds.push_back(g.bounds);
    }
    l.kerning = m_kerning;
    f.layout = std::move(l);
    return f;
}

int FontBuilder::glyphIndex(uint16_t code) const
{
    auto at = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code, [](const FontGlyph& a, uint16_t c) { return a.code < c; });
    // lower_bound() stops at the first code not below the one sought, so a match must still be
    // checked; a missing code gives -1.
    return at != m_glyphs.end() && at->code == code ? int(at - m_glyphs.begin()) : -1;
}

// --- ButtonBuilder ------------------------------------------------------------------

ButtonBuilder& ButtonBuilder::character(uint8_t states, uint16_t characterId, uint16_t depth, const Matrix& matrix)
{
    ButtonRecord r;
    // A set of state bits, so one record can show the character in several button states.
    r.states = states;
    r.characterId = characterId;
    r.placeDepth = depth;
    r.matrix = matrix;
    m_records.push_back(std::move(r));
    return *this;
}

ButtonBuilder& ButtonBuilder::on(uint16_t conditions, std::vector<uint8_t> actions)
{
    // Each call adds a separate entry, and build() keeps them in call order.
    ButtonCondAction a;
    a.conditions = conditions;
    a.actions = std::move(actions);
    m_conditions.push_back(std::move(a));
    return *this;
}

DefineButton2 ButtonBuilder::build(uint16_t buttonId) const
{
    DefineButton2 b;
    b.buttonId = buttonId;
    b.trackAsMenu = m_trackAsMenu;
    b.characters = m_records;
    b.conditions = m_conditions;
    return b;
}

// --- MovieBuilder -----------------------------------------------------------------

MovieBuilder::MovieBuilder(uint8_t version, int widthPixels, int heightPixels, double fps)
{
    m_header.version = version;
    // Twips are twentieths of a pixel and the order is xMin, xMax, yMin, yMax: 550 by 400 pixels
    // becomes {0, 11000, 0, 8000}.
    m_header.frameSize = {0, widthPixels * 20, 0, heightPixels * 20};
    // 8.8 fixed point: 29.97 becomes 7672. The clamp to 255 keeps the product at 65,280 or less,
    // within 16 bits.
    m_header.frameRate = uint16_t(std::lround(std::clamp(fps, 0.0, 255.0) * 256.0));
    // The format asks for a FileAttributes tag from SWF 8 on; older versions get one only through
    // fileAttributes().
    if (version >= 8)
        m_attributes = FileAttributes{};
}

MovieBuilder& MovieBuilder::background(RGBA color)
{
    // The background tag stores plain RGB, so the colour is made opaque here.
    color.a = 255;
    m_background = color;
    return *this;
}

MovieBuilder& MovieBuilder::fileAttributes(FileAttributes attributes)
{
    m_attributes = attributes;
    return *this;
}

// Gives the tag a new id, overwriting whatever id its record held, and appends it to the
// definitions. Callers must use the returned id for placements and references.
uint16_t MovieBuilder::define(Tag tag)
{
    uint16_t id = newId();
    // Visiting through visitRecord() yields the record itself even when the variant stores it out
    // of line, so the type tests below see the real type.
    visitRecord(
        [&](auto& rec) {
            using T = std::decay_t<decltype(rec)>;
            // The id field has a different name in each family of records, so the branch is chosen
            // at compile time. A type matching no branch keeps its own id, so a new kind of
            // definition must be added here.
            if constexpr (std::is_base_of_v<ShapeDefinition, T>)
                rec.shapeId = id;
            else if constexpr (std::is_base_of_v<MorphShapeDefinition, T> || std::is_base_of_v<TextDefinition, T> ||
                               std::is_base_of_v<LosslessBitmap, T> || std::is_same_v<T, DefineEditText> ||
                               std::is_same_v<T, DefineBits> || std::is_same_v<T, DefineBitsJPEG2> ||
                               std::is_same_v<T, DefineBitsJPEG3> || std::is_same_v<T, DefineBitsJPEG4> ||
                               std::is_same_v<T, DefineVideoStream>)
                rec.characterId = id;
            else if constexpr (std::is_base_of_v<FontDefinition, T> || std::is_same_v<T, DefineFont> || std::is_same_v<T, DefineFont4>)
                rec.fontId = id;
            else if constexpr (std::is_same_v<T, DefineButton> || std::is_same_v<T, DefineButton2>)
                rec.buttonId = id;
            else if constexpr (std::is_same_v<T, DefineSprite>)
                rec.spriteId = id;
            else if constexpr (std::is_same_v<T, DefineSound>)
                rec.soundId = id;
            else if constexpr (std::is_same_v<T, DefineBinaryData>)
                rec.tag = id;
        },
        tag.body);
    m_definitions.push_back(std::move(tag));
    return id;
}

// The 0 passed to build() is a placeholder that define() replaces; the same goes for sprites,
// fonts and buttons below.
uint16_t MovieBuilder::addShape(const ShapeBuilder& shape) { return define(shape.build(0)); }
uint16_t MovieBuilder::addSprite(const SpriteBuilder& sprite) { return define(Tag::of(sprite.build(0))); }
uint16_t MovieBuilder::addFont(const FontBuilder& font) { return define(Tag::of(font.build(0))); }
uint16_t MovieBuilder::addEditText(DefineEditText text) { return define(Tag::of(std::move(text))); }
uint16_t MovieBuilder::addText(DefineText2 text) { return define(Tag::of(std::move(text))); }
uint16_t MovieBuilder::addButton(const ButtonBuilder& button) { return define(Tag::of(button.build(0))); }
uint16_t MovieBuilder::addSound(DefineSound sound) { return define(Tag::of(std::move(sound))); }

uint16_t MovieBuilder::addImage(std::vector<uint8_t> imageFile)
{
    DefineBitsJPEG2 b;
    // The image bytes go into the tag unchanged, without decoding or a look at their format.
    b.imageData = std::move(imageFile);
    return define(Tag::of(std::move(b)));
}

uint16_t MovieBuilder::addBitmap(int width, int height, std::span<const uint8_t> rgba)
{
    // Lossless2 format 5 stores premultiplied ARGB.
    std::vector<uint8_t> argb(size_t(width) * size_t(height) * 4);
    // Counts whole pixels present in both buffers. Short input leaves the remaining pixels zero,
    // that is transparent, and extra input is ignored.
    const size_t n = std::min(argb.size(), rgba.size()) / 4;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &rgba[i * 4];
        uint8_t a = p[3];
        argb[i * 4 + 0] = a;
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25,727 / 255 = 100. Alpha 255
        // leaves a channel unchanged and alpha 0 clears it.
        argb[i * 4 + 1] = uint8_t((p[0] * a + 127) / 255);
        argb[i * 4 + 2] = uint8_t((p[1] * a + 127) / 255);
        argb[i * 4 + 3] = uint8_t((p[2] * a + 127) / 255);
    }
    DefineBitsLossless2 b;
    b.format = BitmapFormat::Rgb24;
    b.width = uint16_t(width);
    b.height = uint16_t(height);
    auto packed = deflateZlib(argb);
    if (packed)
        b.zlibData = std::move(*packed);
    return define(Tag::of(std::move(b)));
}

MovieBuilder& MovieBuilder::doInitAction(uint16_t spriteId, std::vector<uint8_t> actions)
{
    DoInitAction a;
    a.spriteId = spriteId;
    a.actions.assign(actions.begin(), actions.end());
    // Goes among the definitions in call order, so call this after the sprite has been added.
    m_definitions.push_back(Tag::of(std::move(a)));
    return *this;
}

MovieBuilder& MovieBuilder::exportAsset(uint16_t id, std::string name)
{
    ExportAssets e;
    // Each call writes its own ExportAssets tag with a single entry, placed after the definitions
    // made so far.
    e.assets.push_back({id, std::move(name)});
    m_definitions.push_back(Tag::of(std::move(e)));
    return *this;
}

Movie MovieBuilder::build() const
{
    Movie m;
    m.header = m_header;
    // The order matters: FileAttributes has to be the first tag of the movie, and characters must
    // be defined before the timeline places them.
    if (m_attributes)
        m.tags.push_back(Tag::of(*m_attributes));
    if (m_background)
        m.tags.push_back(Tag::of(SetBackgroundColor{*m_background}));
    m.tags.insert(m.tags.end(), m_definitions.begin(), m_definitions.end());
    int frames = m_frames;
    auto timeline = closedTags(m_tags, frames);
    // The closed timeline is a temporary and can be moved from; the definitions above are copied
    // so that build() can be called again.
    m.tags.insert(m.tags.end(), std::make_move_iterator(timeline.begin()), std::make_move_iterator(timeline.end()));
    // Taken after closedTags(), which may have added a last frame.
    m.header.frameCount = uint16_t(frames);
    return m;
}

base::Expected<std::vector<uint8_t>> MovieBuilder::bytes(Compression compression) const
{
    WriteOptions o;
    // Set explicitly, so the argument decides the container whatever the built header says.
    o.compression = compression;
    return writeMovie(build(), o);
}

} // namespace swf

#pragma once
// Building movies in code: the tests of every area and the program's gadget
// movies are made with these. A MovieBuilder hands out character ids, collects
// definitions and the main timeline's frames, and produces a Movie or its
// file bytes. ShapeBuilder draws shapes with a pen (absolute twips), working
// out style indices, edge deltas and bounds; SpriteBuilder is a timeline of
// its own; FontBuilder and ButtonBuilder assemble their records.
//
// Example:
//     MovieBuilder mb(8, 550, 400, 24);
//     ShapeBuilder sb;
//     sb.setFill0(sb.solidFill({255, 0, 0})).rect(0, 0, 2000, 1000);
//     uint16_t box = mb.addShape(sb);
//     mb.place(box, 1).doAction(bytes).showFrame();
//     auto file = mb.bytes(Compression::Zlib);

#include "base/Error.h"
#include "swf/Movie.h"

#include <cstdint>
#include <string>
#include <vector>

namespace swf {

// A sequence of frames: control tags, each frame closed by showFrame().
class Timeline {
public:
    // PlaceObject2 of a new character at `depth`.
    Timeline& place(uint16_t characterId, uint16_t depth, const Matrix& matrix = {}, std::string name = {});
    Timeline& place(PlaceObject2 record);
    Timeline& place(PlaceObject3 record);
    // PlaceObject2 that moves the character already at `depth`.
    Timeline& move(uint16_t depth, const Matrix& matrix);
    Timeline& remove(uint16_t depth);
    Timeline& label(std::string name, bool namedAnchor = false);
    Timeline& doAction(std::vector<uint8_t> actions);
    Timeline& startSound(uint16_t soundId, SoundInfo info = {});
    Timeline& add(Tag tag);
    template <typename T> Timeline& add(T record) { return add(Tag::of(std::move(record))); }
    Timeline& showFrame();

    // Frames closed so far.
    int frameCount() const { return m_frames; }
    const std::vector<Tag>& tags() const { return m_tags; }

protected:
    std::vector<Tag> m_tags;
    int m_frames = 0;
};

class SpriteBuilder : public Timeline {
public:
    // The sprite with its tags and an End; an open frame is closed first.
    DefineSprite build(uint16_t spriteId) const;
};

class ShapeBuilder {
public:
    // Styles return their 1-based index for setFill0/setFill1/setLine.
    uint32_t solidFill(RGBA color);
    uint32_t linearGradient(const Matrix& matrix, std::vector<GradRecord> stops);
    uint32_t radialGradient(const Matrix& matrix, std::vector<GradRecord> stops, int16_t focalPoint = 0);
    uint32_t bitmapFill(uint16_t bitmapId, const Matrix& matrix, bool repeat = true, bool smooth = true);
    uint32_t addFill(FillStyle fill);
    uint32_t lineStyle(uint16_t widthTwips, RGBA color);
    uint32_t addLine(LineStyle line);

    // Style changes take effect at the next edge.
    ShapeBuilder& setFill0(uint32_t index);
    ShapeBuilder& setFill1(uint32_t index);
    ShapeBuilder& setLine(uint32_t index);
    // Pen moves and edges in absolute twips.
    ShapeBuilder& moveTo(int32_t x, int32_t y);
    ShapeBuilder& lineTo(int32_t x, int32_t y);
    ShapeBuilder& curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY);
    // A closed axis-aligned rectangle (clockwise) with the current styles.
    ShapeBuilder& rect(int32_t x, int32_t y, int32_t width, int32_t height);
    // A closed ellipse of eight quadratic curves.
    ShapeBuilder& ellipse(int32_t centerX, int32_t centerY, int32_t radiusX, int32_t radiusY);

    // The shape's records and styles; bounds include half the widest line.
    ShapeWithStyle shape() const;
    Rect bounds() const;
    // DefineShape3, or DefineShape4 when a line style needs it.
    Tag build(uint16_t shapeId) const;
    // The records only, for font glyphs (no styles; fill 1 is the glyph's fill).
    Shape glyph() const;

private:
    void styleChange();
    void include(int32_t x, int32_t y);

    ShapeStyles m_styles;
    Shape m_shape; // the records so far
    bool m_pendingChange = false;
    StyleChange m_change;
    int32_t m_x = 0, m_y = 0;
    bool m_hasPoint = false;
    Rect m_bounds;
};

struct FontGlyph {
    uint16_t code = 0;   // character code (UCS-2)
    Shape shape;         // font units: 1024 per em (DefineFont2)
    int16_t advance = 0; // font units
    Rect bounds;
};

class FontBuilder {
public:
    explicit FontBuilder(std::string name) : m_name(std::move(name)) {}
    FontBuilder& bold(bool b = true) { m_bold = b; return *this; }
    FontBuilder& italic(bool b = true) { m_italic = b; return *this; }
    FontBuilder& metrics(uint16_t ascent, uint16_t descent, int16_t leading);
    FontBuilder& glyph(uint16_t code, Shape shape, int16_t advance);
    FontBuilder& kerning(uint16_t code1, uint16_t code2, int16_t adjustment);
    // DefineFont2 with layout; glyphs sorted by code.
    DefineFont2 build(uint16_t fontId) const;
    // Index of `code` in the built font's glyph table, -1 if absent.
    int glyphIndex(uint16_t code) const;

private:
    std::string m_name;
    bool m_bold = false, m_italic = false;
    uint16_t m_ascent = 900, m_descent = 200;
    int16_t m_leading = 0;
    std::vector<FontGlyph> m_glyphs;
    std::vector<KerningRecord> m_kerning;
};

class ButtonBuilder {
public:
    // A character shown in the given ButtonState flags.
    ButtonBuilder& character(uint8_t states, uint16_t characterId, uint16_t depth, const Matrix& matrix = {});
    // Actions run on the ButtonCondition transitions in `conditions`.
    ButtonBuilder& on(uint16_t conditions, std::vector<uint8_t> actions);
    ButtonBuilder& trackAsMenu(bool b = true) { m_trackAsMenu = b; return *this; }
    DefineButton2 build(uint16_t buttonId) const;

private:
    std::vector<ButtonRecord> m_records;
    std::vector<ButtonCondAction> m_conditions;
    bool m_trackAsMenu = false;
};

class MovieBuilder : public Timeline {
public:
    explicit MovieBuilder(uint8_t version = 8, int widthPixels = 550, int heightPixels = 400, double fps = 12.0);

    MovieBuilder& background(RGBA color);
    // SWF 8+ movies should start with FileAttributes; on by default for them.
    MovieBuilder& fileAttributes(FileAttributes attributes);
    uint16_t newId() { return m_nextId++; }

    uint16_t addShape(const ShapeBuilder& shape);
    uint16_t addSprite(const SpriteBuilder& sprite);
    uint16_t addFont(const FontBuilder& font);
    // The record with its characterId set to a new id.
    uint16_t addEditText(DefineEditText text);
    uint16_t addText(DefineText2 text);
    uint16_t addButton(const ButtonBuilder& button);
    // DefineBitsLossless2 from straight (not premultiplied) RGBA pixels, row by row.
    uint16_t addBitmap(int width, int height, std::span<const uint8_t> rgbaPixels);
    // DefineBitsJPEG2 of a complete JPEG, PNG or GIF file.
    uint16_t addImage(std::vector<uint8_t> imageFile);
    uint16_t addSound(DefineSound sound);
    // Any definition tag; returns the id it was given (the record's id field is set).
    uint16_t define(Tag tag);
    MovieBuilder& doInitAction(uint16_t spriteId, std::vector<uint8_t> actions);
    MovieBuilder& exportAsset(uint16_t id, std::string name);

    // The movie with an End; an open frame is closed first.
    Movie build() const;
    base::Expected<std::vector<uint8_t>> bytes(Compression compression = Compression::None) const;

private:
    Header m_header;
    std::optional<RGBA> m_background;
    std::optional<FileAttributes> m_attributes;
    std::vector<Tag> m_definitions; // emitted before the first frame's control tags
    uint16_t m_nextId = 1;
};

} // namespace swf

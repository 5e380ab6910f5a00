// The tag decoder: tag headers, the dispatch over the tag table, one body
// reader per record, sprites' nested tag lists, and parseMovie().

#include "swf/Codec.h"
#include "swf/Container.h"

#include <algorithm>
#include <cstring>

namespace swf {

using namespace detail;

namespace {

// What every body reader gets: the reader over the body, the context and the
// body's offset in the file (for action offsets).
struct In {
    // Held by reference, so an error that a body reader raises here is what decode() tests once
    // the read is over.
    BitReader& r;
    const ReadContext& ctx;
    int64_t offset;

    std::string cstr() { return ctx.str(r.cstring()); }
    std::vector<uint8_t> rest()
    {
        auto b = r.rest();
        return {b.begin(), b.end()};
    }
    // The rest of the body in the movie's arena (on the heap without one).
    RecordVector<uint8_t> restInArena()
    {
        auto b = r.rest();
        RecordVector<uint8_t> out{base::ArenaAllocator<uint8_t>(ctx.arena)};
        out.assign(b.begin(), b.end());
        return out;
    }
    // File position of the next unread byte: with the body at 200 and 2 bytes read it gives 202.
    // For a compressed movie, positions count in the uncompressed data.
    uint32_t here() const { return uint32_t(offset + int64_t(r.pos())); }
};

// Nothing is read for these two. decode() tests only r.ok(), so leftover bytes in a body are
// dropped without an error.
void read(In&, End&) {}
void read(In&, ShowFrame&) {}

// Shared by the four shape tags; v is the tag's own number. It adds the second bounds and the
// flags from 4 up, and is passed on to pick the rules for styles and edges.
void readShapeDef(In& in, ShapeDefinition& s, int v)
{
    s.shapeId = in.r.u16();
    s.bounds = readRect(in.r);
    if (v >= 4) {
        s.edgeBounds = readRect(in.r);
        // Five unused bits and the three flags below fill one byte.
        in.r.ub(5);
        s.usesFillWindingRule = in.r.flag();
        s.usesNonScalingStrokes = in.r.flag();
        s.usesScalingStrokes = in.r.flag();
    }
    // shapeRecordsLeft is one running budget for the whole parse, so many small shapes use it up
    // just as one large shape does.
    readShapeWithStyle(in.r, v, s.shape, in.ctx.shapeRecordsLeft, in.ctx.arena);
}
void read(In& in, DefineShape& s) { readShapeDef(in, s, 1); }
void read(In& in, DefineShape2& s) { readShapeDef(in, s, 2); }
void read(In& in, DefineShape3& s) { readShapeDef(in, s, 3); }
void read(In& in, DefineShape4& s) { readShapeDef(in, s, 4); }

// Reads the styles, each holding its start and end state, and then two edge lists. Version 2 adds
// a second pair of bounds and stroke flags.
void readMorph(In& in, MorphShapeDefinition& m, int v)
{
    BitReader& r = in.r;
    m.characterId = r.u16();
    m.startBounds = readRect(r);
    m.endBounds = readRect(r);
    if (v >= 2) {
        m.startEdgeBounds = readRect(r);
        m.endEdgeBounds = readRect(r);
        r.ub(6);
        m.usesNonScalingStrokes = r.flag();
        m.usesScalingStrokes = r.flag();
    }
    uint32_t offset = r.u32();
    // The offset counts from the byte after its own field. With r.pos() at 24 after the read and
    // an offset of 30, the end edges begin at 54.
    size_t endEdgesAt = r.pos() + offset;
    uint32_t fills = r.u8();
    // 255 is an escape: the real count follows in 16 bits. The line styles below use the same
    // scheme.
    if (fills == 0xFF)
        fills = r.u16();
    if (!r.canHold(fills, 1, "morph fill style"))
        return;
    for (uint32_t i = 0; i < fills && r.ok(); ++i)
        m.fills.push_back(readMorphFillStyle(r));
    uint32_t lines = r.u8();
    if (lines == 0xFF)
        lines = r.u16();
    // The smallest line style takes 12 bytes: two 16-bit widths and two RGBA colours. A count that
    // the remaining bytes cannot hold stops the read before the loop.
    if (!r.canHold(lines, 12, "morph line style"))
        return;
    for (uint32_t i = 0; i < lines && r.ok(); ++i)
        m.lines.push_back(readMorphLineStyle(r, v));
    // Morph version 1 uses the edge rules of shape version 3, and version 2 those of shape version
    // 4. Both edge lists must be read with the same choice.
    readShape(r, v >= 2 ? 4 : 3, m.startEdges, in.ctx.shapeRecordsLeft, in.ctx.arena);
    if (!r.ok())
        return;
    // The end edges start where the offset says; a zero or wild offset (seen
    // in empty morphs) means right after the start edges.
    if (offset != 0 && endEdgesAt >= r.pos() && endEdgesAt <= r.size())
        r.skip(endEdgesAt - r.pos());
    // A body that ends after the start edges is accepted, and endEdges stays empty.
    if (r.atEnd())
        return;
    readShape(r, v >= 2 ? 4 : 3, m.endEdges, in.ctx.shapeRecordsLeft, in.ctx.arena);
}
void read(In& in, DefineMorphShape& m) { readMorph(in, m, 1); }
void read(In& in, DefineMorphShape2& m) { readMorph(in, m, 2); }

void read(In& in, PlaceObject& p)
{
    p.characterId = in.r.u16();
    p.depth = in.r.u16();
    p.matrix = readMatrix(in.r);
    // No flag announces the colour transform; bytes left after the matrix are the only sign of it.
    if (in.r.ok() && !in.r.atEnd())
        p.cxform = readCXForm(in.r, false);
}

// Reads what follows the flags and the depth, which the caller has already taken. For
// PlaceObject3, p and p3 are the same record seen as two types; PlaceObject2 passes null and so
// skips both p3 blocks. The order of the tests is the order of the fields in the body, so moving
// one would shift the fields after it.
void readPlaceCommon(In& in, PlaceObjectRecord& p, uint8_t flags, PlaceObject3* p3, uint8_t flags2)
{
    BitReader& r = in.r;
    // The class name comes ahead of the character id, although its bit sits in the second flag
    // byte.
    if (p3 && ((flags2 & 0x08)))
        p3->className = in.cstr();
    if (flags & 0x02)
        p.characterId = r.u16();
    if (flags & 0x04)
        p.matrix = readMatrix(r);
    if (flags & 0x08)
        p.cxform = readCXForm(r, true);
    if (flags & 0x10)
        p.ratio = r.u16();
    if (flags & 0x20)
        p.name = in.cstr();
    if (flags & 0x40)
        p.clipDepth = r.u16();
    if (p3) {
        if (flags2 & 0x01)
            p3->filters = readFilterList(r);
        if (flags2 & 0x02)
            p3->blendMode = r.u8();
        if (flags2 & 0x04)
            p3->bitmapCache = r.u8();
        if (flags2 & 0x20)
            p3->visible = r.u8();
        if (flags2 & 0x40)
            p3->backgroundColor = readRGBA(r);
    }
    // Clip actions close the body, after the PlaceObject3 extras. They get in.offset so that
    // positions inside them can be given relative to the file.
    if (flags & 0x80)
        p.clipActions = readClipActions(r, in.ctx, in.offset);
}

void read(In& in, PlaceObject2& p)
{
    uint8_t flags = in.r.u8();
    p.move = flags & 0x01;
    p.depth = in.r.u16();
    readPlaceCommon(in, p, flags, nullptr, 0);
}

void read(In& in, PlaceObject3& p)
{
    uint8_t flags = in.r.u8();
    // Both flag bytes come before the depth, so this one cannot be read later in
    // readPlaceCommon().
    uint8_t flags2 = in.r.u8();
    p.move = flags & 0x01;
    p.hasImage = flags2 & 0x10;
    p.depth = in.r.u16();
    readPlaceCommon(in, p, flags, &p, flags2);
}

void read(In& in, RemoveObject& t)
{
    t.characterId = in.r.u16();
    t.depth = in.r.u16();
}
void read(In& in, RemoveObject2& t) { t.depth = in.r.u16(); }

void read(In& in, FrameLabel& t)
{
    t.name = in.cstr();
    // The anchor byte is optional, and only the value 1 sets the flag.
    if (in.r.ok() && !in.r.atEnd())
        t.namedAnchor = in.r.u8() == 1;
}

void read(In& in, SetBackgroundColor& t) { t.color = readRGB(in.r); }

void read(In& in, DoAction& t)
{
    // Taken before restInArena(), while the reader still stands at the first action byte.
    t.actionsOffset = in.here();
    t.actions = in.restInArena();
}
void read(In& in, DoInitAction& t)
{
    t.spriteId = in.r.u16();
    t.actionsOffset = in.here();
    t.actions = in.restInArena();
}
void read(In& in, DoABC& t)
{
    t.flags = in.r.u32();
    t.name = in.cstr();
    t.abcData = in.rest();
}

void read(In& in, DefineButton& t)
{
    t.buttonId = in.r.u16();
    t.characters = readButtonRecords(in.r, false);
    // The button records end themselves, so the reader now stands at the actions, which run to the
    // end of the body.
    t.actionsOffset = in.here();
    t.actions = in.rest();
}

void read(In& in, DefineButton2& t)
{
    BitReader& r = in.r;
    t.buttonId = r.u16();
    t.trackAsMenu = r.u8() & 1;
    // The action offset counts from its own field, so the position is saved before the read. The
    // field sits at 3 (a 16-bit id and a flag byte come first); an offset of 20 then puts the
    // actions at 23.
    size_t actionOffsetAt = r.pos();
    uint16_t actionOffset = r.u16();
    t.characters = readButtonRecords(r, true);
    // A zero offset means the button has no actions, and the records alone are a complete body.
    if (!r.ok() || actionOffset == 0)
        return;
    size_t at = actionOffsetAt + actionOffset;
    // The reader may only move forward. A gap after the records is skipped, but an offset back
    // into them or past the body is an error.
    if (at < r.pos() || at > r.size()) {
        r.fail("button action offset points outside the records' end");
        return;
    }
    r.skip(at - r.pos());
    while (r.ok() && !r.atEnd()) {
        // The size includes its own two bytes and the two condition bytes: a size of 30 leaves 26
        // bytes of actions. Zero marks the last block, which takes all that remains.
        uint16_t size = r.u16();
        ButtonCondAction a;
        a.conditions = uint16_t(r.ub(16));
        a.actionsOffset = in.here();
        // Sizes 1 to 3 cannot cover the 4-byte header; they are refused here, before size - 4
        // could go below zero.
        auto bytes = size == 0 ? r.rest() : (size < 4 ? (r.fail("button condition action shorter than its header"), std::span<const uint8_t>()) : r.bytes(size - 4));
        a.actions.assign(bytes.begin(), bytes.end());
        t.conditions.push_back(std::move(a));
        if (size == 0)
            break;
    }
}

void read(In& in, DefineButtonCxform& t)
{
    t.buttonId = in.r.u16();
    t.cxform = readCXForm(in.r, false);
}

void read(In& in, DefineButtonSound& t)
{
    t.buttonId = in.r.u16();
    // Four slots in a fixed order. Sound info follows only a nonzero id, so an empty slot takes
    // just 2 bytes, and reading info for it would misplace the slots after it.
    for (int i = 0; i < 4 && in.r.ok(); ++i) {
        t.soundIds[i] = in.r.u16();
        if (t.soundIds[i])
            t.soundInfos[i] = readSoundInfo(in.r);
    }
}

void read(In& in, DefineBits& t)
{
    t.characterId = in.r.u16();
    t.jpegData = in.rest();
}
void read(In& in, JPEGTables& t) { t.data = in.rest(); }
void read(In& in, DefineBitsJPEG2& t)
{
    t.characterId = in.r.u16();
    t.imageData = in.rest();
}
// Fills two record types from one layout. Only DefineBitsJPEG4 has the 16-bit deblocking field
// between the offset and the image.
template <typename T> void readJpegWithAlpha(In& in, T& t, bool deblock)
{
    t.characterId = in.r.u16();
    // Used as the byte length of the image data, not as a position. For DefineBitsJPEG3 a value of
    // 500 makes the image bytes 6 to 505 of the body, and the alpha data starts at 506.
    uint32_t alphaOffset = in.r.u32();
    // The compile-time test lets the template build for a record without this member; the plain if
    // alone would not.
    if constexpr (requires { t.deblockParam; }) {
        if (deblock)
            t.deblockParam = in.r.u16();
    }
    auto image = in.r.bytes(alphaOffset);
    t.imageData.assign(image.begin(), image.end());
    t.alphaData = in.rest();
}
void read(In& in, DefineBitsJPEG3& t) { readJpegWithAlpha(in, t, false); }
void read(In& in, DefineBitsJPEG4& t) { readJpegWithAlpha(in, t, true); }

void readLossless(In& in, LosslessBitmap& t)
{
    t.characterId = in.r.u16();
    t.format = in.r.u8();
    t.width = in.r.u16();
    t.height = in.r.u16();
    // The colour table size byte exists only in the 8-bit format. An unknown format marks the
    // reader as failed, so decode() reports an error even though the remaining bytes are still
    // copied.
    if (t.format == BitmapFormat::ColorMapped8)
        t.colorTableSize = in.r.u8();
    else if (t.format != BitmapFormat::Rgb15 && t.format != BitmapFormat::Rgb24)
        in.r.fail("unknown lossless bitmap format " + std::to_string(t.format));
    // Pixels stay compressed here. Width, height and format are not checked against them.
    t.zlibData = in.rest();
}
void read(In& in, DefineBitsLossless& t) { readLossless(in, t); }
void read(In& in, DefineBitsLossless2& t) { readLossless(in, t); }

void read(In& in, DefineFont& t)
{
    BitReader& r = in.r;
    t.fontId = r.u16();
    if (r.atEnd())
        return; // a font with no glyphs at all
    size_t tableAt = r.pos();
    uint16_t first = r.u16();
    // The glyph count is not stored. The 16-bit offset table ends where the first glyph begins, so
    // a first offset of 6 means 3 glyphs.
    size_t count = first / 2;
    if (count == 0) {
        r.fail("first glyph offset " + std::to_string(first) + " leaves no room for the offset table");
        return;
    }
    // One offset has already been read, so room is needed for count - 1 more. The test comes
    // before the vector is sized.
    if (!r.canHold(count - 1, 2, "glyph offset"))
        return;
    std::vector<uint32_t> offsets(count);
    offsets[0] = first;
    for (size_t i = 1; i < count; ++i)
        offsets[i] = r.u16();
    const size_t tableSize = r.size() - tableAt;
    t.glyphs.reserve(count);
    for (size_t i = 0; i < count && r.ok(); ++i) {
        // A glyph ends where the next one begins, and the last ends with the body. Offsets 6, 20
        // and 45 in a table area of 60 bytes give 6-20, 20-45 and 45-60.
        size_t begin = offsets[i], end = i + 1 < count ? offsets[i + 1] : tableSize;
        // Offsets that run backwards or past the body are caught before a pointer is formed from
        // them.
        if (begin > end || end > tableSize) {
            r.fail("glyph " + std::to_string(i) + " lies outside the font");
            return;
        }
        // Each glyph gets its own reader, bounded to its range. The third argument is larger than
        // that range: it counts the bytes that may be loaded from the glyph's start, including
        // those behind the body.
        BitReader g(r.data() + tableAt + begin, end - begin, r.size() + r.readableAfterEnd() - (tableAt + begin),
                    in.offset + int64_t(tableAt + begin));
        readShape(g, 1, t.glyphs.emplace_back(), in.ctx.shapeRecordsLeft, in.ctx.arena);
        if (!g.ok()) {
            // g keeps its own error state, so its failure has to be copied to r or decode() would
            // take the font as good.
            r.fail("glyph " + std::to_string(i) + ": " + g.error().message);
            return;
        }
    }
    // The glyphs went through their own readers, so r still stands behind the offset table.
    r.skip(r.remaining());
}

void readFontInfo(In& in, FontInfo& t, bool v2)
{
    BitReader& r = in.r;
    t.fontId = r.u16();
    t.name = in.ctx.str(r.pstring8());
    uint8_t flags = r.u8();
    t.smallText = flags & 0x20;
    t.shiftJIS = flags & 0x10;
    t.ansi = flags & 0x08;
    t.italic = flags & 0x04;
    t.bold = flags & 0x02;
    t.wideCodes = flags & 0x01;
    if (v2)
        t.languageCode = r.u8();
    // No count is stored; it follows from the bytes left. Ten bytes give 5 wide codes or 10 narrow
    // ones, and an odd last byte of a wide list is ignored.
    size_t n = t.wideCodes ? r.remaining() / 2 : r.remaining();
    t.codes.resize(n);
    for (auto& c : t.codes)
        c = t.wideCodes ? r.u16() : r.u8();
}
void read(In& in, DefineFontInfo& t) { readFontInfo(in, t, false); }
void read(In& in, DefineFontInfo2& t) { readFontInfo(in, t, true); }

// Shared by DefineFont2 and DefineFont3, which differ here only in the shape version used for
// glyphs. The parts come in order: offsets, glyphs, codes, then the optional layout.
void readFont23(In& in, FontDefinition& t, int v)
{
    BitReader& r = in.r;
    t.fontId = r.u16();
    uint8_t flags = r.u8();
    bool hasLayout = flags & 0x80;
    t.shiftJIS = flags & 0x40;
    t.smallText = flags & 0x20;
    t.ansi = flags & 0x10;
    bool wideOffsets = flags & 0x08;
    t.wideCodes = flags & 0x04;
    t.italic = flags & 0x02;
    t.bold = flags & 0x01;
    t.languageCode = r.u8();
    t.name = in.ctx.str(r.pstring8());
    uint16_t count = r.u16();
    const size_t offSize = wideOffsets ? 4 : 2;
    if (!r.canHold(count, offSize, "glyph offset"))
        return;
    // Glyph offsets and the code table offset both count from the start of the offset table, so
    // this position is kept before the table is read.
    const size_t tableAt = r.pos();
    std::vector<uint32_t> offsets(count);
    for (auto& o : offsets)
        o = wideOffsets ? r.u32() : r.u16();
    uint32_t codeTableOffset = 0;
    // A font without glyphs may leave out the code table offset.
    bool hasCodeOffset = count > 0 || r.remaining() >= offSize + (hasLayout ? 8 : 0);
    // In the no-glyph test above, the 8 stands for ascent, descent, leading and the kerning count,
    // 2 bytes each. With narrow offsets and a layout, 10 bytes left include a code table offset,
    // while 8 left are the layout alone.
    if (hasCodeOffset)
        codeTableOffset = wideOffsets ? r.u32() : r.u16();
    if (!r.ok())
        return;
    const size_t bodyLeft = r.size() - tableAt;
    if (hasCodeOffset && codeTableOffset > bodyLeft) {
        r.fail("code table offset points past the end of the font");
        return;
    }
    t.glyphs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The last glyph has no successor, so it ends where the code table begins.
        size_t begin = offsets[i], end = i + 1 < count ? offsets[i + 1] : codeTableOffset;
        if (begin > end || end > bodyLeft) {
            r.fail("glyph " + std::to_string(i) + " lies outside the font");
            return;
        }
        BitReader g(r.data() + tableAt + begin, end - begin, r.size() + r.readableAfterEnd() - (tableAt + begin),
                    in.offset + int64_t(tableAt + begin));
        Shape& glyph = t.glyphs.emplace_back();
        // An empty range is a glyph without an outline. It keeps its empty slot in glyphs, because
        // codes, advances and bounds are matched to glyphs by index.
        if (end > begin)
            readShape(g, v >= 3 ? 3 : 1, glyph, in.ctx.shapeRecordsLeft, in.ctx.arena);
        if (!g.ok()) {
            r.fail("glyph " + std::to_string(i) + ": " + g.error().message);
            return;
        }
    }
    // r has not moved through the glyphs, so it jumps to the code table here. If the offset lies
    // behind the reader, reading goes on from where it stands.
    if (hasCodeOffset && tableAt + codeTableOffset >= r.pos())
        r.skip(tableAt + codeTableOffset - r.pos());
    if (!r.canHold(count, t.wideCodes ? 2 : 1, "character code"))
        return;
    t.codes.resize(count);
    for (auto& c : t.codes)
        c = t.wideCodes ? r.u16() : r.u8();
    if (!hasLayout)
        return;
    // Filled on the side and moved into the record at the end, so an early return leaves the font
    // without a layout instead of with half of one.
    FontLayout l;
    l.ascent = r.u16();
    l.descent = r.u16();
    l.leading = r.s16();
    // Each glyph needs at least 3 bytes: 2 for the advance and 1 for the smallest rectangle.
    if (!r.canHold(count, 3, "glyph advance and bounds"))
        return;
    l.advances.resize(count);
    for (auto& a : l.advances)
        a = r.s16();
    l.bounds.resize(count);
    for (auto& b : l.bounds)
        b = readRect(r);
    // Some writers end the tag before the kerning count.
    if (r.ok() && !r.atEnd()) {
        uint16_t kerns = r.u16();
        // A kerning record is two codes and a 16-bit adjustment: 6 bytes with wide codes, 4 with
        // narrow ones.
        if (r.canHold(kerns, t.wideCodes ? 6 : 4, "kerning record")) {
            l.kerning.resize(kerns);
            for (auto& k : l.kerning) {
                k.code1 = t.wideCodes ? r.u16() : r.u8();
                k.code2 = t.wideCodes ? r.u16() : r.u8();
                k.adjustment = r.s16();
            }
        }
    }
    t.layout = std::move(l);
}
void read(In& in, DefineFont2& t) { readFont23(in, t, 2); }
void read(In& in, DefineFont3& t) { readFont23(in, t, 3); }

void read(In& in, DefineFont4& t)
{
    t.fontId = in.r.u16();
    uint8_t flags = in.r.u8();
    t.italic = flags & 0x02;
    t.bold = flags & 0x01;
    t.name = in.cstr();
    t.fontData = in.rest();
}

void read(In& in, DefineFontAlignZones& t)
{
    BitReader& r = in.r;
    t.fontId = r.u16();
    // The hint is the top two bits, so a byte of 0x40 gives 1.
    t.csmTableHint = uint8_t(r.u8() >> 6);
    // One record a glyph: count records and entries first (a count byte, 4
    // bytes an entry, a mask byte) so each list is allocated once.
    size_t records = 0, entries = 0;
    // Steps from count byte to count byte: a record with 2 entries takes 2 + 4 * 2 = 10 bytes. The
    // loop test keeps each count byte inside the body, even when the last record claims more than
    // there is.
    for (size_t at = r.pos(); at < r.size(); at += 2 + 4 * size_t(r.data()[at])) {
        ++records;
        entries += r.data()[at];
    }
    t.zones.reserve(records);
    // The last record may claim entries the body does not have, so the total is capped by what the
    // bytes left can hold.
    t.zoneData.reserve(std::min(entries, r.remaining() / 4));
    while (r.ok() && !r.atEnd()) {
        ZoneRecord& z = t.zones.emplace_back();
        unsigned n = r.u8();
        if (!r.canHold(n, 4, "alignment zone"))
            return;
        // Zones name their entries by index and count in the shared zoneData list, not by pointer,
        // so growth of that list cannot break them. Three glyphs with 2 entries each get first
        // values of 0, 2 and 4.
        z.first = uint32_t(t.zoneData.size());
        z.count = uint8_t(n);
        for (unsigned i = 0; i < n; ++i) {
            ZoneData& d = t.zoneData.emplace_back();
            d.alignmentCoordinate = r.float16Bits();
            d.range = r.float16Bits();
        }
        uint8_t mask = r.u8();
        z.maskY = mask & 0x02;
        z.maskX = mask & 0x01;
    }
}

void read(In& in, DefineFontName& t)
{
    t.fontId = in.r.u16();
    t.name = in.cstr();
    t.copyright = in.cstr();
}

void readText(In& in, TextDefinition& t, bool alpha)
{
    BitReader& r = in.r;
    t.characterId = r.u16();
    t.bounds = readRect(r);
    t.matrix = readMatrix(r);
    unsigned glyphBits = r.u8();
    unsigned advanceBits = r.u8();
    // The widths are whole bytes from the file and may be as high as 255, so they are checked
    // before they reach ub() and sb().
    if (glyphBits > 32 || advanceBits > 32) {
        r.fail("glyph or advance field wider than 32 bits");
        return;
    }
    while (r.ok()) {
        uint8_t flags = r.u8();
        // A zero flag byte ends the list. The second test stops a failed read from being taken as
        // a record.
        if (flags == 0 || !r.ok())
            break;
        TextRecord rec;
        if (flags & 0x08)
            rec.fontId = r.u16();
        if (flags & 0x04)
            rec.color = alpha ? readRGBA(r) : readRGB(r);
        if (flags & 0x01)
            rec.xOffset = r.s16();
        if (flags & 0x02)
            rec.yOffset = r.s16();
        // Height shares its bit with the font id but is stored after the colour and the offsets,
        // so the two reads cannot be joined.
        if (flags & 0x08)
            rec.textHeight = r.u16();
        unsigned n = r.u8();
        rec.glyphs.resize(n);
        for (auto& g : rec.glyphs) {
            g.index = r.ub(glyphBits);
            g.advance = r.sb(advanceBits);
        }
        // Glyph entries are packed bits, but the next record starts on a whole byte. Three glyphs
        // of 5 + 7 bits take 36 bits, so 4 more are skipped.
        r.align();
        t.records.push_back(std::move(rec));
    }
}
void read(In& in, DefineText& t) { readText(in, t, false); }
void read(In& in, DefineText2& t) { readText(in, t, true); }

void read(In& in, DefineEditText& t)
{
    BitReader& r = in.r;
    t.characterId = r.u16();
    t.bounds = readRect(r);
    // Both flag bytes are read first, as they decide which later fields exist. The bits that only
    // announce a field stay in locals; the others go into the record.
    uint8_t f1 = r.u8(), f2 = r.u8();
    bool hasText = f1 & 0x80;
    t.wordWrap = f1 & 0x40;
    t.multiline = f1 & 0x20;
    t.password = f1 & 0x10;
    t.readOnly = f1 & 0x08;
    bool hasColor = f1 & 0x04;
    bool hasMaxLength = f1 & 0x02;
    bool hasFont = f1 & 0x01;
    bool hasFontClass = f2 & 0x80;
    t.autoSize = f2 & 0x40;
    bool hasLayout = f2 & 0x20;
    t.noSelect = f2 & 0x10;
    t.border = f2 & 0x08;
    t.wasStatic = f2 & 0x04;
    t.html = f2 & 0x02;
    t.useOutlines = f2 & 0x01;
    if (hasFont)
        t.fontId = r.u16();
    if (hasFontClass)
        t.fontClass = in.cstr();
    // One height serves either way of naming the font, so it is read once even if both flags are
    // set.
    if (hasFont || hasFontClass)
        t.fontHeight = r.u16();
    if (hasColor)
        t.textColor = readRGBA(r);
    if (hasMaxLength)
        t.maxLength = r.u16();
    if (hasLayout) {
        EditTextLayout l;
        l.align = r.u8();
        l.leftMargin = r.u16();
        l.rightMargin = r.u16();
        l.indent = r.u16();
        l.leading = r.s16();
        t.layout = l;
    }
    // The variable name has no presence flag and is read even when empty; without that, the
    // initial text would start at the wrong place.
    t.variableName = in.cstr();
    if (hasText)
        t.initialText = in.cstr();
}

void read(In& in, CSMTextSettings& t)
{
    t.textId = in.r.u16();
    // 2 + 3 + 3 bits fill one byte, so the floats begin on a byte boundary.
    t.useFlashType = uint8_t(in.r.ub(2));
    t.gridFit = uint8_t(in.r.ub(3));
    in.r.ub(3);
    t.thickness = in.r.f32();
    t.sharpness = in.r.f32();
    if (!in.r.atEnd())
        in.r.u8(); // reserved
}

void read(In& in, DefineSound& t)
{
    t.soundId = in.r.u16();
    t.format = uint8_t(in.r.ub(4));
    t.rate = uint8_t(in.r.ub(2));
    t.is16Bit = in.r.flag();
    t.stereo = in.r.flag();
    t.sampleCount = in.r.u32();
    t.data = in.rest();
}
void read(In& in, StartSound& t)
{
    t.soundId = in.r.u16();
    t.info = readSoundInfo(in.r);
}
void read(In& in, StartSound2& t)
{
    t.soundClassName = in.cstr();
    t.info = readSoundInfo(in.r);
}

// Two bytes of the same layout describe playback and stream; in the first, the top four bits are
// unused.
void readStreamHead(In& in, SoundStreamHeadRecord& t)
{
    BitReader& r = in.r;
    r.ub(4);
    t.playbackRate = uint8_t(r.ub(2));
    t.playback16Bit = r.flag();
    t.playbackStereo = r.flag();
    t.compression = uint8_t(r.ub(4));
    t.streamRate = uint8_t(r.ub(2));
    t.stream16Bit = r.flag();
    t.streamStereo = r.flag();
    t.sampleCount = r.u16();
    // Some MP3 stream heads leave the latency out.
    if (t.compression == SoundFormat::Mp3 && r.remaining() >= 2)
        t.latencySeek = r.s16();
}
void read(In& in, SoundStreamHead& t) { readStreamHead(in, t); }
void read(In& in, SoundStreamHead2& t) { readStreamHead(in, t); }
void read(In& in, SoundStreamBlock& t) { t.data = in.rest(); }

void read(In& in, DefineVideoStream& t)
{
    t.characterId = in.r.u16();
    t.numFrames = in.r.u16();
    t.width = in.r.u16();
    t.height = in.r.u16();
    // Four unused bits, three for deblocking and one for smoothing make up one byte.
    in.r.ub(4);
    t.deblocking = uint8_t(in.r.ub(3));
    t.smoothing = in.r.flag();
    t.codecId = in.r.u8();
}
void read(In& in, VideoFrame& t)
{
    t.streamId = in.r.u16();
    t.frameNum = in.r.u16();
    t.videoData = in.rest();
}

// Exports, imports and symbol classes share this list of ids and names.
std::vector<AssetName> readAssets(In& in)
{
    uint16_t n = in.r.u16();
    std::vector<AssetName> out;
    // The smallest entry is 3 bytes: a 16-bit id and the zero that ends an empty name. Testing
    // this first keeps a false count from sizing the vector.
    if (!in.r.canHold(n, 3, "asset"))
        return out;
    out.resize(n);
    for (auto& a : out) {
        a.id = in.r.u16();
        a.name = in.cstr();
    }
    return out;
}
void read(In& in, ExportAssets& t) { t.assets = readAssets(in); }
void read(In& in, ImportAssets& t)
{
    t.url = in.cstr();
    t.assets = readAssets(in);
}
void read(In& in, ImportAssets2& t)
{
    t.url = in.cstr();
    // Two bytes stand between the URL and the list; they must be consumed or the count would be
    // read from them.
    in.r.u8();
    in.r.u8();
    t.assets = readAssets(in);
}
void read(In& in, SymbolClass& t) { t.symbols = readAssets(in); }

void read(In& in, Protect& t) { t.data = in.rest(); }
void read(In& in, EnableDebugger& t)
{
    // The password is optional; an empty body is a complete tag.
    if (!in.r.atEnd())
        t.passwordMd5 = in.cstr();
}
void read(In& in, EnableDebugger2& t)
{
    t.reserved = in.r.u16();
    if (!in.r.atEnd())
        t.passwordMd5 = in.cstr();
}
void read(In& in, EnableTelemetry& t)
{
    in.r.u16();
    t.passwordHash = in.rest();
}
void read(In& in, ScriptLimits& t)
{
    t.maxRecursionDepth = in.r.u16();
    t.scriptTimeoutSeconds = in.r.u16();
}
void read(In& in, SetTabIndex& t)
{
    t.depth = in.r.u16();
    t.tabIndex = in.r.u16();
}
void read(In& in, FileAttributes& t)
{
    uint8_t f = in.r.u8();
    t.useDirectBlit = f & 0x40;
    t.useGPU = f & 0x20;
    t.hasMetadata = f & 0x10;
    t.actionScript3 = f & 0x08;
    t.useNetwork = f & 0x01;
    // Only the first of the four flag bytes is used. The min() lets a body that stops earlier
    // still decode.
    in.r.skip(std::min<size_t>(in.r.remaining(), 3));
}
void read(In& in, Metadata& t) { t.xml = in.cstr(); }
void read(In& in, DefineScalingGrid& t)
{
    t.characterId = in.r.u16();
    t.splitter = readRect(in.r);
}
void read(In& in, DefineSceneAndFrameLabelData& t)
{
    BitReader& r = in.r;
    uint32_t scenes = r.encodedU32();
    // A scene takes at least 2 bytes: a one-byte number and the end of an empty name. Frame labels
    // below have the same minimum.
    if (!r.canHold(scenes, 2, "scene"))
        return;
    t.scenes.resize(scenes);
    for (auto& s : t.scenes) {
        s.frameOffset = r.encodedU32();
        s.name = in.cstr();
    }
    uint32_t labels = r.encodedU32();
    if (!r.canHold(labels, 2, "frame label"))
        return;
    t.frameLabels.resize(labels);
    for (auto& l : t.frameLabels) {
        l.frameNum = r.encodedU32();
        l.label = in.cstr();
    }
}
void read(In& in, DefineBinaryData& t)
{
    t.tag = in.r.u16();
    // Steps over four bytes between the id and the data, whose value is not kept.
    in.r.u32();
    t.data = in.rest();
}

// Declared early because sprites recurse: this reader calls readTagList(), which comes back to it
// through decodeBody() and decode().
void read(In& in, DefineSprite& t);

// Where a decoded record goes: a tag body of its own, or a new tag at the end
// of a list, made with the record's alternative from the start (a tag made
// empty would first build an unknown tag and then destroy it).
struct IntoBody {
    TagBody& body;
    template <typename S> S& make() { return body.emplace<S>(); }
};
template <typename TagList> struct IntoList {
    TagList& tags;
    uint16_t code;
    // offset is where the tag's header starts, not its body; length is the body size after any
    // cut.
    uint32_t offset, length;
    template <typename S> S& make()
    {
        // The reference returned from here must hold until the record is read. It does, since a
        // nested sprite appends to its own list and not to this one.
        Tag& tag = tags.emplace_back(std::in_place_type<S>);
        tag.code = code;
        tag.offset = offset;
        tag.length = length;
        return *std::get_if<S>(&tag.body);
    }
};

// Decodes straight into the record's place, so a record is built once.
template <typename T, typename Into> base::Status decode(BitReader& r, const ReadContext& ctx, int64_t offset, Into& into)
{
    // The record is placed before it is read, so a failure leaves it half filled. The caller then
    // has to replace it or give up the whole result.
    T& rec = recordOf(into.template make<StoredRecord<T>>());
    In in{r, ctx, offset};
    read(in, rec);
    if (!r.ok()) [[unlikely]]
        return base::Unexpected{r.error()};
    return {};
}

// `readable`: the bytes that may be loaded from the body's start, the body's
// own and what follows it in the same buffer (see BitReader).
// Inlined into the tag list's loop: a call a tag, with its arguments, costs
// about as much as the smallest tags' decoding.
template <typename Into>
[[gnu::always_inline]] inline base::Status decodeBody(uint16_t code, std::span<const uint8_t> body, size_t readable, const ReadContext& ctx,
                                                      int64_t offset, Into& into)
{
    BitReader r(body.data(), body.size(), readable, offset);
    // Each table row becomes a case that calls decode() with its record type, and overload
    // resolution then picks the matching read(). A new row therefore needs both a struct and a
    // reader.
    switch (code) {
#define VELLUMO_SWF_TAG_CASE(code_, name, version) \
    case code_:                                    \
        return decode<name>(r, ctx, offset, into);
        VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_CASE)
#undef VELLUMO_SWF_TAG_CASE
    default:
        // Raw-table codes and unnamed ones both end up here with their bytes copied unchanged.
        into.template make<UnknownTag>().data.assign(body.begin(), body.end());
        return {};
    }
}

std::string tagLabel(uint16_t code)
{
    const char* name = tagName(code);
    // Codes without a name are shown by number, for example "tag 200".
    return name ? name : "tag " + std::to_string(code);
}

template <typename TagList>
base::Status readTagList(std::span<const uint8_t> data, size_t slack, const ReadContext& ctx, int64_t baseOffset,
                         std::vector<base::Error>* warnings, bool lenient, TagList& tags);

void read(In& in, DefineSprite& t)
{
    t.spriteId = in.r.u16();
    t.frameCount = in.r.u16();
    if (!in.r.ok())
        return;
    // Tested before going down a level, which bounds the recursion. With a limit of 2, a sprite in
    // the movie and one inside it are read, and a third level fails.
    if (in.ctx.spriteDepth >= in.ctx.options->maxSpriteDepth) {
        in.r.fail("sprites nested deeper than " + std::to_string(in.ctx.options->maxSpriteDepth));
        return;
    }
    // The copy raises the depth for this sprite's contents only. The shape record budget is
    // reached through a pointer, so it stays common to the whole parse.
    ReadContext inner = in.ctx;
    inner.spriteDepth++;
    int64_t at = in.offset + int64_t(in.r.pos());
    // A sprite's tags share the movie's arena with the records in them.
    if (in.ctx.arena)
        t.tags = RecordVector<Tag>(base::ArenaAllocator<Tag>(in.ctx.arena));
    // Inner tags report to the same warnings list. In lenient mode this call does not fail, so a
    // bad inner tag stays raw and the rest of the sprite is kept.
    auto read = readTagList(in.r.rest(), in.r.readableAfterEnd(), inner, at, in.ctx.warnings, in.ctx.options->lenient, t.tags);
    if (!read)
        in.r.fail("in sprite " + std::to_string(t.spriteId) + ": " + read.error().describe());
}

// How many tags the list holds, walking only their headers: the tag vector is
// then allocated once (a Tag is big, regrowing moves every one of them).
size_t countTagHeaders(std::span<const uint8_t> data)
{
    const uint8_t* p = data.data();
    const uint8_t* const end = p + data.size();
    size_t n = 0;
    // Headers are little-endian, as the machine is (see BitReader).
    while (end - p >= 2) {
        uint16_t head;
        std::memcpy(&head, p, 2);
        size_t length = head & 0x3f;
        p += 2;
        // Counted before the length is checked, so End and a cut-off last tag are included. The
        // result only feeds reserve(), so it may be one too high when a long header is cut off.
        ++n;
        if (length == 0x3f) [[unlikely]] {
            if (end - p < 4)
                break;
            uint32_t longLength;
            std::memcpy(&longLength, p, 4);
            length = longLength;
            p += 4;
        }
        // A head below 0x40 has code 0, which is End, whatever its length bits say. The length
        // test keeps p from moving past the data.
        if (head < 0x40 || length > size_t(end - p))
            break;
        p += length;
    }
    return n;
}

// Tag list until End or the end of the data. In lenient mode a tag that does
// not decode stays raw and a cut-off list ends quietly, each noted in
// `warnings` (when given). `slack`: bytes that may be loaded after the data.
template <typename TagList>
base::Status readTagList(std::span<const uint8_t> data, size_t slack, const ReadContext& ctx, int64_t baseOffset,
                         std::vector<base::Error>* warnings, bool lenient, TagList& tags)
{
    const uint8_t* const p = data.data();
    const size_t size = data.size();
    tags.reserve(countTagHeaders(data));
    size_t at = 0;
    // at never passes size, so the subtraction cannot wrap. A single byte left over ends the list
    // without an error.
    while (size - at >= 2) {
        const uint32_t tagAt = uint32_t(baseOffset + int64_t(at));
        // The low six bits are the length and the upper ten the code: bytes 43 02 (hex) give
        // 0x0243, which is code 9 with 3 bytes of body.
        const unsigned head = p[at] | unsigned(p[at + 1]) << 8;
        const uint16_t code = uint16_t(head >> 6);
        size_t length = head & 0x3f;
        at += 2;
        // A length of 63 is an escape for a 32-bit length that follows the header.
        if (length == 0x3f) {
            if (size - at < 4) {
                base::Error e("tag header cut off at the end of the data", tagAt, tagLabel(code));
                if (!lenient)
                    return base::unexpected(std::move(e));
                if (warnings)
                    warnings->push_back(std::move(e));
                break;
            }
            length = p[at] | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
            at += 4;
        }
        // Strict mode cuts the body as well; only a decoder that then runs out of bytes turns this
        // into an error.
        if (length > size - at) [[unlikely]] {
            // The last tag of a cut-off movie: players use the bytes there
            // are, and so do we, noting it where someone can see it.
            if (warnings)
                warnings->push_back(base::Error("tag length " + std::to_string(length) + " runs past the end of the data; cut to the " +
                                                    std::to_string(size - at) + " bytes left",
                                                tagAt, tagLabel(code)));
            length = size - at;
        }
        const std::span<const uint8_t> body(p + at, length);
        IntoList<TagList> into{tags, code, tagAt, uint32_t(length)};
        // The body may be loaded past its own end, up to the end of this list plus slack, because
        // the following tags lie in the same buffer.
        auto decoded = decodeBody(code, body, size - at + slack, ctx, baseOffset + int64_t(at), into);
        // Advanced before the error is handled, so lenient mode goes on at the next header.
        at += length;
        if (!decoded) [[unlikely]] {
            base::Error e = decoded.takeError();
            const std::string label = tagLabel(code);
            e.context = e.context.empty() ? label : label + ": " + e.context;
            if (!lenient)
                return base::unexpected(std::move(e));
            if (warnings)
                warnings->push_back(std::move(e));
            // The failed record is the last in the list, since each decode appends one tag. Its
            // half-filled body gives way to the raw bytes, while code, offset and length stay.
            tags.back().body = UnknownTag{std::vector<uint8_t>(body.begin(), body.end())};
        }
        // End itself is kept as a tag; bytes after it are not looked at.
        if (code == 0)
            break;
    }
    return {};
}

} // namespace

base::Expected<TagBody> parseTagBody(uint16_t code, std::span<const uint8_t> body, uint8_t version, int64_t bodyOffset,
                                     const ParseOptions& options)
{
    size_t recordsLeft = options.maxShapeRecords;
    // No warnings list and no arena: records go on the heap, and what lenient mode passes over
    // inside a sprite leaves no note.
    ReadContext ctx{version, &options, 0, nullptr, &recordsLeft};
    TagBody out;
    IntoBody into{out};
    TRY_STATUS(decodeBody(code, body, body.size(), ctx, bodyOffset, into));
    return out;
}

base::Expected<std::vector<Tag>> parseTags(std::span<const uint8_t> body, uint8_t version, int64_t baseOffset,
                                           const ParseOptions& options)
{
    size_t recordsLeft = options.maxShapeRecords;
    ReadContext ctx{version, &options, 0, nullptr, &recordsLeft};
    std::vector<Tag> tags;
    // Lenient mode gives no sign of damage here, as the warnings pointer is null. parseMovie() is
    // the call that collects them.
    TRY_STATUS(readTagList(body, 0, ctx, baseOffset, nullptr, options.lenient, tags));
    return tags;
}

base::Expected<Movie> parseMovie(std::span<const uint8_t> file, const ParseOptions& options)
{
    auto info = TRY(readContainerHeader(file));
    std::vector<uint8_t> inflated;
    // data views either the caller's bytes or the inflated buffer. That buffer is gone when the
    // function returns, so records must copy what they keep, as rest() and restInArena() do.
    std::span<const uint8_t> data = file;
    if (info.compression != Compression::None) {
        inflated = TRY(decompressMovie(file, options.maxUncompressedSize));
        data = inflated;
    }
    Movie movie;
    movie.header.compression = info.compression;
    movie.header.version = info.version;
    movie.header.fileLength = info.fileLength;
    // The reader starts behind the 8-byte file header; the second argument makes its error offsets
    // count from the start of the movie.
    BitReader r(data.subspan(8), 8);
    movie.header.frameSize = readRect(r);
    movie.header.frameRate = r.u16();
    movie.header.frameCount = r.u16();
    if (!r.ok())
        return base::unexpected(base::Error(r.error().message, r.error().offset, "movie header"));
    size_t recordsLeft = options.maxShapeRecords;
    // Shape-heavy movies take about their size in edges, style changes and
    // styles, with room reserved ahead while each shape is read.
    movie.arena = std::make_unique<base::Arena>(data.size() * 8);
    // The arena belongs to the movie through a unique_ptr, so its address stays the same when the
    // movie is moved out and the lists allocated from it remain valid.
    ReadContext ctx{info.version, &options, 0, &movie.warnings, &recordsLeft, movie.arena.get()};
    // r.pos() counts from behind the file header, so 8 is added back. A 9-byte frame rectangle and
    // two 16-bit fields give 13, and the tags start at 21.
    const size_t bodyAt = 8 + r.pos();
    TRY_STATUS(readTagList(data.subspan(bodyAt), 0, ctx, int64_t(bodyAt), &movie.warnings, options.lenient, movie.tags));
    return movie;
}

ImageFormat imageFormatOf(std::span<const uint8_t> d)
{
    // FF D8 is the normal JPEG start. FF D9 is accepted too, because JPEG data in SWF files can
    // begin with a stray end and start marker pair.
    if (d.size() >= 2 && ((d[0] == 0xFF && d[1] == 0xD8) || (d[0] == 0xFF && d[1] == 0xD9)))
        return ImageFormat::Jpeg;
    if (d.size() >= 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G')
        return ImageFormat::Png;
    // The shared prefix "GIF8" covers both GIF87a and GIF89a. Each size test comes before the
    // indexing, so short or empty data gives Unknown.
    if (d.size() >= 6 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8')
        return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

int countFrames(const std::vector<Tag>& tags)
{
    // Looks at this list only; frames inside a sprite are counted by passing that sprite's own
    // tags.
    return int(std::count_if(tags.begin(), tags.end(), [](const Tag& t) { return t.code == uint16_t(TagCode::ShowFrame); }));
}

} // namespace swf

// The tag encoder: one body writer per record, tag headers, writeMovie().

#include "swf/Codec.h"
#include "swf/Container.h"

#include <algorithm>

namespace swf {

using namespace detail;

namespace {

// Encodes tag records as SWF bytes. writeMovie() lays down an uncompressed file header, sends the
// movie's tags in order through writeTag(), then patches the file length and compresses if asked.
// writeTag() handles the tag header and lets visitRecord() pick the write() overload for the
// record's type, which appends only the body; the sprite overload calls writeTag() again for its
// inner timeline. They share one BitWriter, so statement order is the file's field order, and
// sizes not yet known are reserved as zeros and patched later. The context travels along because
// string encoding depends on it.
struct Out {
    BitWriter& w;
    const WriteContext& ctx;
    void cstr(const std::string& s) { ctx.cstring(w, s); }
};

void write(Out&, const UnknownTag&);
// An empty body is complete here: writeTag() still emits the header, and that alone is the tag.
void write(Out&, const End&) {}
void write(Out&, const ShowFrame&) {}

void writeShapeDef(Out& o, const ShapeDefinition& s, int v)
{
    o.w.u16(s.shapeId);
    writeRect(o.w, s.bounds);
    if (v >= 4) {
        writeRect(o.w, s.edgeBounds);
        // Five zero bits and the three flags fill exactly one byte.
        o.w.ub(5, 0);
        o.w.flag(s.usesFillWindingRule);
        o.w.flag(s.usesNonScalingStrokes);
        o.w.flag(s.usesScalingStrokes);
    }
    writeShapeWithStyle(o.w, s.shape, v);
}
void write(Out& o, const DefineShape& s) { writeShapeDef(o, s, 1); }
void write(Out& o, const DefineShape2& s) { writeShapeDef(o, s, 2); }
void write(Out& o, const DefineShape3& s) { writeShapeDef(o, s, 3); }
void write(Out& o, const DefineShape4& s) { writeShapeDef(o, s, 4); }

void writeMorph(Out& o, const MorphShapeDefinition& m, int v)
{
    BitWriter& w = o.w;
    w.u16(m.characterId);
    writeRect(w, m.startBounds);
    writeRect(w, m.endBounds);
    if (v >= 2) {
        writeRect(w, m.startEdgeBounds);
        writeRect(w, m.endEdgeBounds);
        w.ub(6, 0);
        w.flag(m.usesNonScalingStrokes);
        w.flag(m.usesScalingStrokes);
    }
    // The offset to the end edges depends on the encoded size of the styles and start edges, so
    // four bytes are held here and patched once those are written.
    size_t offsetAt = w.size();
    w.u32(0);
    // Counts below 255 take one byte; 255 is the escape for a 16-bit count. So 254 is written as
    // FE, and 300 as FF followed by 300 in 16 bits. The style loops stop at the same 65535 limit
    // as the count, which keeps count and entries in step.
    auto count = [&](size_t n) {
        if (n < 0xFF) {
            w.u8(uint8_t(n));
        } else {
            w.u8(0xFF);
            w.u16(uint16_t(std::min<size_t>(n, 0xFFFF)));
        }
    };
    count(m.fills.size());
    for (size_t i = 0; i < m.fills.size() && i < 0xFFFF; ++i)
        writeMorphFillStyle(w, m.fills[i]);
    count(m.lines.size());
    for (size_t i = 0; i < m.lines.size() && i < 0xFFFF; ++i)
        writeMorphLineStyle(w, m.lines[i], v);
    // The start edges' style bits must cover the styles of the tag.
    const Shape& start = m.startEdges;
    // The index widths start from the style counts and grow if a change record uses a larger
    // index. With 5 fills the width is 3 bits; a record with fill0 = 9 raises it to 4.
    unsigned fillBits = std::min(BitWriter::bitsForUnsigned(uint32_t(m.fills.size())), 15u);
    unsigned lineBits = std::min(BitWriter::bitsForUnsigned(uint32_t(m.lines.size())), 15u);
    for (const auto& r : start.changes) {
        if (r.hasFill0) fillBits = std::max(fillBits, BitWriter::bitsForUnsigned(r.fill0));
        if (r.hasFill1) fillBits = std::max(fillBits, BitWriter::bitsForUnsigned(r.fill1));
        if (r.hasLine) lineBits = std::max(lineBits, BitWriter::bitsForUnsigned(r.line));
    }
    // The loop can push a width past the first cap, and each width must fit the 4-bit field
    // written below.
    fillBits = std::min(fillBits, 15u);
    lineBits = std::min(lineBits, 15u);
    w.align();
    w.ub(4, fillBits);
    w.ub(4, lineBits);
    // The widths are passed in because the styles belong to the tag, not to the shape, so they
    // can't be worked out from the start edges alone.
    writeShapeRecords(w, start, v >= 2 ? 4 : 3, fillBits, lineBits);
    // The offset counts from the end of its own four bytes, hence the 4. With the field at 40 and
    // the end edges starting at 100 it is 100 - 40 - 4 = 56. This must run before the end edges
    // are appended.
    w.patchU32(offsetAt, uint32_t(w.size() - offsetAt - 4));
    writeShape(w, m.endEdges, v >= 2 ? 4 : 3);
}
void write(Out& o, const DefineMorphShape& m) { writeMorph(o, m, 1); }
void write(Out& o, const DefineMorphShape2& m) { writeMorph(o, m, 2); }

void write(Out& o, const PlaceObject& p)
{
    o.w.u16(p.characterId);
    o.w.u16(p.depth);
    writeMatrix(o.w, p.matrix);
    // No flag announces the colour transform. It is the last field, so a reader can tell it is
    // there only from the bytes left in the tag.
    if (p.cxform)
        writeCXForm(o.w, *p.cxform, false);
}

// The bits for optional fields test presence, not value, so a ratio of 0 is still flagged and
// written. A move with only a new matrix gives 0x01 | 0x04 = 0x05. Each optional's bit must agree
// with its test in writePlaceCommon(), or a reader misplaces all later fields.
uint8_t placeFlags(const PlaceObjectRecord& p)
{
    return uint8_t((p.clipActions ? 0x80 : 0) | (p.clipDepth ? 0x40 : 0) | (p.name ? 0x20 : 0) | (p.ratio ? 0x10 : 0) |
                   (p.cxform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) | (p.characterId ? 0x02 : 0) | (p.move ? 0x01 : 0));
}

// Writes the fields after the depth, in an order that isn't the order of the flag bits. p3 is null
// for PlaceObject2; otherwise it points to the same record as p and adds the version 3 fields,
// with the class name ahead of the character id and the rest between clip depth and clip actions.
void writePlaceCommon(Out& o, const PlaceObjectRecord& p, const PlaceObject3* p3)
{
    BitWriter& w = o.w;
    if (p3 && p3->className)
        o.cstr(*p3->className);
    if (p.characterId)
        w.u16(*p.characterId);
    if (p.matrix)
        writeMatrix(w, *p.matrix);
    if (p.cxform)
        writeCXForm(w, *p.cxform, true);
    if (p.ratio)
        w.u16(*p.ratio);
    if (p.name)
        o.cstr(*p.name);
    if (p.clipDepth)
        w.u16(*p.clipDepth);
    if (p3) {
        if (!p3->filters.empty())
            writeFilterList(w, p3->filters);
        if (p3->blendMode)
            w.u8(*p3->blendMode);
        if (p3->bitmapCache)
            w.u8(*p3->bitmapCache);
        if (p3->visible)
            w.u8(*p3->visible);
        if (p3->backgroundColor)
            writeRGBA(w, *p3->backgroundColor);
    }
    if (p.clipActions)
        writeClipActions(w, *p.clipActions, o.ctx);
}

void write(Out& o, const PlaceObject2& p)
{
    o.w.u8(placeFlags(p));
    o.w.u16(p.depth);
    writePlaceCommon(o, p, nullptr);
}

void write(Out& o, const PlaceObject3& p)
{
    // These bits pair with the p3 tests in writePlaceCommon(), except hasImage, which is a bare
    // flag. Filters have no optional around them, so an empty list counts as absent.
    uint8_t flags2 = uint8_t((p.backgroundColor ? 0x40 : 0) | (p.visible ? 0x20 : 0) | (p.hasImage ? 0x10 : 0) |
                             (p.className ? 0x08 : 0) | (p.bitmapCache ? 0x04 : 0) | (p.blendMode ? 0x02 : 0) |
                             (!p.filters.empty() ? 0x01 : 0));
    o.w.u8(placeFlags(p));
    o.w.u8(flags2);
    o.w.u16(p.depth);
    writePlaceCommon(o, p, &p);
}

void write(Out& o, const RemoveObject& t)
{
    o.w.u16(t.characterId);
    o.w.u16(t.depth);
}
void write(Out& o, const RemoveObject2& t) { o.w.u16(t.depth); }
void write(Out& o, const FrameLabel& t)
{
    o.cstr(t.name);
    // The anchor byte appears only when set; a plain label ends with its string.
    if (t.namedAnchor)
        o.w.u8(1);
}
void write(Out& o, const SetBackgroundColor& t) { writeRGB(o.w, t.color); }
// The bytes go out as held and no end action is added, so the record must already contain it.
void write(Out& o, const DoAction& t) { o.w.bytes(t.actions); }
void write(Out& o, const DoInitAction& t)
{
    o.w.u16(t.spriteId);
    o.w.bytes(t.actions);
}
void write(Out& o, const DoABC& t)
{
    o.w.u32(t.flags);
    o.cstr(t.name);
    o.w.bytes(t.abcData);
}

void write(Out& o, const DefineButton& t)
{
    o.w.u16(t.buttonId);
    writeButtonRecords(o.w, t.characters, false);
    o.w.bytes(t.actions);
}

void write(Out& o, const DefineButton2& t)
{
    BitWriter& w = o.w;
    w.u16(t.buttonId);
    w.u8(t.trackAsMenu ? 1 : 0);
    // Unlike the morph offset, this one counts from the start of its own field, so nothing is
    // subtracted: a field at 103 with conditions starting at 130 gets 27.
    size_t offsetAt = w.size();
    w.u16(0);
    writeButtonRecords(w, t.characters, true);
    // Returning here leaves the offset at 0, which tells a reader that no condition actions
    // follow.
    if (t.conditions.empty())
        return;
    w.patchU16(offsetAt, uint16_t(w.size() - offsetAt));
    for (size_t i = 0; i < t.conditions.size(); ++i) {
        const auto& c = t.conditions[i];
        bool last = i + 1 == t.conditions.size();
        // An entry's size covers this 2-byte field, the 2 bytes of conditions and the actions, so
        // 10 action bytes give 14. The last entry has 0 instead, which ends the list.
        w.u16(last ? 0 : uint16_t(std::min<size_t>(c.actions.size() + 4, 0xFFFF)));
        // Written as a bit field rather than with u16(), since SWF packs bit fields from the high
        // bit down while its integers are low byte first.
        w.ub(16, c.conditions);
        w.bytes(c.actions);
    }
}

void write(Out& o, const DefineButtonCxform& t)
{
    o.w.u16(t.buttonId);
    writeCXForm(o.w, t.cxform, false);
}
void write(Out& o, const DefineButtonSound& t)
{
    o.w.u16(t.buttonId);
    // All four slots are written, used or not. A slot with id 0 is the id alone, with no sound
    // info after it.
    for (int i = 0; i < 4; ++i) {
        o.w.u16(t.soundIds[i]);
        if (t.soundIds[i])
            writeSoundInfo(o.w, t.soundInfos[i]);
    }
}

void write(Out& o, const DefineBits& t)
{
    o.w.u16(t.characterId);
    o.w.bytes(t.jpegData);
}
void write(Out& o, const JPEGTables& t) { o.w.bytes(t.data); }
void write(Out& o, const DefineBitsJPEG2& t)
{
    o.w.u16(t.characterId);
    o.w.bytes(t.imageData);
}
void write(Out& o, const DefineBitsJPEG3& t)
{
    o.w.u16(t.characterId);
    // This length marks where the alpha data begins. The alpha needs no length of its own because
    // it runs to the end of the tag.
    o.w.u32(uint32_t(t.imageData.size()));
    o.w.bytes(t.imageData);
    o.w.bytes(t.alphaData);
}
void write(Out& o, const DefineBitsJPEG4& t)
{
    o.w.u16(t.characterId);
    // Counts the image bytes alone, not the deblocking parameter that comes between this field and
    // the image.
    o.w.u32(uint32_t(t.imageData.size()));
    o.w.u16(t.deblockParam);
    o.w.bytes(t.imageData);
    o.w.bytes(t.alphaData);
}
void writeLossless(Out& o, const LosslessBitmap& t)
{
    o.w.u16(t.characterId);
    o.w.u8(t.format);
    o.w.u16(t.width);
    o.w.u16(t.height);
    // Other formats have no such byte; writing one would shift the start of the zlib data.
    if (t.format == BitmapFormat::ColorMapped8)
        o.w.u8(t.colorTableSize);
    o.w.bytes(t.zlibData);
}
void write(Out& o, const DefineBitsLossless& t) { writeLossless(o, t); }
void write(Out& o, const DefineBitsLossless2& t) { writeLossless(o, t); }

void write(Out& o, const DefineFont& t)
{
    BitWriter& w = o.w;
    w.u16(t.fontId);
    if (t.glyphs.empty())
        return;
    // The offset table comes before the glyphs but needs their sizes, so each glyph is first
    // encoded in a writer of its own, which also starts it on a byte boundary.
    std::vector<std::vector<uint8_t>> shapes;
    shapes.reserve(t.glyphs.size());
    for (const auto& g : t.glyphs) {
        BitWriter gw;
        writeShape(gw, g, 1);
        shapes.push_back(gw.take());
    }
    // Offsets count from the start of the table, so the first equals the table's size, and half of
    // it is the glyph count, which is stored nowhere else. Three glyphs of 10, 12 and 8 bytes get
    // offsets 6, 16 and 28.
    size_t at = t.glyphs.size() * 2;
    for (const auto& s : shapes) {
        w.u16(uint16_t(at));
        at += s.size();
    }
    for (const auto& s : shapes)
        w.bytes(s);
}

void writeFontInfo(Out& o, const FontInfo& t, bool v2)
{
    BitWriter& w = o.w;
    w.u16(t.fontId);
    w.pstring8(o.ctx.str(t.name));
    // One flag sets the width for the whole table, so a single code above 0xFF makes all of them
    // 16-bit even if the record asks for narrow codes.
    bool wide = t.wideCodes || std::any_of(t.codes.begin(), t.codes.end(), [](uint16_t c) { return c > 0xFF; });
    w.u8(uint8_t((t.smallText ? 0x20 : 0) | (t.shiftJIS ? 0x10 : 0) | (t.ansi ? 0x08 : 0) | (t.italic ? 0x04 : 0) |
                 (t.bold ? 0x02 : 0) | (wide ? 0x01 : 0)));
    if (v2)
        w.u8(t.languageCode);
    for (uint16_t c : t.codes) {
        if (wide)
            w.u16(c);
        else
            w.u8(uint8_t(c));
    }
}
void write(Out& o, const DefineFontInfo& t) { writeFontInfo(o, t, false); }
void write(Out& o, const DefineFontInfo2& t) { writeFontInfo(o, t, true); }

// Serves both font versions, which differ here only in the shape version used for the glyphs. The
// glyphs are encoded first, because the flags byte near the front must already say how wide the
// offsets are.
void writeFont23(Out& o, const FontDefinition& t, int v)
{
    BitWriter& w = o.w;
    std::vector<std::vector<uint8_t>> shapes;
    shapes.reserve(t.glyphs.size());
    size_t glyphBytes = 0;
    for (const auto& g : t.glyphs) {
        BitWriter gw;
        writeShape(gw, g, v >= 3 ? 3 : 1);
        shapes.push_back(gw.take());
        glyphBytes += shapes.back().size();
    }
    // The glyph count field is 16 bits. The per-glyph loops after it use n, not the vectors' own
    // sizes, so that the tables agree with the count.
    const size_t n = std::min<size_t>(t.glyphs.size(), 0xFFFF);
    // The left side is the largest offset a 2-byte table would hold, the one just past the glyphs.
    // With 100 glyphs, 65000 glyph bytes give 65202 and fit, while 70000 give 70202 and need
    // 4-byte offsets.
    bool wideOffsets = (n + 1) * 2 + glyphBytes > 0xFFFF;
    bool wideCodes = t.wideCodes || std::any_of(t.codes.begin(), t.codes.end(), [](uint16_t c) { return c > 0xFF; });
    w.u16(t.fontId);
    w.u8(uint8_t((t.layout ? 0x80 : 0) | (t.shiftJIS ? 0x40 : 0) | (t.smallText ? 0x20 : 0) | (t.ansi ? 0x10 : 0) |
                 (wideOffsets ? 0x08 : 0) | (wideCodes ? 0x04 : 0) | (t.italic ? 0x02 : 0) | (t.bold ? 0x01 : 0)));
    w.u8(t.languageCode);
    w.pstring8(o.ctx.str(t.name));
    w.u16(uint16_t(n));
    const size_t offSize = wideOffsets ? 4 : 2;
    // The table has n + 1 entries and offsets count from its start; the extra entry points to the
    // code table after the glyphs. Two glyphs of 10 and 14 bytes with narrow offsets give 6, 16
    // and then 30.
    size_t at = (n + 1) * offSize;
    for (size_t i = 0; i < n; ++i) {
        if (wideOffsets)
            w.u32(uint32_t(at));
        else
            w.u16(uint16_t(at));
        at += shapes[i].size();
    }
    if (wideOffsets)
        w.u32(uint32_t(at));
    else
        w.u16(uint16_t(at));
    for (size_t i = 0; i < n; ++i)
        w.bytes(shapes[i]);
    for (size_t i = 0; i < n; ++i) {
        // A missing code becomes 0 so that the table still has n entries. Missing advances and
        // bounds below are filled in for the same reason.
        uint16_t c = i < t.codes.size() ? t.codes[i] : 0;
        if (wideCodes)
            w.u16(c);
        else
            w.u8(uint8_t(c));
    }
    if (!t.layout)
        return;
    const FontLayout& l = *t.layout;
    w.u16(l.ascent);
    w.u16(l.descent);
    w.s16(l.leading);
    for (size_t i = 0; i < n; ++i)
        w.s16(i < l.advances.size() ? l.advances[i] : 0);
    for (size_t i = 0; i < n; ++i)
        writeRect(w, i < l.bounds.size() ? l.bounds[i] : Rect{});
    size_t kerns = std::min<size_t>(l.kerning.size(), 0xFFFF);
    w.u16(uint16_t(kerns));
    for (size_t i = 0; i < kerns; ++i) {
        const auto& k = l.kerning[i];
        // Kerning codes share the width of the code table, since one flag covers both.
        if (wideCodes) {
            w.u16(k.code1);
            w.u16(k.code2);
        } else {
            w.u8(uint8_t(k.code1));
            w.u8(uint8_t(k.code2));
        }
        w.s16(k.adjustment);
    }
}
void write(Out& o, const DefineFont2& t) { writeFont23(o, t, 2); }
void write(Out& o, const DefineFont3& t) { writeFont23(o, t, 3); }

void write(Out& o, const DefineFont4& t)
{
    o.w.u16(t.fontId);
    // Bit 0x04 says that font data follows the name; without data the body ends there.
    o.w.u8(uint8_t((!t.fontData.empty() ? 0x04 : 0) | (t.italic ? 0x02 : 0) | (t.bold ? 0x01 : 0)));
    o.cstr(t.name);
    o.w.bytes(t.fontData);
}

void write(Out& o, const DefineFontAlignZones& t)
{
    o.w.u16(t.fontId);
    // The hint sits in the top two bits: 2 becomes 0x80.
    o.w.u8(uint8_t((t.csmTableHint & 3) << 6));
    for (const auto& z : t.zones) {
        // Entries the table does not hold are left out.
        const size_t first = std::min<size_t>(z.first, t.zoneData.size());
        // Because first is already capped at the table size, the subtraction can't wrap. In a
        // table of 5 entries, a zone with first 4 and count 2 yields one entry, and a zone
        // starting past the end yields none. The count written is n, so it matches what follows.
        const size_t n = std::min<size_t>(z.count, t.zoneData.size() - first);
        o.w.u8(uint8_t(n));
        for (size_t i = first; i < first + n; ++i) {
            o.w.float16Bits(t.zoneData[i].alignmentCoordinate);
            o.w.float16Bits(t.zoneData[i].range);
        }
        o.w.u8(uint8_t((z.maskY ? 0x02 : 0) | (z.maskX ? 0x01 : 0)));
    }
}

void write(Out& o, const DefineFontName& t)
{
    o.w.u16(t.fontId);
    o.cstr(t.name);
    o.cstr(t.copyright);
}

void writeText(Out& o, const TextDefinition& t, bool alpha)
{
    BitWriter& w = o.w;
    w.u16(t.characterId);
    writeRect(w, t.bounds);
    writeMatrix(w, t.matrix);
    // A first pass over all records, because one pair of bit widths serves the whole tag and is
    // written before any glyph.
    uint32_t maxIndex = 0;
    // Starting both at 0 keeps zero in the range, so a text with only positive advances still gets
    // a valid minimum.
    int32_t minAdv = 0, maxAdv = 0;
    for (const auto& r : t.records)
        for (const auto& g : r.glyphs) {
            maxIndex = std::max(maxIndex, g.index);
            minAdv = std::min(minAdv, g.advance);
            maxAdv = std::max(maxAdv, g.advance);
        }
    unsigned glyphBits = BitWriter::bitsForUnsigned(maxIndex);
    unsigned advanceBits = BitWriter::bitsForSigned({minAdv, maxAdv});
    w.u8(uint8_t(glyphBits));
    w.u8(uint8_t(advanceBits));
    for (const auto& r : t.records) {
        // The 0x80 bit is set in each record, so a record can't be mistaken for the zero byte that
        // ends the list. A font with an x offset gives 0x80 | 0x08 | 0x01 = 0x89.
        uint8_t flags = uint8_t(0x80 | (r.fontId ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.yOffset ? 0x02 : 0) | (r.xOffset ? 0x01 : 0));
        w.u8(flags);
        if (r.fontId)
            w.u16(*r.fontId);
        if (r.color) {
            if (alpha)
                writeRGBA(w, *r.color);
            else
                writeRGB(w, *r.color);
        }
        if (r.xOffset)
            w.s16(*r.xOffset);
        if (r.yOffset)
            w.s16(*r.yOffset);
        // The height belongs to the font, so it shares the font's flag, yet its place is after the
        // offsets and not next to the font id.
        if (r.fontId)
            w.u16(r.textHeight);
        // The count is a single byte, hence the limit; the loop uses the same n.
        size_t n = std::min<size_t>(r.glyphs.size(), 255);
        w.u8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) {
            w.ub(glyphBits, r.glyphs[i].index);
            w.sb(advanceBits, r.glyphs[i].advance);
        }
        // Glyph entries are packed bits of any width, and the next record's flags must start on a
        // byte.
        w.align();
    }
    w.u8(0);
}
void write(Out& o, const DefineText& t) { writeText(o, t, false); }
void write(Out& o, const DefineText2& t) { writeText(o, t, true); }

void write(Out& o, const DefineEditText& t)
{
    BitWriter& w = o.w;
    w.u16(t.characterId);
    writeRect(w, t.bounds);
    // Both flag bytes come before any optional field, and each optional's bit must match its test
    // below. A maxLength of 0 that is present is still flagged and written.
    w.u8(uint8_t((t.initialText ? 0x80 : 0) | (t.wordWrap ? 0x40 : 0) | (t.multiline ? 0x20 : 0) | (t.password ? 0x10 : 0) |
                 (t.readOnly ? 0x08 : 0) | (t.textColor ? 0x04 : 0) | (t.maxLength ? 0x02 : 0) | (t.fontId ? 0x01 : 0)));
    w.u8(uint8_t((t.fontClass ? 0x80 : 0) | (t.autoSize ? 0x40 : 0) | (t.layout ? 0x20 : 0) | (t.noSelect ? 0x10 : 0) |
                 (t.border ? 0x08 : 0) | (t.wasStatic ? 0x04 : 0) | (t.html ? 0x02 : 0) | (t.useOutlines ? 0x01 : 0)));
    if (t.fontId)
        w.u16(*t.fontId);
    if (t.fontClass)
        o.cstr(*t.fontClass);
    // One height serves either kind of font reference and is written once even if both are
    // present.
    if (t.fontId || t.fontClass)
        w.u16(t.fontHeight);
    if (t.textColor)
        writeRGBA(w, *t.textColor);
    if (t.maxLength)
        w.u16(*t.maxLength);
    if (t.layout) {
        w.u8(t.layout->align);
        w.u16(t.layout->leftMargin);
        w.u16(t.layout->rightMargin);
        w.u16(t.layout->indent);
        w.s16(t.layout->leading);
    }
    // The variable name has no flag, so it is written even when empty; the initial text after it
    // does have one.
    o.cstr(t.variableName);
    if (t.initialText)
        o.cstr(*t.initialText);
}

void write(Out& o, const CSMTextSettings& t)
{
    o.w.u16(t.textId);
    // The 2, 3 and 3 bits make one byte, and the masks keep the values inside their fields.
    o.w.ub(2, t.useFlashType & 3);
    o.w.ub(3, t.gridFit & 7);
    o.w.ub(3, 0);
    o.w.f32(t.thickness);
    o.w.f32(t.sharpness);
    o.w.u8(0);
}

void write(Out& o, const DefineSound& t)
{
    o.w.u16(t.soundId);
    // Format, rate and the two flags pack into one byte: MP3 (2) at rate 3, 16-bit stereo, is 0010
    // 11 1 1, or 0x2F.
    o.w.ub(4, t.format & 15);
    o.w.ub(2, t.rate & 3);
    o.w.flag(t.is16Bit);
    o.w.flag(t.stereo);
    o.w.u32(t.sampleCount);
    o.w.bytes(t.data);
}
void write(Out& o, const StartSound& t)
{
    o.w.u16(t.soundId);
    writeSoundInfo(o.w, t.info);
}
void write(Out& o, const StartSound2& t)
{
    o.cstr(t.soundClassName);
    writeSoundInfo(o.w, t.info);
}
void writeStreamHead(Out& o, const SoundStreamHeadRecord& t)
{
    BitWriter& w = o.w;
    // The first byte holds four zero bits and the playback settings, the second the compression
    // and the settings of the stream itself.
    w.ub(4, 0);
    w.ub(2, t.playbackRate & 3);
    w.flag(t.playback16Bit);
    w.flag(t.playbackStereo);
    w.ub(4, t.compression & 15);
    w.ub(2, t.streamRate & 3);
    w.flag(t.stream16Bit);
    w.flag(t.streamStereo);
    w.u16(t.sampleCount);
    // The seek field exists only for MP3; for other formats the body ends at the sample count.
    if (t.compression == SoundFormat::Mp3)
        w.s16(t.latencySeek);
}
void write(Out& o, const SoundStreamHead& t) { writeStreamHead(o, t); }
void write(Out& o, const SoundStreamHead2& t) { writeStreamHead(o, t); }
void write(Out& o, const SoundStreamBlock& t) { o.w.bytes(t.data); }

void write(Out& o, const DefineVideoStream& t)
{
    o.w.u16(t.characterId);
    o.w.u16(t.numFrames);
    o.w.u16(t.width);
    o.w.u16(t.height);
    o.w.ub(4, 0);
    o.w.ub(3, t.deblocking & 7);
    o.w.flag(t.smoothing);
    o.w.u8(t.codecId);
}
void write(Out& o, const VideoFrame& t)
{
    o.w.u16(t.streamId);
    o.w.u16(t.frameNum);
    o.w.bytes(t.videoData);
}

// Shared by the export, import and symbol tags, whose lists have the same layout: a 16-bit count,
// then id and name pairs.
void writeAssets(Out& o, const std::vector<AssetName>& assets)
{
    size_t n = std::min<size_t>(assets.size(), 0xFFFF);
    o.w.u16(uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        o.w.u16(assets[i].id);
        o.cstr(assets[i].name);
    }
}
void write(Out& o, const ExportAssets& t) { writeAssets(o, t.assets); }
void write(Out& o, const ImportAssets& t)
{
    o.cstr(t.url);
    writeAssets(o, t.assets);
}
void write(Out& o, const ImportAssets2& t)
{
    o.cstr(t.url);
    // Two fixed bytes stand between the URL and the list; this is the only difference from
    // ImportAssets.
    o.w.u8(1);
    o.w.u8(0);
    writeAssets(o, t.assets);
}
void write(Out& o, const SymbolClass& t) { writeAssets(o, t.symbols); }
void write(Out& o, const Protect& t) { o.w.bytes(t.data); }
void write(Out& o, const EnableDebugger& t) { o.cstr(t.passwordMd5); }
void write(Out& o, const EnableDebugger2& t)
{
    o.w.u16(t.reserved);
    o.cstr(t.passwordMd5);
}
void write(Out& o, const EnableTelemetry& t)
{
    // Two reserved bytes come before the hash, and are the whole body when the hash is empty.
    o.w.u16(0);
    o.w.bytes(t.passwordHash);
}
void write(Out& o, const ScriptLimits& t)
{
    o.w.u16(t.maxRecursionDepth);
    o.w.u16(t.scriptTimeoutSeconds);
}
void write(Out& o, const SetTabIndex& t)
{
    o.w.u16(t.depth);
    o.w.u16(t.tabIndex);
}
void write(Out& o, const FileAttributes& t)
{
    // The flags fill the first of four bytes and the other three stay zero. ActionScript 3 with
    // network access gives 0x08 | 0x01 = 0x09.
    o.w.u8(uint8_t((t.useDirectBlit ? 0x40 : 0) | (t.useGPU ? 0x20 : 0) | (t.hasMetadata ? 0x10 : 0) |
                   (t.actionScript3 ? 0x08 : 0) | (t.useNetwork ? 0x01 : 0)));
    o.w.u24(0);
}
void write(Out& o, const Metadata& t) { o.cstr(t.xml); }
void write(Out& o, const DefineScalingGrid& t)
{
    o.w.u16(t.characterId);
    writeRect(o.w, t.splitter);
}
void write(Out& o, const DefineSceneAndFrameLabelData& t)
{
    // These integers have variable length, 7 bits a byte from the low end, with the top bit set
    // while more follow: 300 becomes AC 02.
    o.w.encodedU32(uint32_t(t.scenes.size()));
    for (const auto& s : t.scenes) {
        o.w.encodedU32(s.frameOffset);
        o.cstr(s.name);
    }
    o.w.encodedU32(uint32_t(t.frameLabels.size()));
    for (const auto& l : t.frameLabels) {
        o.w.encodedU32(l.frameNum);
        o.cstr(l.label);
    }
}
void write(Out& o, const DefineBinaryData& t)
{
    o.w.u16(t.tag);
    // Four reserved zero bytes separate the id from the data.
    o.w.u32(0);
    o.w.bytes(t.data);
}
// The code isn't in the body: writeTag() takes it from the tag, so an unparsed tag goes out under
// its own code.
void write(Out& o, const UnknownTag& t) { o.w.bytes(t.data); }

// Declared ahead because sprites and writeTag() call each other.
void writeTag(BitWriter& w, const Tag& tag, const WriteContext& ctx);

void write(Out& o, const DefineSprite& t)
{
    o.w.u16(t.spriteId);
    o.w.u16(t.frameCount);
    // Inner tags get full headers in the same buffer. They are finished, and shortened where
    // possible, before the sprite's own length is measured. No End tag is added, so the list must
    // hold one.
    for (const auto& tag : t.tags)
        writeTag(o.w, tag, o.ctx);
}

// Tag codes whose records players expect with a long header even when short.
bool wantsLongHeader(uint16_t code)
{
    switch (TagCode(code)) {
    case TagCode::DefineBits:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsJPEG4:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
    case TagCode::SoundStreamBlock:
        return true;
    default:
        return false;
    }
}

void writeTag(BitWriter& w, const Tag& tag, const WriteContext& ctx)
{
    // Bodies are written in place after a long header, then the header is
    // shortened when the body turned out short, so no body is copied twice.
    w.align();
    // Positions are kept as indices, not pointers, so they stay valid while the buffer grows.
    size_t headAt = w.size();
    w.u16(0);
    w.u32(0);
    size_t bodyAt = w.size();
    Out o{w, ctx};
    visitRecord([&](const auto& rec) { write(o, rec); }, tag.body);
    w.align();
    size_t length = w.size() - bodyAt;
    // The low six bits hold the length, and 0x3f there means that a 32-bit length follows, so a
    // short header reaches only 62. A 3-byte body under code 9 gives 9 << 6 | 3 = 0x0243.
    if (length < 0x3f && !wantsLongHeader(tag.code)) {
        // Removing the unused length moves the body down four bytes. Offsets already patched
        // inside it are distances between points of the body, so they stay right.
        w.erase(headAt + 2, 4);
        w.patchU16(headAt, uint16_t(tag.code << 6 | length));
    } else {
        w.patchU16(headAt, uint16_t(tag.code << 6 | 0x3f));
        w.patchU32(headAt + 2, uint32_t(length));
    }
}

} // namespace

// Returns the body without the tag's own header, though a sprite's inner tags still have theirs.
// Version and code page are parameters because no movie is at hand to supply them.
base::Expected<std::vector<uint8_t>> writeTagBody(const Tag& tag, uint8_t version, CodePage codePage)
{
    WriteContext ctx{version, codePage};
    BitWriter w;
    Out o{w, ctx};
    visitRecord([&](const auto& rec) { write(o, rec); }, tag.body);
    return w.take();
}

base::Expected<std::vector<uint8_t>> writeMovie(const Movie& movie, const WriteOptions& options)
{
    WriteContext ctx{movie.header.version, options.codePage};
    // Only raw tags count towards the estimate, since their size is known without encoding them.
    size_t guess = 64;
    for (const auto& t : movie.tags)
        if (const auto* u = t.as<UnknownTag>())
            guess += u->data.size();
    BitWriter w(guess);
    // The signature is the uncompressed one whatever the target, since the whole movie is built
    // plain and compressed at the end.
    w.bytes("FWS", 3);
    w.u8(movie.header.version);
    w.u32(0);
    writeRect(w, movie.header.frameSize);
    w.u16(movie.header.frameRate);
    w.u16(movie.header.frameCount);
    // Nothing is appended after the loop, so the movie's list must itself finish with End.
    for (const auto& t : movie.tags)
        writeTag(w, t, ctx);
    // The length field sits after the 3-byte signature and the version byte. It holds the
    // uncompressed size of the whole file, header included, so it is set before compression.
    w.patchU32(4, uint32_t(w.size()));
    std::vector<uint8_t> fws = w.take();
    // An explicit option wins; otherwise the movie keeps the compression named in its header.
    Compression to = options.compression.value_or(movie.header.compression);
    if (to == Compression::None)
        return fws;
    return compressMovie(fws, to, options.zlibLevel);
}

} // namespace swf

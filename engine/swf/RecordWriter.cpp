// Writers of the shared record types (see Codec.h). Field widths are the
// smallest that hold the values; presence flags follow from the values
// (a matrix without scale writes no scale fields).

#include "swf/Codec.h"
#include "swf/CodePage.h"

#include <algorithm>

namespace swf::detail {

std::string WriteContext::str(std::string_view utf8) const
{
    if (version >= 6)
        return std::string(utf8);
    return encodeCodePage(utf8, codePage);
}

// Widths come from 5-bit (or 4-bit) count fields; values that need more are
// cut to what the field can say rather than writing a corrupt record.
static unsigned signedBits(std::initializer_list<int32_t> vs, unsigned maxBits)
{
    return std::min(BitWriter::bitsForSigned(vs), maxBits);
}

static int32_t fit(int32_t v, unsigned bits)
{
    if (bits == 0)
        return 0;
    if (bits >= 32)
        return v;
    int32_t hi = (int32_t(1) << (bits - 1)) - 1, lo = -hi - 1;
    return std::clamp(v, lo, hi);
}

void writeRect(BitWriter& w, const Rect& rect)
{
    w.align();
    unsigned n = signedBits({rect.xMin, rect.xMax, rect.yMin, rect.yMax}, 31);
    w.ub(5, n);
    w.sb(n, fit(rect.xMin, n));
    w.sb(n, fit(rect.xMax, n));
    w.sb(n, fit(rect.yMin, n));
    w.sb(n, fit(rect.yMax, n));
    w.align();
}

void writeRGB(BitWriter& w, const RGBA& c)
{
    w.u8(c.r);
    w.u8(c.g);
    w.u8(c.b);
}

void writeRGBA(BitWriter& w, const RGBA& c)
{
    writeRGB(w, c);
    w.u8(c.a);
}

void writeMatrix(BitWriter& w, const Matrix& m)
{
    w.align();
    bool hasScale = m.scaleX != 65536 || m.scaleY != 65536;
    w.flag(hasScale);
    if (hasScale) {
        unsigned n = signedBits({m.scaleX, m.scaleY}, 31);
        w.ub(5, n);
        w.fb(n, fit(m.scaleX, n));
        w.fb(n, fit(m.scaleY, n));
    }
    bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    w.flag(hasRotate);
    if (hasRotate) {
        unsigned n = signedBits({m.rotateSkew0, m.rotateSkew1}, 31);
        w.ub(5, n);
        w.fb(n, fit(m.rotateSkew0, n));
        w.fb(n, fit(m.rotateSkew1, n));
    }
    unsigned n = signedBits({m.translateX, m.translateY}, 31);
    w.ub(5, n);
    w.sb(n, fit(m.translateX, n));
    w.sb(n, fit(m.translateY, n));
    w.align();
}

void writeCXForm(BitWriter& w, const CXForm& c, bool withAlpha)
{
    w.align();
    bool hasMult = c.redMult != 256 || c.greenMult != 256 || c.blueMult != 256 || (withAlpha && c.alphaMult != 256);
    bool hasAdd = c.redAdd != 0 || c.greenAdd != 0 || c.blueAdd != 0 || (withAlpha && c.alphaAdd != 0);
    unsigned n = 0;
    if (hasMult)
        n = std::max(n, signedBits({c.redMult, c.greenMult, c.blueMult, withAlpha ? c.alphaMult : int16_t(0)}, 15));
    if (hasAdd)
        n = std::max(n, signedBits({c.redAdd, c.greenAdd, c.blueAdd, withAlpha ? c.alphaAdd : int16_t(0)}, 15));
    w.flag(hasAdd);
    w.flag(hasMult);
    w.ub(4, n);
    if (hasMult) {
        w.sb(n, fit(c.redMult, n));
        w.sb(n, fit(c.greenMult, n));
        w.sb(n, fit(c.blueMult, n));
        if (withAlpha)
            w.sb(n, fit(c.alphaMult, n));
    }
    if (hasAdd) {
        w.sb(n, fit(c.redAdd, n));
        w.sb(n, fit(c.greenAdd, n));
        w.sb(n, fit(c.blueAdd, n));
        if (withAlpha)
            w.sb(n, fit(c.alphaAdd, n));
    }
    w.align();
}

void writeGradient(BitWriter& w, const Gradient& g, int shapeVersion, bool focal)
{
    size_t count = std::min<size_t>(g.records.size(), 15);
    w.align();
    w.ub(2, g.spreadMode & 3);
    w.ub(2, g.interpolationMode & 3);
    w.ub(4, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        w.u8(g.records[i].ratio);
        if (shapeVersion >= 3)
            writeRGBA(w, g.records[i].color);
        else
            writeRGB(w, g.records[i].color);
    }
    if (focal)
        w.fixed8(g.focalPoint);
}

void writeFillStyle(BitWriter& w, const FillStyle& f, int shapeVersion)
{
    w.u8(f.type);
    if (f.type == FillType::Solid) {
        if (shapeVersion >= 3)
            writeRGBA(w, f.color);
        else
            writeRGB(w, f.color);
    } else if (FillType::isGradient(f.type)) {
        writeMatrix(w, f.matrix);
        writeGradient(w, f.gradient, shapeVersion, f.type == FillType::FocalRadialGradient);
    } else if (FillType::isBitmap(f.type)) {
        w.u16(f.bitmapId);
        writeMatrix(w, f.matrix);
    }
}

void writeLineStyle(BitWriter& w, const LineStyle& l, int shapeVersion)
{
    w.u16(l.width);
    if (shapeVersion < 4) {
        if (shapeVersion >= 3)
            writeRGBA(w, l.color);
        else
            writeRGB(w, l.color);
        return;
    }
    w.ub(2, l.startCapStyle & 3);
    w.ub(2, l.joinStyle & 3);
    w.flag(l.hasFill);
    w.flag(l.noHScale);
    w.flag(l.noVScale);
    w.flag(l.pixelHinting);
    w.ub(5, 0);
    w.flag(l.noClose);
    w.ub(2, l.endCapStyle & 3);
    if (l.joinStyle == 2)
        w.u16(l.miterLimitFactor);
    if (l.hasFill)
        writeFillStyle(w, l.fill, shapeVersion);
    else
        writeRGBA(w, l.color);
}

static void writeStyleCount(BitWriter& w, size_t n)
{
    if (n < 0xFF) {
        w.u8(uint8_t(n));
    } else {
        w.u8(0xFF);
        w.u16(uint16_t(std::min<size_t>(n, 0xFFFF)));
    }
}

// Bits for the style indices of the style changes from `first` up to the
// next new style set: enough for the set's size and for every index used. A
// change with new styles writes its own indices with the bits before it, so
// it counts in the segment it ends; `opensSegment` says the change at `first`
// is where this segment begins.
static void segmentBits(const Shape& shape, size_t first, bool opensSegment, size_t fills, size_t lines, unsigned& fillBits,
                        unsigned& lineBits)
{
    uint32_t maxFill = uint32_t(fills), maxLine = uint32_t(lines);
    for (size_t i = first; i < shape.changes.size(); ++i) {
        const auto& r = shape.changes[i];
        if (r.hasFill0) maxFill = std::max(maxFill, r.fill0);
        if (r.hasFill1) maxFill = std::max(maxFill, r.fill1);
        if (r.hasLine) maxLine = std::max(maxLine, r.line);
        if (r.hasNewStyles && !(i == first && opensSegment))
            break;
    }
    fillBits = std::min(BitWriter::bitsForUnsigned(maxFill), 15u);
    lineBits = std::min(BitWriter::bitsForUnsigned(maxLine), 15u);
}

// The initial segment opens at the first record when that is a style change.
static bool opensWithChange(const Shape& shape) { return !shape.changes.empty() && shape.changes[0].edge == 0; }

void writeStyles(BitWriter& w, const ShapeStyles& styles, int shapeVersion, unsigned& fillBits, unsigned& lineBits)
{
    writeStyleCount(w, styles.fills.size());
    for (size_t i = 0; i < styles.fills.size() && i < 0xFFFF; ++i)
        writeFillStyle(w, styles.fills[i], shapeVersion);
    writeStyleCount(w, styles.lines.size());
    for (size_t i = 0; i < styles.lines.size() && i < 0xFFFF; ++i)
        writeLineStyle(w, styles.lines[i], shapeVersion);
    (void)fillBits;
    (void)lineBits;
}

static void writeStraight(BitWriter& w, int32_t dx, int32_t dy)
{
    unsigned n = std::max(BitWriter::bitsForSigned({dx, dy}), 2u);
    if (n > 17) {
        // Too long for one edge: two halves.
        writeStraight(w, dx / 2, dy / 2);
        writeStraight(w, dx - dx / 2, dy - dy / 2);
        return;
    }
    w.flag(true);
    w.flag(true);
    w.ub(4, n - 2);
    if (dx != 0 && dy != 0) {
        w.flag(true);
        w.sb(n, dx);
        w.sb(n, dy);
    } else {
        w.flag(false);
        bool vertical = dx == 0;
        w.flag(vertical);
        w.sb(n, vertical ? dy : dx);
    }
}

static void writeCurve(BitWriter& w, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady)
{
    unsigned n = std::max(BitWriter::bitsForSigned({cdx, cdy, adx, ady}), 2u);
    if (n > 17) {
        // Split at the middle: the halves' control points sit halfway along
        // each control leg, their common point halfway between those.
        int64_t c1x = cdx / 2, c1y = cdy / 2;
        int64_t c2x = cdx + adx / 2, c2y = cdy + ady / 2;
        int64_t mx = (c1x + c2x) / 2, my = (c1y + c2y) / 2;
        writeCurve(w, int32_t(c1x), int32_t(c1y), int32_t(mx - c1x), int32_t(my - c1y));
        int64_t ex = int64_t(cdx) + adx, ey = int64_t(cdy) + ady;
        writeCurve(w, int32_t(c2x - mx), int32_t(c2y - my), int32_t(ex - c2x), int32_t(ey - c2y));
        return;
    }
    w.flag(true);
    w.flag(false);
    w.ub(4, n - 2);
    w.sb(n, cdx);
    w.sb(n, cdy);
    w.sb(n, adx);
    w.sb(n, ady);
}

void writeShapeRecords(BitWriter& w, const Shape& shape, int shapeVersion, unsigned fillBits, unsigned lineBits)
{
    size_t changeIndex = 0;
    auto change = [&](const StyleChange& r) {
        const size_t i = changeIndex++;
        const ShapeStyles* styles = nullptr;
        if (r.hasNewStyles && r.newStylesIndex < shape.newStyles.size())
            styles = &shape.newStyles[r.newStylesIndex];
        unsigned flags = (styles ? 0x10 : 0) | (r.hasLine ? 0x08 : 0) | (r.hasFill1 ? 0x04 : 0) | (r.hasFill0 ? 0x02 : 0) | (r.hasMove ? 0x01 : 0);
        if (flags == 0)
            return; // would read as the end of the shape
        w.flag(false);
        w.ub(5, flags);
        if (r.hasMove) {
            unsigned n = signedBits({r.moveX, r.moveY}, 31);
            w.ub(5, n);
            w.sb(n, fit(r.moveX, n));
            w.sb(n, fit(r.moveY, n));
        }
        if (r.hasFill0)
            w.ub(fillBits, r.fill0 & ((1u << fillBits) - 1));
        if (r.hasFill1)
            w.ub(fillBits, r.fill1 & ((1u << fillBits) - 1));
        if (r.hasLine)
            w.ub(lineBits, r.line & ((1u << lineBits) - 1));
        if (styles) {
            writeStyles(w, *styles, shapeVersion, fillBits, lineBits);
            segmentBits(shape, i, true, styles->fills.size(), styles->lines.size(), fillBits, lineBits);
            w.ub(4, fillBits);
            w.ub(4, lineBits);
        }
    };
    auto edge = [&](const ShapeEdge& e) {
        if (e.curved)
            writeCurve(w, e.deltaX, e.deltaY, e.anchorDeltaX, e.anchorDeltaY);
        else
            writeStraight(w, e.deltaX, e.deltaY);
    };
    shape.forEachRecord(change, edge);
    w.flag(false);
    w.ub(5, 0);
    w.align();
}

void writeShape(BitWriter& w, const Shape& shape, int shapeVersion)
{
    unsigned fillBits, lineBits;
    segmentBits(shape, 0, opensWithChange(shape), 0, 0, fillBits, lineBits);
    w.align();
    w.ub(4, fillBits);
    w.ub(4, lineBits);
    writeShapeRecords(w, shape, shapeVersion, fillBits, lineBits);
}

void writeShapeWithStyle(BitWriter& w, const ShapeWithStyle& s, int shapeVersion)
{
    unsigned fillBits = 0, lineBits = 0;
    writeStyles(w, s.styles, shapeVersion, fillBits, lineBits);
    segmentBits(s.shape, 0, opensWithChange(s.shape), s.styles.fills.size(), s.styles.lines.size(), fillBits, lineBits);
    w.ub(4, fillBits);
    w.ub(4, lineBits);
    writeShapeRecords(w, s.shape, shapeVersion, fillBits, lineBits);
}

void writeMorphFillStyle(BitWriter& w, const MorphFillStyle& f)
{
    w.u8(f.type);
    if (f.type == FillType::Solid) {
        writeRGBA(w, f.startColor);
        writeRGBA(w, f.endColor);
    } else if (FillType::isGradient(f.type)) {
        writeMatrix(w, f.startMatrix);
        writeMatrix(w, f.endMatrix);
        size_t count = std::min<size_t>(f.gradient.size(), 15);
        w.ub(2, f.spreadMode & 3);
        w.ub(2, f.interpolationMode & 3);
        w.ub(4, uint32_t(count));
        for (size_t i = 0; i < count; ++i) {
            w.u8(f.gradient[i].startRatio);
            writeRGBA(w, f.gradient[i].startColor);
            w.u8(f.gradient[i].endRatio);
            writeRGBA(w, f.gradient[i].endColor);
        }
        if (f.type == FillType::FocalRadialGradient) {
            w.fixed8(f.startFocalPoint);
            w.fixed8(f.endFocalPoint);
        }
    } else if (FillType::isBitmap(f.type)) {
        w.u16(f.bitmapId);
        writeMatrix(w, f.startMatrix);
        writeMatrix(w, f.endMatrix);
    }
}

void writeMorphLineStyle(BitWriter& w, const MorphLineStyle& l, int morphVersion)
{
    w.u16(l.startWidth);
    w.u16(l.endWidth);
    if (morphVersion < 2) {
        writeRGBA(w, l.startColor);
        writeRGBA(w, l.endColor);
        return;
    }
    w.ub(2, l.startCapStyle & 3);
    w.ub(2, l.joinStyle & 3);
    w.flag(l.hasFill);
    w.flag(l.noHScale);
    w.flag(l.noVScale);
    w.flag(l.pixelHinting);
    w.ub(5, 0);
    w.flag(l.noClose);
    w.ub(2, l.endCapStyle & 3);
    if (l.joinStyle == 2)
        w.u16(l.miterLimitFactor);
    if (l.hasFill) {
        writeMorphFillStyle(w, l.fill);
    } else {
        writeRGBA(w, l.startColor);
        writeRGBA(w, l.endColor);
    }
}

static void writeFilterFlags(BitWriter& w, const Filter& f, bool withOnTop, unsigned passBits)
{
    w.flag(f.innerShadow);
    w.flag(f.knockout);
    w.flag(f.compositeSource);
    if (withOnTop)
        w.flag(f.onTop);
    w.ub(passBits, f.passes & ((1u << passBits) - 1));
}

void writeFilter(BitWriter& w, const Filter& f)
{
    w.u8(f.type);
    switch (f.type) {
    case FilterType::DropShadow:
        writeRGBA(w, f.color);
        w.fixed16(f.blurX);
        w.fixed16(f.blurY);
        w.fixed16(f.angle);
        w.fixed16(f.distance);
        w.fixed8(f.strength);
        writeFilterFlags(w, f, false, 5);
        break;
    case FilterType::Blur:
        w.fixed16(f.blurX);
        w.fixed16(f.blurY);
        w.ub(5, f.passes & 31);
        w.ub(3, 0);
        break;
    case FilterType::Glow:
        writeRGBA(w, f.color);
        w.fixed16(f.blurX);
        w.fixed16(f.blurY);
        w.fixed8(f.strength);
        writeFilterFlags(w, f, false, 5);
        break;
    case FilterType::Bevel:
        writeRGBA(w, f.color);
        writeRGBA(w, f.highlightColor);
        w.fixed16(f.blurX);
        w.fixed16(f.blurY);
        w.fixed16(f.angle);
        w.fixed16(f.distance);
        w.fixed8(f.strength);
        writeFilterFlags(w, f, true, 4);
        break;
    case FilterType::GradientGlow:
    case FilterType::GradientBevel: {
        size_t n = std::min<size_t>(f.gradient.size(), 255);
        w.u8(uint8_t(n));
        for (size_t i = 0; i < n; ++i)
            writeRGBA(w, f.gradient[i].color);
        for (size_t i = 0; i < n; ++i)
            w.u8(f.gradient[i].ratio);
        w.fixed16(f.blurX);
        w.fixed16(f.blurY);
        w.fixed16(f.angle);
        w.fixed16(f.distance);
        w.fixed8(f.strength);
        writeFilterFlags(w, f, true, 4);
        break;
    }
    case FilterType::Convolution: {
        w.u8(f.matrixX);
        w.u8(f.matrixY);
        w.f32(f.divisor);
        w.f32(f.bias);
        size_t n = size_t(f.matrixX) * f.matrixY;
        for (size_t i = 0; i < n; ++i)
            w.f32(i < f.matrix.size() ? f.matrix[i] : 0.0f);
        writeRGBA(w, f.defaultColor);
        w.ub(6, 0);
        w.flag(f.clamp);
        w.flag(f.preserveAlpha);
        break;
    }
    case FilterType::ColorMatrix:
        for (size_t i = 0; i < 20; ++i)
            w.f32(i < f.matrix.size() ? f.matrix[i] : 0.0f);
        break;
    default:
        break;
    }
    w.align();
}

void writeFilterList(BitWriter& w, const std::vector<Filter>& filters)
{
    size_t n = std::min<size_t>(filters.size(), 255);
    w.u8(uint8_t(n));
    for (size_t i = 0; i < n; ++i)
        writeFilter(w, filters[i]);
}

void writeClipActions(BitWriter& w, const ClipActions& c, const WriteContext& ctx)
{
    const bool wide = ctx.version >= 6;
    auto events = [&](uint32_t e) {
        if (wide)
            w.ub(32, e);
        else
            w.ub(16, e >> 16);
        w.align();
    };
    w.u16(0);
    events(c.allEvents);
    for (const auto& rec : c.records) {
        uint32_t e = wide ? rec.events : rec.events & 0xFFFF0000u;
        if (e == 0)
            continue; // would end the list
        events(e);
        bool key = wide && (e & ClipEvent::KeyPress);
        w.u32(uint32_t(rec.actions.size() + (key ? 1 : 0)));
        if (key)
            w.u8(rec.keyCode);
        w.bytes(rec.actions);
    }
    events(0);
}

void writeSoundInfo(BitWriter& w, const SoundInfo& s)
{
    w.ub(2, 0);
    w.flag(s.syncStop);
    w.flag(s.syncNoMultiple);
    w.flag(!s.envelope.empty());
    w.flag(s.loopCount.has_value());
    w.flag(s.outPoint.has_value());
    w.flag(s.inPoint.has_value());
    if (s.inPoint)
        w.u32(*s.inPoint);
    if (s.outPoint)
        w.u32(*s.outPoint);
    if (s.loopCount)
        w.u16(*s.loopCount);
    if (!s.envelope.empty()) {
        size_t n = std::min<size_t>(s.envelope.size(), 255);
        w.u8(uint8_t(n));
        for (size_t i = 0; i < n; ++i) {
            w.u32(s.envelope[i].pos44);
            w.u16(s.envelope[i].leftLevel);
            w.u16(s.envelope[i].rightLevel);
        }
    }
}

void writeButtonRecords(BitWriter& w, const std::vector<ButtonRecord>& records, bool button2)
{
    for (const auto& b : records) {
        uint8_t flags = b.states & 0x0f;
        if (button2) {
            if (b.blendMode)
                flags |= 0x20;
            if (!b.filters.empty())
                flags |= 0x10;
        }
        if (flags == 0)
            flags = 0x40; // a reserved bit, so that a record shown in no state does not end the list
        w.u8(flags);
        w.u16(b.characterId);
        w.u16(b.placeDepth);
        writeMatrix(w, b.matrix);
        if (button2) {
            writeCXForm(w, b.cxform, true);
            if (!b.filters.empty())
                writeFilterList(w, b.filters);
            if (b.blendMode)
                w.u8(b.blendMode);
        }
    }
    w.u8(0);
}

} // namespace swf::detail

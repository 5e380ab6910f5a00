// Readers of the shared record types (see Codec.h). Each reads exactly the
// layout the format gives; failures stay in the BitReader.

#include "swf/Codec.h"
#include "swf/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace swf::detail {

std::string ReadContext::str(std::string_view raw) const
{
    if (version >= 6 || !options)
        return std::string(raw);
    return decodeCodePage(raw, options->codePage);
}

namespace {

// An empty list that is still to be filled takes its memory from `arena`.
template <typename T> void inArena(RecordVector<T>& v, base::Arena* arena)
{
    if (arena && v.capacity() == 0)
        v = RecordVector<T>(base::ArenaAllocator<T>(arena));
}

// A bit position kept in registers: reads take the next bits from a 64-bit
// window loaded at the position, and bits past the end of the data read as
// zero, so a reader of many small fields checks the position against the end
// once a record instead of once a field.
struct BitCursor {
    const BitReader& r;
    const uint8_t* d;
    size_t size;
    size_t bit;

    // The bits from the position, most significant first: at least the first
    // 57 (the eight bytes from the position's byte), enough for any field of
    // up to 32 bits; near the end of the data all 64, zeros past the end.
    uint64_t window() const
    {
        const size_t byte = bit >> 3;
        const unsigned shift = bit & 7;
        uint64_t w;
        if (byte + 8 <= size) [[likely]] {
            std::memcpy(&w, d + byte, 8);
            return __builtin_bswap64(w) << shift;
        }
        if (byte >= size)
            return 0;
        w = r.wordAt(byte) << shift;
        if (shift && byte + 8 < size)
            w |= uint64_t(d[byte + 8]) >> (8 - shift);
        return w;
    }
    // An unsigned field of 0 to 32 bits.
    uint32_t take(unsigned n)
    {
        if (n == 0)
            return 0;
        const uint64_t w = window();
        bit += n;
        return uint32_t(w >> (64 - n));
    }
    bool takeFlag() { return take(1) != 0; }
    int32_t takeSigned(unsigned n)
    {
        if (n == 0)
            return 0;
        const uint64_t w = window();
        bit += n;
        return int32_t(int64_t(w) >> (64 - n));
    }
    // Hands the position back; false (and nothing moved) when the fields ran
    // past the end, for the caller to read them again field by field.
    bool commit(BitReader& reader) const
    {
        if (bit > size * 8)
            return false;
        reader.seekBit(bit);
        return true;
    }
};

// A BitCursor that keeps the window between fields: a record of many small
// fields (a matrix, a rectangle) loads a word once for every 57 or so bits
// instead of once a field.
//
// Its fields may run past the end of the data: whoever takes them commits
// them, or reads them again field by field, only when they all lie inside.
// So the window loads whatever bytes the reader may load, also those after
// the end (the next tag's, for a tag body), without masking them.
struct FieldCursor : BitCursor {
    uint64_t w = 0;    // the next `have` bits, most significant first
    unsigned have = 0;
    size_t loadable;   // bytes that may be loaded from d

    FieldCursor(const BitReader& reader)
        : BitCursor{reader, reader.data(), reader.size(), reader.bitPos()}, loadable(reader.size() + reader.readableAfterEnd())
    {
    }

    // At least n (<= 32) bits in the window.
    void load(unsigned n)
    {
        if (n <= have) [[likely]]
            return;
        if ((bit >> 3) + 8 <= loadable) [[likely]] {
            std::memcpy(&w, d + (bit >> 3), 8);
            w = __builtin_bswap64(w) << (bit & 7);
            have = 64 - unsigned(bit & 7);
            return;
        }
        w = window();
        have = 64;
    }

    uint32_t take(unsigned n)
    {
        if (n == 0)
            return 0;
        load(n);
        const uint32_t v = uint32_t(w >> (64 - n));
        w <<= n;
        have -= n;
        bit += n;
        return v;
    }
    bool takeFlag() { return take(1) != 0; }
    int32_t takeSigned(unsigned n)
    {
        if (n == 0)
            return 0;
        load(n);
        const int32_t v = int32_t(int64_t(w) >> (64 - n));
        w <<= n;
        have -= n;
        bit += n;
        return v;
    }
};

} // namespace

// Rectangles and matrices are read from one cursor; one cut off by the end
// of the data is read again field by field, which reports where.
static Rect readRectByFields(BitReader& r)
{
    r.align();
    unsigned n = r.ub(5);
    Rect rect;
    rect.xMin = r.sb(n);
    rect.xMax = r.sb(n);
    rect.yMin = r.sb(n);
    rect.yMax = r.sb(n);
    r.align();
    return rect;
}

Rect readRect(BitReader& r)
{
    r.align();
    if (!r.ok())
        return {};
    FieldCursor c(r);
    const unsigned n = c.take(5);
    Rect rect;
    rect.xMin = c.takeSigned(n);
    rect.xMax = c.takeSigned(n);
    rect.yMin = c.takeSigned(n);
    rect.yMax = c.takeSigned(n);
    if (!c.commit(r))
        return readRectByFields(r);
    r.align();
    return rect;
}

RGBA readRGB(BitReader& r)
{
    RGBA c;
    if (r.remaining() >= 3) {
        const auto b = r.bytes(3);
        c.r = b[0];
        c.g = b[1];
        c.b = b[2];
        return c;
    }
    c.r = r.u8();
    c.g = r.u8();
    c.b = r.u8();
    return c;
}

RGBA readRGBA(BitReader& r)
{
    RGBA c;
    if (r.remaining() >= 4) {
        const auto b = r.bytes(4);
        c.r = b[0];
        c.g = b[1];
        c.b = b[2];
        c.a = b[3];
        return c;
    }
    c = readRGB(r);
    c.a = r.u8();
    return c;
}

static Matrix readMatrixByFields(BitReader& r)
{
    r.align();
    Matrix m;
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.scaleX = r.fb(n);
        m.scaleY = r.fb(n);
    }
    if (r.flag()) {
        unsigned n = r.ub(5);
        m.rotateSkew0 = r.fb(n);
        m.rotateSkew1 = r.fb(n);
    }
    unsigned n = r.ub(5);
    m.translateX = r.sb(n);
    m.translateY = r.sb(n);
    r.align();
    return m;
}

Matrix readMatrix(BitReader& r)
{
    r.align();
    if (!r.ok())
        return {};
    FieldCursor c(r);
    Matrix m;
    if (c.takeFlag()) {
        const unsigned n = c.take(5);
        m.scaleX = c.takeSigned(n);
        m.scaleY = c.takeSigned(n);
    }
    if (c.takeFlag()) {
        const unsigned n = c.take(5);
        m.rotateSkew0 = c.takeSigned(n);
        m.rotateSkew1 = c.takeSigned(n);
    }
    const unsigned n = c.take(5);
    m.translateX = c.takeSigned(n);
    m.translateY = c.takeSigned(n);
    if (!c.commit(r))
        return readMatrixByFields(r);
    r.align();
    return m;
}

CXForm readCXForm(BitReader& r, bool withAlpha)
{
    r.align();
    CXForm c;
    bool hasAdd = r.flag();
    bool hasMult = r.flag();
    unsigned n = r.ub(4);
    if (hasMult) {
        c.redMult = int16_t(r.sb(n));
        c.greenMult = int16_t(r.sb(n));
        c.blueMult = int16_t(r.sb(n));
        if (withAlpha)
            c.alphaMult = int16_t(r.sb(n));
    }
    if (hasAdd) {
        c.redAdd = int16_t(r.sb(n));
        c.greenAdd = int16_t(r.sb(n));
        c.blueAdd = int16_t(r.sb(n));
        if (withAlpha)
            c.alphaAdd = int16_t(r.sb(n));
    }
    r.align();
    return c;
}

void readGradient(BitReader& r, int shapeVersion, bool focal, Gradient& g, base::Arena* arena)
{
    // The two modes and the count share one byte.
    const uint8_t head = r.u8();
    g.spreadMode = uint8_t(head >> 6);
    g.interpolationMode = uint8_t((head >> 4) & 3);
    const unsigned count = head & 0xF;
    inArena(g.records, arena);
    g.records.reserve(count);
    const bool alpha = shapeVersion >= 3;
    // All stops' bytes at once when they are there, else read by field so
    // that the error says where they ran out.
    const size_t stopBytes = alpha ? 5 : 4;
    if (r.remaining() >= count * stopBytes) {
        const uint8_t* b = r.bytes(count * stopBytes).data();
        for (unsigned i = 0; i < count; ++i, b += stopBytes)
            g.records.push_back({b[0], {b[1], b[2], b[3], alpha ? b[4] : uint8_t(255)}});
    } else {
        for (unsigned i = 0; i < count && r.ok(); ++i) {
            GradRecord& rec = g.records.emplace_back();
            rec.ratio = r.u8();
            rec.color = alpha ? readRGBA(r) : readRGB(r);
        }
    }
    if (focal)
        g.focalPoint = r.fixed8();
}

void readFillStyle(BitReader& r, int shapeVersion, FillStyle& f, base::Arena* arena)
{
    f.type = r.u8();
    if (f.type == FillType::Solid) {
        f.color = shapeVersion >= 3 ? readRGBA(r) : readRGB(r);
    } else if (FillType::isGradient(f.type)) {
        f.matrix = readMatrix(r);
        readGradient(r, shapeVersion, f.type == FillType::FocalRadialGradient, f.gradient, arena);
    } else if (FillType::isBitmap(f.type)) {
        f.bitmapId = r.u16();
        f.matrix = readMatrix(r);
    } else {
        r.fail("unknown fill style type " + std::to_string(f.type));
    }
}

void readLineStyle(BitReader& r, int shapeVersion, LineStyle& l, base::Arena* arena)
{
    l.width = r.u16();
    if (shapeVersion < 4) {
        l.color = shapeVersion >= 3 ? readRGBA(r) : readRGB(r);
        return;
    }
    l.startCapStyle = uint8_t(r.ub(2));
    l.joinStyle = uint8_t(r.ub(2));
    l.hasFill = r.flag();
    l.noHScale = r.flag();
    l.noVScale = r.flag();
    l.pixelHinting = r.flag();
    r.ub(5);
    l.noClose = r.flag();
    l.endCapStyle = uint8_t(r.ub(2));
    if (l.joinStyle == 2)
        l.miterLimitFactor = r.u16();
    if (l.hasFill)
        readFillStyle(r, shapeVersion, l.fill, arena);
    else
        l.color = readRGBA(r);
}

static uint32_t readStyleCount(BitReader& r)
{
    uint32_t n = r.u8();
    if (n == 0xFF)
        n = r.u16();
    return n;
}

void readStyles(BitReader& r, int shapeVersion, ShapeStyles& out, base::Arena* arena)
{
    uint32_t fills = readStyleCount(r);
    if (!r.canHold(fills, 1, "fill style"))
        return;
    inArena(out.fills, arena);
    out.fills.reserve(fills);
    for (uint32_t i = 0; i < fills && r.ok(); ++i)
        readFillStyle(r, shapeVersion, out.fills.emplace_back(), arena);
    uint32_t lines = readStyleCount(r);
    if (!r.canHold(lines, shapeVersion >= 3 ? 6 : 5, "line style"))
        return;
    inArena(out.lines, arena);
    out.lines.reserve(lines);
    for (uint32_t i = 0; i < lines && r.ok(); ++i)
        readLineStyle(r, shapeVersion, out.lines.emplace_back(), arena);
}


// Edges and style changes are most of a shape's records. A run of them is
// taken apart with the bit position in a register, each record from one
// 64-bit window of the data. A run stops (leaving the reader at the record)
// at the end record, a style change with new styles, an edge too wide for
// the window (four fields of 15 bits or more), a record cut off by the end of
// the data or when `maxRecords` are taken; the field-by-field loop of
// readShapeRecords handles those.

// A style change without new styles at `bit` that one window cannot hold:
// appends it and moves `bit` on; false (nothing taken) when it is cut off by
// the end of the data.
[[gnu::noinline]] static bool readWideStyleChange(const BitReader& r, Shape& out, size_t& bit, unsigned fillBits, unsigned lineBits)
{
    FieldCursor c(r);
    c.bit = bit;
    c.take(1);
    const unsigned flags = c.take(5);
    StyleChange& rec = out.changes.emplace_back();
    rec.edge = uint32_t(out.edges.size());
    rec.hasLine = flags & 0x08;
    rec.hasFill1 = flags & 0x04;
    rec.hasFill0 = flags & 0x02;
    rec.hasMove = flags & 0x01;
    if (rec.hasMove) {
        const unsigned n = c.take(5);
        rec.moveX = c.takeSigned(n);
        rec.moveY = c.takeSigned(n);
    }
    if (rec.hasFill0)
        rec.fill0 = c.take(fillBits);
    if (rec.hasFill1)
        rec.fill1 = c.take(fillBits);
    if (rec.hasLine)
        rec.line = c.take(lineBits);
    if (c.bit > c.size * 8) {
        // Cut off: the field-by-field reader reports it.
        out.changes.pop_back();
        return false;
    }
    bit = c.bit;
    return true;
}

// 2^n for the edge field widths (2 to 17): a table, so that multiplying by it
// stays a multiplication.
static constexpr uint64_t kFieldStep[18] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072};

[[gnu::flatten]] static void readRecordRun(BitReader& r, Shape& out, size_t maxRecords, unsigned fillBits, unsigned lineBits)
{
    const uint8_t* const d = r.data();
    const size_t size = r.size();
    const size_t endBit = size * 8;
    // Below this position eight bytes load from the position's byte and at
    // least 64 bits of data follow, so a record that fits the window also
    // lies inside the data.
    const size_t fastEnd = size >= 8 ? (size - 8) * 8 : 0;
    size_t bit = r.bitPos();
    for (size_t n = maxRecords; n; --n) {
        uint64_t w;
        size_t valid; // bits of the window that come from the data
        if (bit < fastEnd) [[likely]] {
            std::memcpy(&w, d + (bit >> 3), 8);
            w = __builtin_bswap64(w) << (bit & 7);
            valid = 64 - unsigned(bit & 7);
        } else {
            w = BitCursor{r, d, size, bit}.window();
            valid = std::min<size_t>(64, endBit - bit);
        }
        if (!(w >> 63)) {
            // A style change, or the end (no flags).
            const unsigned flags = unsigned(w >> 58) & 0x1F;
            if (flags == 0 || (flags & 0x10))
                break;
            const unsigned moveBits = flags & 0x01 ? unsigned(w >> 53) & 0x1F : 0;
            const size_t len = 6 + (flags & 0x01 ? 5 + 2 * moveBits : 0) + (flags & 0x02 ? fillBits : 0) +
                               (flags & 0x04 ? fillBits : 0) + (flags & 0x08 ? lineBits : 0);
            if (len > valid) {
                if (!readWideStyleChange(r, out, bit, fillBits, lineBits))
                    break;
                continue;
            }
            // Filled in place: a record assembled on the stack and then
            // copied stalls on its own partial stores.
            StyleChange& rec = out.changes.emplace_back();
            rec.edge = uint32_t(out.edges.size());
            rec.hasLine = flags & 0x08;
            rec.hasFill1 = flags & 0x04;
            rec.hasFill0 = flags & 0x02;
            rec.hasMove = flags & 0x01;
            unsigned at = rec.hasMove ? 11 : 6;
            auto take = [&](unsigned bits) {
                if (bits == 0)
                    return uint64_t(0);
                const uint64_t v = (w << at) >> (64 - bits);
                at += bits;
                return v;
            };
            if (rec.hasMove) {
                rec.moveX = int32_t(moveBits ? int64_t(w << at) >> (64 - moveBits) : 0);
                rec.moveY = int32_t(moveBits ? int64_t(w << (at + moveBits)) >> (64 - moveBits) : 0);
                at += 2 * moveBits;
            }
            if (rec.hasFill0)
                rec.fill0 = uint32_t(take(fillBits));
            if (rec.hasFill1)
                rec.fill1 = uint32_t(take(fillBits));
            if (rec.hasLine)
                rec.line = uint32_t(take(lineBits));
            bit += len;
            continue;
        }
        // An edge. The three layouts (curve: four fields after 6 bits;
        // general line: two after 7; horizontal or vertical line: one after
        // 8) are taken apart without branching on which it is: edges of the
        // kinds mixed the way outlines mix them defeat branch prediction.
        const unsigned nb = unsigned((w >> 58) & 0xF) + 2;
        const bool straight = (w >> 62) & 1;
        const bool general = straight && ((w >> 57) & 1);
        const bool axis = straight && !general;
        const bool vertical = axis && ((w >> 56) & 1);
        const unsigned at = 6 + unsigned(straight) + unsigned(axis);
        const size_t len = straight ? (general ? 7 + 2 * nb : 8 + nb) : 6 + 4 * nb;
        if (len > valid)
            break;
        // The fields, one after another from bit `at`: each is the top nb
        // bits of `v`, which then moves on by nb bits. nb is at most 17, so
        // even the last field of a curve starts before bit 64 (6 + 3 * 17).
        // The move is a multiplication by 2^nb: one instruction that keeps
        // the shift register free for the one shift count of every field.
        const uint64_t step = kFieldStep[nb];
        const unsigned down = 64 - nb;
        uint64_t v = w << at;
        const int32_t f0 = int32_t(int64_t(v) >> down);
        v *= step;
        const int32_t f1 = int32_t(int64_t(v) >> down);
        v *= step;
        const int32_t f2 = int32_t(int64_t(v) >> down);
        v *= step;
        const int32_t f3 = int32_t(int64_t(v) >> down);
        ShapeEdge e;
        e.deltaX = vertical ? 0 : f0;
        e.deltaY = vertical ? f0 : (axis ? 0 : f1);
        e.anchorDeltaX = straight ? 0 : f2;
        e.anchorDeltaY = straight ? 0 : f3;
        e.curved = !straight;
        out.edges.push_back(e);
        bit += len;
    }
    r.seekBit(bit);
}

void readShapeRecords(BitReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits, Shape& out, size_t* budget,
                      base::Arena* arena)
{
    const size_t first = out.recordCount();
    const size_t limit = budget ? *budget : SIZE_MAX;
    const size_t stopAt = limit > SIZE_MAX - first ? SIZE_MAX : first + limit;
    inArena(out.edges, arena);
    inArena(out.changes, arena);
    // An edge takes at least 6 bits and most take 2 to 4 bytes: room for one
    // edge every 3 bytes rarely regrows and never reserves more than the data
    // could hold.
    out.edges.reserve(out.edges.size() + std::min(r.remaining() / 3 + 1, limit));
    // Style changes come about one for every few edges; glyphs have one a
    // contour.
    out.changes.reserve(out.changes.size() + std::max<size_t>(8, std::min(r.remaining() / 24, limit)));
    while (r.ok()) {
        readRecordRun(r, out, stopAt - out.recordCount(), fillBits, lineBits);
        if (out.recordCount() >= stopAt) {
            r.fail("the movie holds more shape records than the parser's budget allows");
            break;
        }
        bool edge = r.flag();
        if (!edge) {
            unsigned flags = r.ub(5);
            if (flags == 0)
                break; // end of shape
            // Filled in place: a record assembled on the stack and then
            // copied stalls on its own partial stores.
            StyleChange& rec = out.changes.emplace_back();
            rec.edge = uint32_t(out.edges.size());
            rec.hasNewStyles = flags & 0x10;
            rec.hasLine = flags & 0x08;
            rec.hasFill1 = flags & 0x04;
            rec.hasFill0 = flags & 0x02;
            rec.hasMove = flags & 0x01;
            if (rec.hasMove) {
                unsigned n = r.ub(5);
                rec.moveX = r.sb(n);
                rec.moveY = r.sb(n);
            }
            if (rec.hasFill0)
                rec.fill0 = r.ub(fillBits);
            if (rec.hasFill1)
                rec.fill1 = r.ub(fillBits);
            if (rec.hasLine)
                rec.line = r.ub(lineBits);
            if (rec.hasNewStyles) {
                ShapeStyles styles;
                readStyles(r, shapeVersion, styles, arena);
                fillBits = r.ub(4);
                lineBits = r.ub(4);
                rec.newStylesIndex = uint32_t(out.newStyles.size());
                out.newStyles.push_back(std::move(styles));
            }
            continue;
        }
        bool straight = r.flag();
        unsigned n = r.ub(4) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            if (r.flag()) {
                dx = r.sb(n);
                dy = r.sb(n);
            } else if (r.flag()) {
                dy = r.sb(n);
            } else {
                dx = r.sb(n);
            }
            out.edges.push_back(ShapeEdge::straight(dx, dy));
        } else {
            int32_t cdx = r.sb(n), cdy = r.sb(n), adx = r.sb(n), ady = r.sb(n);
            out.edges.push_back(ShapeEdge::curve(cdx, cdy, adx, ady));
        }
    }
    r.align();
    if (budget)
        *budget -= std::min(*budget, out.recordCount() - first);
}

void readShape(BitReader& r, int shapeVersion, Shape& s, size_t* budget, base::Arena* arena)
{
    r.align();
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    readShapeRecords(r, shapeVersion, fillBits, lineBits, s, budget, arena);
}

void readShapeWithStyle(BitReader& r, int shapeVersion, ShapeWithStyle& s, size_t* budget, base::Arena* arena)
{
    readStyles(r, shapeVersion, s.styles, arena);
    unsigned fillBits = r.ub(4);
    unsigned lineBits = r.ub(4);
    readShapeRecords(r, shapeVersion, fillBits, lineBits, s.shape, budget, arena);
}

MorphFillStyle readMorphFillStyle(BitReader& r)
{
    MorphFillStyle f;
    f.type = r.u8();
    if (f.type == FillType::Solid) {
        f.startColor = readRGBA(r);
        f.endColor = readRGBA(r);
    } else if (FillType::isGradient(f.type)) {
        f.startMatrix = readMatrix(r);
        f.endMatrix = readMatrix(r);
        f.spreadMode = uint8_t(r.ub(2));
        f.interpolationMode = uint8_t(r.ub(2));
        unsigned count = r.ub(4);
        f.gradient.resize(count);
        for (auto& g : f.gradient) {
            g.startRatio = r.u8();
            g.startColor = readRGBA(r);
            g.endRatio = r.u8();
            g.endColor = readRGBA(r);
        }
        if (f.type == FillType::FocalRadialGradient) {
            f.startFocalPoint = r.fixed8();
            f.endFocalPoint = r.fixed8();
        }
    } else if (FillType::isBitmap(f.type)) {
        f.bitmapId = r.u16();
        f.startMatrix = readMatrix(r);
        f.endMatrix = readMatrix(r);
    } else {
        r.fail("unknown morph fill style type " + std::to_string(f.type));
    }
    return f;
}

MorphLineStyle readMorphLineStyle(BitReader& r, int morphVersion)
{
    MorphLineStyle l;
    l.startWidth = r.u16();
    l.endWidth = r.u16();
    if (morphVersion < 2) {
        l.startColor = readRGBA(r);
        l.endColor = readRGBA(r);
        return l;
    }
    l.startCapStyle = uint8_t(r.ub(2));
    l.joinStyle = uint8_t(r.ub(2));
    l.hasFill = r.flag();
    l.noHScale = r.flag();
    l.noVScale = r.flag();
    l.pixelHinting = r.flag();
    r.ub(5);
    l.noClose = r.flag();
    l.endCapStyle = uint8_t(r.ub(2));
    if (l.joinStyle == 2)
        l.miterLimitFactor = r.u16();
    if (l.hasFill) {
        l.fill = readMorphFillStyle(r);
    } else {
        l.startColor = readRGBA(r);
        l.endColor = readRGBA(r);
    }
    return l;
}

static void readFilterFlags(BitReader& r, Filter& f, bool withOnTop, unsigned passBits)
{
    f.innerShadow = r.flag();
    f.knockout = r.flag();
    f.compositeSource = r.flag();
    if (withOnTop)
        f.onTop = r.flag();
    f.passes = uint8_t(r.ub(passBits));
}

Filter readFilter(BitReader& r)
{
    Filter f;
    f.type = r.u8();
    switch (f.type) {
    case FilterType::DropShadow:
        f.color = readRGBA(r);
        f.blurX = r.fixed16();
        f.blurY = r.fixed16();
        f.angle = r.fixed16();
        f.distance = r.fixed16();
        f.strength = r.fixed8();
        readFilterFlags(r, f, false, 5);
        break;
    case FilterType::Blur:
        f.blurX = r.fixed16();
        f.blurY = r.fixed16();
        f.passes = uint8_t(r.ub(5));
        r.ub(3);
        break;
    case FilterType::Glow:
        f.color = readRGBA(r);
        f.blurX = r.fixed16();
        f.blurY = r.fixed16();
        f.strength = r.fixed8();
        readFilterFlags(r, f, false, 5);
        break;
    case FilterType::Bevel:
        f.color = readRGBA(r);
        f.highlightColor = readRGBA(r);
        f.blurX = r.fixed16();
        f.blurY = r.fixed16();
        f.angle = r.fixed16();
        f.distance = r.fixed16();
        f.strength = r.fixed8();
        readFilterFlags(r, f, true, 4);
        break;
    case FilterType::GradientGlow:
    case FilterType::GradientBevel: {
        unsigned n = r.u8();
        if (!r.canHold(n, 5, "gradient filter colour"))
            break;
        f.gradient.resize(n);
        for (auto& g : f.gradient)
            g.color = readRGBA(r);
        for (auto& g : f.gradient)
            g.ratio = r.u8();
        f.blurX = r.fixed16();
        f.blurY = r.fixed16();
        f.angle = r.fixed16();
        f.distance = r.fixed16();
        f.strength = r.fixed8();
        readFilterFlags(r, f, true, 4);
        break;
    }
    case FilterType::Convolution: {
        f.matrixX = r.u8();
        f.matrixY = r.u8();
        f.divisor = r.f32();
        f.bias = r.f32();
        size_t n = size_t(f.matrixX) * f.matrixY;
        if (!r.canHold(n, 4, "convolution matrix value"))
            break;
        f.matrix.resize(n);
        for (auto& v : f.matrix)
            v = r.f32();
        f.defaultColor = readRGBA(r);
        r.ub(6);
        f.clamp = r.flag();
        f.preserveAlpha = r.flag();
        break;
    }
    case FilterType::ColorMatrix:
        if (!r.need(80, "colour matrix"))
            break;
        f.matrix.resize(20);
        for (auto& v : f.matrix)
            v = r.f32();
        break;
    default:
        r.fail("unknown filter type " + std::to_string(f.type));
    }
    r.align();
    return f;
}

std::vector<Filter> readFilterList(BitReader& r)
{
    unsigned n = r.u8();
    std::vector<Filter> filters;
    if (!r.canHold(n, 9, "filter"))
        return filters;
    filters.reserve(n);
    for (unsigned i = 0; i < n && r.ok(); ++i)
        filters.push_back(readFilter(r));
    return filters;
}

ClipActions readClipActions(BitReader& r, const ReadContext& ctx, int64_t bodyOffset)
{
    ClipActions c;
    const bool wide = ctx.version >= 6;
    auto readEvents = [&] { return wide ? r.ub(32) : r.ub(16) << 16; };
    r.u16(); // reserved
    c.allEvents = readEvents();
    while (r.ok()) {
        // Some movies end the tag without the terminating zero flags; players
        // take the end of the tag as the end of the list.
        if (r.remaining() < (wide ? 4u : 2u))
            break;
        uint32_t events = readEvents();
        r.align();
        if (events == 0 || !r.ok())
            break;
        ClipActionRecord rec;
        rec.events = events;
        uint32_t size = r.u32();
        if (wide && (events & ClipEvent::KeyPress)) {
            if (size == 0) {
                r.fail("clip action with key code but no room for it");
                break;
            }
            rec.keyCode = r.u8();
            --size;
        }
        rec.actionsOffset = uint32_t(bodyOffset + int64_t(r.pos()));
        auto bytes = r.bytes(size);
        rec.actions.assign(bytes.begin(), bytes.end());
        c.records.push_back(std::move(rec));
    }
    return c;
}

SoundInfo readSoundInfo(BitReader& r)
{
    SoundInfo s;
    r.ub(2);
    s.syncStop = r.flag();
    s.syncNoMultiple = r.flag();
    bool hasEnvelope = r.flag();
    bool hasLoops = r.flag();
    bool hasOut = r.flag();
    bool hasIn = r.flag();
    if (hasIn)
        s.inPoint = r.u32();
    if (hasOut)
        s.outPoint = r.u32();
    if (hasLoops)
        s.loopCount = r.u16();
    if (hasEnvelope) {
        unsigned n = r.u8();
        if (!r.canHold(n, 8, "sound envelope point"))
            return s;
        s.envelope.resize(n);
        for (auto& e : s.envelope) {
            e.pos44 = r.u32();
            e.leftLevel = r.u16();
            e.rightLevel = r.u16();
        }
    }
    return s;
}

std::vector<ButtonRecord> readButtonRecords(BitReader& r, bool button2)
{
    std::vector<ButtonRecord> out;
    while (r.ok()) {
        uint8_t flags = r.u8();
        if (flags == 0 || !r.ok())
            break;
        ButtonRecord b;
        bool hasBlendMode = flags & 0x20;
        bool hasFilters = flags & 0x10;
        b.states = flags & 0x0f;
        b.characterId = r.u16();
        b.placeDepth = r.u16();
        b.matrix = readMatrix(r);
        if (button2) {
            b.cxform = readCXForm(r, true);
            if (hasFilters)
                b.filters = readFilterList(r);
            if (hasBlendMode)
                b.blendMode = r.u8();
        }
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace swf::detail

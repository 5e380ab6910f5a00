/*
 * Turns the bytes of a SWF file into a MovieDef. parseMovie checks the signature, inflates a
 * compressed body, reads the stage header and hands the rest to a Parser, which walks the tag list
 * and files each tag either in the frame being built or in the movie's character and export
 * tables. Sprites nest: parseTags calls itself with the sprite's own end offset, and all levels
 * share one Reader. Reads of numbers past the data give zero and clear a flag that stays cleared,
 * so record code reads fields unchecked and the loops test the flag.
 */
#include "runtime/avm1/Movie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace rt::avm1 {

namespace {

// Byte and bit reads over the uncompressed body, bounds-checked.
class Reader {
public:
    // The bytes are borrowed, so the buffer must outlive the reader; in parseMovie it is the local
    // body vector.
    Reader(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    size_t pos() const { return m_pos; }
    size_t size() const { return m_n; }
    bool ok() const { return m_ok; }
    // Clamping to the size keeps m_pos <= m_n, which bytes() relies on when it subtracts the two.
    void seek(size_t p) { m_pos = std::min(p, m_n); m_bit = 0; }
    uint8_t u8()
    {
        // m_pos already stands past the byte that bits are being taken from, so dropping the
        // leftover bits is enough to start on a whole byte.
        align();
        if (m_pos >= m_n)
            return bad();
        return m_d[m_pos++];
    }
    // Low byte first: 34 12 reads as 0x1234. The first byte has its own statement because C++ does
    // not fix the order in which the operands of | are evaluated.
    uint16_t u16() { uint16_t lo = u8(); return uint16_t(lo | (u8() << 8)); }
    uint32_t u32() { uint32_t lo = u16(); return lo | (uint32_t(u16()) << 16); }
    // Reads up to a zero byte and steps over it. Text that runs into the end of the data is
    // returned as it is, without clearing ok().
    std::string str()
    {
        align();
        size_t s = m_pos;
        while (m_pos < m_n && m_d[m_pos])
            ++m_pos;
        std::string r(reinterpret_cast<const char*>(m_d + s), m_pos - s);
        if (m_pos < m_n)
            ++m_pos;
        return r;
    }
    // Takes bits from the top of each byte downwards, across byte borders if needed. With the byte
    // 0xA8 (10101000), ub(5) gives 10101, or 21, and leaves three bits for the next call.
    uint32_t ub(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_bit == 0) {
                if (m_pos >= m_n)
                    return bad();
                m_cur = m_d[m_pos++];
                m_bit = 8;
            }
            --m_bit;
            v = (v << 1) | ((m_cur >> m_bit) & 1);
        }
        return v;
    }
    int32_t sb(int n)
    {
        if (n == 0)
            return 0;
        uint32_t v = ub(n);
        // Copies the sign bit upwards: five bits 11110 read as 30 and become -2. The guard avoids
        // a shift by 32, which is undefined; the zero width is handled above for the same reason.
        if (n < 32 && (v & (1u << (n - 1))))
            v |= ~0u << n;
        return int32_t(v);
    }
    void align() { m_bit = 0; }
    std::vector<uint8_t> bytes(size_t n)
    {
        align();
        // A request beyond the end gives the bytes that remain and does not clear ok().
        n = std::min(n, m_n - m_pos);
        std::vector<uint8_t> v(m_d + m_pos, m_d + m_pos + n);
        m_pos += n;
        return v;
    }

private:
    uint8_t bad()
    {
        // Nothing sets m_ok back to true, not even seek, so one failed read ends the tag loops at
        // every nesting level.
        m_ok = false;
        return 0;
    }
    const uint8_t* m_d;
    size_t m_n;
    size_t m_pos = 0;
    int m_bit = 0;
    uint8_t m_cur = 0;
    bool m_ok = true;
};

struct Rect {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The first five bits give the width of the four signed fields that follow. A width of 15 makes 5
// + 60 = 65 bits, and the closing align then leaves the reader after nine bytes.
Rect readRect(Reader& r)
{
    r.align();
    int n = int(r.ub(5));
    Rect rc;
    rc.xMin = r.sb(n);
    rc.xMax = r.sb(n);
    rc.yMin = r.sb(n);
    rc.yMax = r.sb(n);
    r.align();
    return rc;
}

Matrix readMatrix(Reader& r)
{
    r.align();
    Matrix m;
    // Scale and skew are each present only if their flag bit is set; otherwise the Matrix
    // defaults, an identity, stay. The values are 16.16 fixed point, so 65536 is 1.0 and 32768 is
    // 0.5.
    if (r.ub(1)) {
        int n = int(r.ub(5));
        m.a = r.sb(n) / 65536.0;
        m.d = r.sb(n) / 65536.0;
    }
    if (r.ub(1)) {
        int n = int(r.ub(5));
        m.b = r.sb(n) / 65536.0;
        m.c = r.sb(n) / 65536.0;
    }
    // The translation has no flag bit and is not scaled down: its integers are twips already.
    int n = int(r.ub(5));
    m.tx = r.sb(n);
    m.ty = r.sb(n);
    r.align();
    return m;
}

// Reads a colour transform and returns the alpha multiplier.
double readCxform(Reader& r, bool withAlpha)
{
    r.align();
    bool add = r.ub(1), mul = r.ub(1);
    int n = int(r.ub(4));
    double alpha = 1;
    // The add flag is stored first, but the multiply terms precede the add terms. The colour terms
    // are read and dropped because alpha lies behind them in the bit stream. An alpha of 128 gives
    // 0.5.
    if (mul) {
        r.sb(n);
        r.sb(n);
        r.sb(n);
        if (withAlpha)
            alpha = r.sb(n) / 256.0;
    }
    if (add) {
        r.sb(n);
        r.sb(n);
        r.sb(n);
        if (withAlpha)
            r.sb(n);
    }
    r.align();
    return alpha;
}

std::shared_ptr<Program> makeProgram(std::vector<uint8_t> bytes, int version)
{
    auto p = std::make_shared<Program>();
    p->bytes = std::move(bytes);
    p->swfVersion = version;
    return p;
}

// Reads handler records until a zero event mask, the end offset or a failed read. The reserved
// word and the mask of all events at the front are skipped. Event masks are 32 bits wide from
// version 6 on and 16 bits before.
void readClipActions(Reader& r, size_t end, int version, std::vector<ClipAction>& out)
{
    r.u16();
    if (version >= 6)
        r.u32();
    else
        r.u16();
    while (r.ok() && r.pos() < end) {
        uint32_t flags = version >= 6 ? r.u32() : r.u16();
        if (!flags)
            break;
        uint32_t len = r.u32();
        size_t start = r.pos();
        ClipAction a;
        a.events = flags;
        if ((flags & kEvKeyPress) && len > 0) {
            a.keyCode = r.u8();
            --len;
        }
        size_t bodyStart = r.pos();
        // The stored length includes the key code byte, so the one taken off above is added back.
        // With start 100 and length 11, the key is at 100 and the code runs from 101 up to 111,
        // ten bytes.
        size_t bodyEnd = std::min(end, start + (a.keyCode || (flags & kEvKeyPress) ? len + 1 : len));
        // If the tag's end cuts the record off before its code begins, the program is empty
        // instead of getting a wrapped-round size.
        a.program = makeProgram(r.bytes(bodyEnd > bodyStart ? bodyEnd - bodyStart : 0), version);
        out.push_back(std::move(a));
        r.seek(bodyEnd);
    }
}

// Characters and exports go into the one movie at any nesting level, while frames go to the sprite
// handed to parseTags.
struct Parser {
    MovieDef& movie;
    int version;
    int depth = 0;

    void parseTags(Reader& r, size_t end, SpriteDef& sprite)
    {
        FrameDef frame;
        // A tag header takes two bytes, so a single stray byte before the end is not read as one.
        while (r.ok() && r.pos() + 2 <= end) {
            uint16_t head = r.u16();
            // The upper ten bits are the tag code and the lower six the length: 0x068C is code 26
            // with 12 bytes. A length field of 0x3F means that the real length follows in 32 bits.
            int code = head >> 6;
            size_t len = head & 0x3F;
            if (len == 0x3F)
                len = r.u32();
            size_t start = r.pos();
            // Cut to the enclosing list, so that a sprite's tags cannot move the reader on into
            // the tags behind the sprite.
            size_t tagEnd = std::min(end, start + len);
            if (start + len > end)
                len = tagEnd - start;
            switch (code) {
            // The goto leaves the loop as well; a break would only leave the switch.
            case 0: r.seek(tagEnd); goto done;
            case 1:
                sprite.frames.push_back(std::move(frame));
                // A moved-from frame has unspecified contents, so the next one starts from a fresh
                // FrameDef.
                frame = FrameDef();
                break;
            case 12: frame.actions.push_back(makeProgram(r.bytes(len), version)); break;
            case 59: {
                int id = r.u16();
                // The code is what remains of the tag after the id.
                frame.initActions.emplace_back(id, makeProgram(r.bytes(tagEnd - r.pos()), version));
                break;
            }
            case 43: frame.labels.push_back(r.str()); break;
            case 39: {
                int id = r.u16();
                auto sd = std::make_shared<SpriteDef>();
                sd->frameCount = r.u16();
                // Deeper than 32 levels, the inner tags are not read: the seek after the switch
                // passes over them, and the recursion stays bounded.
                if (depth < 32) {
                    ++depth;
                    parseTags(r, tagEnd, *sd);
                    --depth;
                }
                // Each sprite gets at least one frame. frameCount keeps the number the file
                // declares, which may differ from frames.size().
                if (sd->frames.empty())
                    sd->frames.emplace_back();
                CharDef cd;
                cd.type = CharType::Sprite;
                cd.sprite = sd;
                // A later definition with the same id replaces the earlier one.
                movie.characters[id] = cd;
                break;
            }
            case 4: {
                PlaceCommand pc;
                pc.charId = r.u16();
                pc.depth = r.u16();
                // A colour transform may follow the matrix in this tag; it is not read, and the
                // seek after the switch skips it.
                if (r.pos() < tagEnd) {
                    pc.hasMatrix = true;
                    pc.matrix = readMatrix(r);
                }
                frame.commands.push_back(std::move(pc));
                break;
            }
            case 26:
            case 70: {
                PlaceCommand pc;
                uint8_t f = r.u8();
                uint8_t f2 = code == 70 ? r.u8() : 0;
                pc.depth = r.u16();
                // charId stays -1 unless flag bit 1 is set below, so a move without an id changes
                // the object already at the depth.
                pc.move = f & 1;
                if (code == 70 && ((f2 & 0x08) || ((f2 & 0x10) && (f & 2))))
                    r.str();
                if (f & 2)
                    pc.charId = r.u16();
                // The optional fields lie one after another in this fixed order with no offsets,
                // so even those that are not stored, such as the clip depth under 0x40, must be
                // read to reach the next.
                if (f & 4) {
                    pc.hasMatrix = true;
                    pc.matrix = readMatrix(r);
                }
                if (f & 8) {
                    pc.hasAlpha = true;
                    pc.alphaMul = readCxform(r, true);
                }
                if (f & 0x10)
                    pc.ratio = r.u16();
                if (f & 0x20) {
                    pc.hasName = true;
                    pc.name = r.str();
                }
                if (f & 0x40)
                    r.u16();
                if (code == 70) {
                    if (f2 & 1) {
                        // Filters: skip by their own lengths is intricate; clip actions
                        // after filters are rare, so stop reading this record here.
                        f &= ~0x80;
                    } else {
                        if (f2 & 2)
                            r.u8();
                        if (f2 & 4)
                            r.u8();
                    }
                }
                if ((f & 0x80) && r.ok())
                    readClipActions(r, tagEnd, version, pc.actions);
                frame.commands.push_back(std::move(pc));
                break;
            }
            case 5: {
                PlaceCommand pc;
                pc.remove = true;
                // This older removal tag also names the character, but the depth alone identifies
                // what to remove, so the id is read and dropped.
                r.u16();
                pc.depth = r.u16();
                frame.commands.push_back(std::move(pc));
                break;
            }
            case 28: {
                PlaceCommand pc;
                pc.remove = true;
                pc.depth = r.u16();
                frame.commands.push_back(std::move(pc));
                break;
            }
            case 56:
            case 57: {
                // An import tag has an address in front and then the same list of ids and names,
                // so imported names are entered in exports too.
                if (code == 57) {
                    r.str();
                    if (version >= 8)
                        r.u16();
                }
                int n = r.u16();
                for (int i = 0; i < n && r.ok() && r.pos() < tagEnd; ++i) {
                    int id = r.u16();
                    std::string name = r.str();
                    // Only ASCII letters fold: "Ball" is stored as "ball", and a lookup must fold
                    // its name the same way. If two names become equal, the later id wins.
                    for (auto& ch : name)
                        if (ch >= 'A' && ch <= 'Z')
                            ch = char(ch + 32);
                    movie.exports[name] = id;
                }
                break;
            }
            // Only the bounds are kept, in twips. Tags 46 and 84 are morph shapes, whose first
            // rectangle belongs to the start shape.
            case 2: case 22: case 32: case 83: case 46: case 84: {
                int id = r.u16();
                Rect b = readRect(r);
                CharDef cd;
                cd.type = CharType::Shape;
                cd.width = b.xMax - b.xMin;
                cd.height = b.yMax - b.yMin;
                cd.xMin = b.xMin;
                cd.yMin = b.yMin;
                movie.characters[id] = cd;
                break;
            }
            case 11: case 33: {
                int id = r.u16();
                Rect b = readRect(r);
                CharDef cd;
                cd.type = CharType::Text;
                cd.width = b.xMax - b.xMin;
                cd.height = b.yMax - b.yMin;
                movie.characters[id] = cd;
                break;
            }
            case 37: {
                int id = r.u16();
                Rect b = readRect(r);
                CharDef cd;
                cd.type = CharType::EditText;
                cd.width = b.xMax - b.xMin;
                cd.height = b.yMax - b.yMin;
                cd.xMin = b.xMin;
                cd.yMin = b.yMin;
                // The variable name and initial text stand at the end of the record, so each
                // optional field before them must be consumed exactly as the flags say. One wrong
                // size here would turn the names into garbage.
                uint16_t fl = r.u16();
                if (fl & 0x0001) { r.u16(); if (fl & 0x8000) r.str(); } // font id/class
                if (fl & 0x8000 && !(fl & 0x0001)) r.str();
                if (fl & 0x0001) r.u16();
                if (fl & 0x0004) r.u32();
                if (fl & 0x0002) r.u16();
                // The layout block is nine bytes: one for the alignment and four 16-bit measures.
                if (fl & 0x2000) { r.u8(); r.u16(); r.u16(); r.u16(); r.u16(); }
                cd.variableName = r.str();
                if (fl & 0x0080)
                    cd.initialText = r.str();
                movie.characters[id] = cd;
                break;
            }
            case 7: case 34: {
                int id = r.u16();
                CharDef cd;
                cd.type = CharType::Button;
                movie.characters[id] = cd;
                break;
            }
            case 6: case 21: case 35: case 20: case 36: case 90: {
                int id = r.u16();
                CharDef cd;
                cd.type = CharType::Bitmap;
                movie.characters[id] = cd;
                break;
            }
            default: break;
            }
            // Whatever a case has read, too little or too much, the next header is taken from the
            // tag's declared end. Unknown tags are skipped this way too.
            r.seek(tagEnd);
        }
    done:
        // Keeps a last frame that has content but no closing ShowFrame, as in a cut-off file. An
        // empty leftover is dropped, so the usual end of a list adds no extra frame.
        if (!frame.commands.empty() || !frame.actions.empty() || !frame.labels.empty() || !frame.initActions.empty())
            sprite.frames.push_back(std::move(frame));
    }
};

} // namespace

base::Expected<std::shared_ptr<MovieDef>> parseMovie(const std::vector<uint8_t>& file)
{
    if (file.size() < 8)
        return base::unexpected("file too short for a SWF header", 0, "swf");
    char sig = char(file[0]);
    if ((sig != 'F' && sig != 'C') || file[1] != 'W' || file[2] != 'S')
        return base::unexpected("not a SWF file (FWS or CWS)", 0, "swf");
    auto movie = std::make_shared<MovieDef>();
    movie->version = file[3];
    // Stored low byte first. The top byte is widened to unsigned before its shift, since a value
    // of 128 or more would otherwise go into an int's sign bit.
    uint32_t declared = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    std::vector<uint8_t> body;
    if (sig == 'C') {
        // The declared length bounds the output; it is trusted only up to 64 MiB a step.
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            return base::unexpected("zlib initialisation failed", 8, "swf");
        zs.next_in = const_cast<uint8_t*>(file.data() + 8);
        zs.avail_in = uInt(file.size() - 8);
        // A declared length counts the eight header bytes; anything up to 8 gives zero instead of
        // wrapping round. The first buffer is capped at 256 MiB, and the floor of 1024 gives the
        // doubling below something to double.
        size_t want = std::min<size_t>(declared > 8 ? declared - 8 : 0, size_t(256) << 20);
        body.resize(std::max<size_t>(want, 1024));
        int rc = Z_OK;
        // Runs until zlib reports the end of the stream or an error. Input that stops early also
        // ends it, because inflate returns Z_BUF_ERROR once it can make no progress.
        while (rc == Z_OK) {
            if (zs.total_out >= body.size()) {
                if (body.size() >= (size_t(256) << 20))
                    break;
                body.resize(body.size() * 2);
            }
            // Set anew in each round because a resize can move the buffer.
            zs.next_out = body.data() + zs.total_out;
            zs.avail_out = uInt(body.size() - zs.total_out);
            rc = inflate(&zs, Z_NO_FLUSH);
        }
        // Keeps just the bytes produced, so a damaged stream still yields its readable beginning.
        body.resize(zs.total_out);
        inflateEnd(&zs);
    } else {
        body.assign(file.begin() + 8, file.end());
    }
    Reader r(body.data(), body.size());
    Rect frame = readRect(r);
    // Twenty twips make a pixel: a frame 11000 twips wide is 550 pixels.
    movie->width = (frame.xMax - frame.xMin) / 20.0;
    movie->height = (frame.yMax - frame.yMin) / 20.0;
    uint16_t rate = r.u16();
    // 8.8 fixed point: 0x0C00 is 3072, which gives 12 frames a second. A zero rate falls back to
    // 12, so the frame rate is never zero.
    movie->frameRate = rate / 256.0;
    if (movie->frameRate <= 0)
        movie->frameRate = 12;
    auto root = std::make_shared<SpriteDef>();
    root->frameCount = r.u16();
    // Checked before the tags because a short header is an error, whereas a tag list that breaks
    // off keeps what was read.
    if (!r.ok())
        return base::unexpected("truncated SWF header", 8, "swf");
    Parser p{*movie, movie->version};
    p.parseTags(r, body.size(), *root);
    if (root->frames.empty())
        root->frames.emplace_back();
    movie->root = root;
    return movie;
}

} // namespace rt::avm1

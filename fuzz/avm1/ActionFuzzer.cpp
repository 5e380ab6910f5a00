// Plays generated ActionScript in a small movie: the bytes choose actions and
// their operands from a vocabulary of the machine's own names (built-in classes,
// methods, properties), so runs reach deep into the built-ins instead of
// stopping at the first malformed record. Branch offsets, block lengths and
// register numbers come straight from the input and may point anywhere; the
// machine must cope. Each run plays a few frames and renders the stage, so
// what the script draws, places and filters is drawn too.

#include "render/Renderer.h"
#include "runtime/Stage.h"
#include "runtime/avm1/MovieRunner.h"
#include "swf/MovieBuilder.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// One input byte picks an entry, so the table must stay at or below 256 entries or the last ones
// could never be picked by name(). It is also written out as each program's constant pool, which
// makes an index here equal to a constant number there. "mc", "tf" and "clip" match the names
// buildMovie gives its objects, so scripts can reach them.
constexpr std::array kNames{
    "_root", "_global", "_parent", "this", "mc", "tf", "clip", "a", "b", "o", "f", "length", "prototype",
    "__proto__", "constructor", "__constructor__", "__resolve", "toString", "valueOf", "arguments", "callee",
    "Object", "Array", "String", "Number", "Boolean", "Function", "Math", "Date", "XML", "XMLNode", "LoadVars",
    "MovieClip", "TextField", "TextFormat", "Sound", "Color", "Key", "Mouse", "Stage", "Selection",
    "SharedObject", "MovieClipLoader", "BitmapData", "flash", "display", "filters", "geom", "Matrix",
    "Point", "Rectangle", "ColorTransform", "Transform", "BlurFilter", "GlowFilter", "DropShadowFilter",
    "BevelFilter", "ColorMatrixFilter", "ConvolutionFilter", "ExternalInterface", "AsBroadcaster",
    "ASSetPropFlags", "ASnative", "ASSetNative", "setInterval", "clearInterval", "setTimeout", "escape",
    "unescape", "parseInt", "parseFloat", "isNaN", "eval", "apply", "call", "push", "pop", "shift",
    "unshift", "splice", "slice", "sort", "sortOn", "reverse", "concat", "join", "split", "substr",
    "substring", "indexOf", "charAt", "charCodeAt", "fromCharCode", "toUpperCase", "addProperty", "watch",
    "unwatch", "registerClass", "hasOwnProperty", "isPrototypeOf", "createEmptyMovieClip",
    "createTextField", "attachMovie", "duplicateMovieClip", "removeMovieClip", "swapDepths",
    "getNextHighestDepth", "getInstanceAtDepth", "gotoAndPlay", "gotoAndStop", "loadMovie", "unloadMovie",
    "hitTest", "getBounds", "localToGlobal", "globalToLocal", "setMask", "startDrag", "attachBitmap",
    "beginFill", "beginGradientFill", "beginBitmapFill", "lineStyle", "lineGradientStyle", "moveTo",
    "lineTo", "curveTo", "endFill", "clear", "filters", "blendMode", "cacheAsBitmap", "scrollRect",
    "scale9Grid", "transform", "matrix", "colorTransform", "onEnterFrame", "onLoad", "onUnload",
    "onChanged", "onKeyDown", "addListener", "broadcastMessage", "text", "htmlText", "html", "autoSize",
    "setTextFormat", "getTextFormat", "setNewTextFormat", "replaceSel", "replaceText", "styleSheet",
    "parseXML", "firstChild", "appendChild", "cloneNode", "nodeValue", "attributes", "draw", "applyFilter",
    "fillRect", "floodFill", "perlinNoise", "noise", "threshold", "copyPixels", "scroll", "dispose",
    "getPixel", "setPixel32", "clone", "invert", "concat", "rotate", "translate", "createBox", "_x", "_y",
    "_xscale", "_yscale", "_rotation", "_alpha", "_visible", "_width", "_height", "_currentframe",
    "_totalframes", "_name", "_target", "_droptarget", "_url", "_quality", "_focusrect", "_level0",
    "_level1", "", " ", "0", "1", "-1", "1e3", "0x10", "NaN", "<p><b>x</b></p>", "<a>", "&amp;", "a.b:c",
    "/mc:_x", "..", "_root.mc", "Infinity",
};

// One-byte actions: codes below 0x80 have no length field or payload, so a code from 0x80 up must
// not be added here. Repeated entries raise the odds of a code; 0x52, for one, is listed four
// times. The declared size of 93 has to follow any change, since a larger size would silently pad
// the table with zeros, the code that ends a program.
constexpr std::array<uint8_t, 93> kPlainActions{
    0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14,
    0x15, 0x17, 0x18, 0x1C, 0x1D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B,
    0x2C, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
    0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52,
    0x53, 0x54, 0x55, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x4E, 0x4F, 0x52, 0x52,
    0x3D, 0x1C, 0x1D, 0x40, 0x4E, 0x52, 0x1C, 0x4F,
};

// Reads the fuzz input front to back; past the end it yields zeros.
class Input {
public:
    // Borrows the bytes without copying them, so the buffer must outlive this object.
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Since byte() never fails, this is the only sign that the input is used up; block() needs it
    // to stop early.
    bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t word()
    {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order, and two calls in one expression could swap the bytes.
        uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Turns input bytes into SWF action records. Programs made by one Generator share one Input, so
// each starts reading where the one before stopped.
class Generator {
public:
    explicit Generator(Input& in) : m_in(in) {}

    // Writes the constant pool, up to 4096 top-level actions and the closing zero byte. Each
    // action uses at least one input byte, so a short input is normally spent on the first
    // program, and later ones hold little more than the pool.
    std::vector<uint8_t> program()
    {
        std::vector<uint8_t> out;
        constantPool(out);
        block(out, 0, 4096);
        out.push_back(0);
        return out;
    }

private:
    static void put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void putString(std::vector<uint8_t>& out, const char* s)
    {
        out.insert(out.end(), s, s + std::strlen(s));
        out.push_back(0);
    }
    // A record with a payload; the length is patched once the payload is written.
    static size_t begin(std::vector<uint8_t>& out, uint8_t code)
    {
        out.push_back(code);
        put16(out, 0);
        // An offset rather than a pointer, because the vector may move its storage as the payload
        // grows.
        return out.size();
    }
    // Must run right after the payload is written: everything from start to the end of out is
    // counted. A push of the boolean true gives 96 02 00 05 01, where the length 2 covers the type
    // byte and the value.
    static void end(std::vector<uint8_t>& out, size_t start)
    {
        size_t n = out.size() - start;
        out[start - 2] = uint8_t(n);
        out[start - 1] = uint8_t(n >> 8);
    }
    // With the input used up this gives the first entry, as byte() then returns 0.
    const char* name() { return kNames[m_in.byte() % kNames.size()]; }

    void constantPool(std::vector<uint8_t>& out)
    {
        size_t s = begin(out, 0x88);
        // The count and the record length are both 16-bit fields, so the whole table with its
        // terminators has to stay below 65536 bytes.
        put16(out, uint16_t(kNames.size()));
        for (const char* n : kNames)
            putString(out, n);
        end(out, s);
    }

    void pushValue(std::vector<uint8_t>& out)
    {
        // The remainder picks the type, while the top bit serves as a second choice for integers
        // and booleans: 2 and 134 both give case 2, but only 134 has the bit set.
        uint8_t kind = m_in.byte();
        switch (kind % 12) {
        case 0: out.push_back(0); putString(out, name()); break;
        // A small integer from 0 to 15: the first of the four little-endian bytes holds the value
        // and the others are zero.
        case 1: out.push_back(7); for (int i = 0; i < 4; ++i) out.push_back(i ? 0 : uint8_t(m_in.byte() % 16)); break;
        case 2: {
            out.push_back(7);
            uint16_t w = m_in.word();
            put16(out, w);
            // The upper half is either all zeros or all ones, which keeps the integer near zero on
            // both sides. The word 0xFFFE becomes 65534 with kind 2 and -2 with kind 134.
            put16(out, uint16_t(kind & 0x80 ? 0xFFFF : 0));
            break;
        }
        case 3: {
            constexpr double inf = std::numeric_limits<double>::infinity();
            // Values at the edges of number conversion: negative zero, infinities, NaN, 2 to the
            // power 32, and the first whole numbers above and below the signed 32-bit range.
            static constexpr double kDoubles[] = {0.5, -0.0, 1e300, -1e-300, 4294967296.0, 2147483648.0, -2147483649.0,
                                                  3.75, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e21};
            double d = kDoubles[m_in.byte() % std::size(kDoubles)];
            uint64_t bits;
            // Copies the bit pattern, since reading a double through an integer pointer is
            // undefined behaviour. The shifts below then give the same bytes on any host: 0.5 is
            // written as 00 00 E0 3F 00 00 00 00.
            std::memcpy(&bits, &d, 8);
            out.push_back(6);
            // Doubles are stored high word first, each word little-endian.
            for (int i = 4; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
            break;
        }
        case 4: out.push_back(2); break;                        // null
        case 5: out.push_back(3); break;                        // undefined
        case 6: out.push_back(5); out.push_back(kind >> 7); break; // boolean
        case 7: out.push_back(4); out.push_back(m_in.byte() % 8); break; // register
        // Always inside the pool, unlike the wide form in the next case.
        case 8: out.push_back(8); out.push_back(uint8_t(m_in.byte() % kNames.size())); break; // constant
        case 9: out.push_back(9); put16(out, m_in.word()); break; // wide constant, may be out of range
        // Four raw bytes, so NaN patterns and denormals can turn up as well.
        case 10: out.push_back(1); for (int i = 0; i < 4; ++i) out.push_back(m_in.byte()); break; // float
        default: out.push_back(4); out.push_back(m_in.byte()); break; // any register number
        }
    }

    // Puts one to three values in a single record; a count byte of 5 gives three.
    void push(std::vector<uint8_t>& out)
    {
        size_t s = begin(out, 0x96);
        int n = 1 + m_in.byte() % 3;
        for (int i = 0; i < n; ++i)
            pushValue(out);
        end(out, s);
    }

    // A function: its body is a nested block whose size the record states.
    void function(std::vector<uint8_t>& out, int depth, bool v2)
    {
        size_t s = begin(out, v2 ? 0x8E : 0x9B);
        // The first byte decides whether a second one is read for the name, so the two forms use
        // up different amounts of input.
        putString(out, m_in.byte() & 1 ? name() : "");
        int params = m_in.byte() % 4;
        put16(out, uint16_t(params));
        if (v2) {
            out.push_back(uint8_t(m_in.byte() % 8)); // registers
            put16(out, m_in.word());                  // preload and suppress flags
            for (int i = 0; i < params; ++i) {
                // Parameter registers run from 0 to 5 whatever register count was declared above,
                // so a parameter may name a register the function does not have.
                out.push_back(uint8_t(m_in.byte() % 6));
                putString(out, name());
            }
        } else {
            for (int i = 0; i < params; ++i)
                putString(out, name());
        }
        sizedBody(out, s, depth, m_in.byte() % 24);
    }

    // The record ends with the 16-bit size of the code that follows it.
    void sizedBody(std::vector<uint8_t>& out, size_t record, int depth, int count)
    {
        // The size field belongs to the record and is counted in its length, but the body is not.
        // That is why end() runs before the body is generated, and why the size is patched
        // separately afterwards. A with record around an empty body comes out as 94 02 00 00 00.
        size_t sizeAt = out.size();
        put16(out, 0);
        end(out, record);
        size_t bodyStart = out.size();
        block(out, depth + 1, count);
        size_t n = out.size() - bodyStart;
        out[sizeAt] = uint8_t(n);
        out[sizeAt + 1] = uint8_t(n >> 8);
    }

    void block(std::vector<uint8_t>& out, int depth, int count)
    {
        // The size is checked before every action at every depth, so output can pass 60000 by
        // little more than the record under way. This keeps body sizes within their 16-bit fields.
        // Running out of input also ends all enclosing blocks.
        for (int i = 0; i < count && !m_in.done() && out.size() < 60000; ++i)
            action(out, depth);
    }

    void action(std::vector<uint8_t>& out, int depth)
    {
        // The ranges set the mix: 96 of 256 values push, so that later actions find operands on
        // the stack, 128 are plain actions and the last 32 pick records with payloads.
        uint8_t op = m_in.byte();
        if (op < 96) {
            push(out);
            return;
        }
        if (op < 224) {
            out.push_back(kPlainActions[(op - 96) % kPlainActions.size()]);
            return;
        }
        switch (op - 224) {
        // Op 224 writes the older function record and 225, being odd, the newer one with registers
        // and flags.
        case 0: case 1: function(out, depth, op & 1); break;
        // The byte is sign-extended to a 16-bit branch offset: 0xFE becomes -2, stored as FE FF.
        // Offsets count bytes, not actions, so a jump can land inside a record, and a backward one
        // can loop.
        case 2: { size_t s = begin(out, 0x99); put16(out, uint16_t(int16_t(int8_t(m_in.byte())))); end(out, s); break; }
        case 3: { size_t s = begin(out, 0x9D); put16(out, uint16_t(int16_t(int8_t(m_in.byte())))); end(out, s); break; }
        case 4: { size_t s = begin(out, 0x87); out.push_back(m_in.byte() % 8); end(out, s); break; }
        case 5: { size_t s = begin(out, 0x8B); putString(out, name()); end(out, s); break; }
        case 6: { size_t s = begin(out, 0x8C); putString(out, name()); end(out, s); break; }
        // Frame numbers start at zero and the main timeline has two frames, so 2 and 3 point past
        // its end.
        case 7: { size_t s = begin(out, 0x81); put16(out, uint16_t(m_in.byte() % 4)); end(out, s); break; }
        case 8: { size_t s = begin(out, 0x9F); out.push_back(m_in.byte() & 3); end(out, s); break; }
        case 9: { size_t s = begin(out, 0x9A); out.push_back(m_in.byte()); end(out, s); break; }
        case 10: { size_t s = begin(out, 0x83); putString(out, name()); putString(out, name()); end(out, s); break; }
        case 11: { size_t s = begin(out, 0x8D); out.push_back(m_in.byte() % 4); end(out, s); break; }
        case 12: { size_t s = begin(out, 0x8A); put16(out, m_in.byte() % 4); out.push_back(m_in.byte() % 4); end(out, s); break; }
        // From depth 6 on, with and try write nothing; only the op byte is used up.
        case 13: if (depth < 6) withBlock(out, depth); break;
        case 14: if (depth < 6) tryBlock(out, depth); break;
        // A code from 0x80 up has a length field even without a payload; without these two zeros
        // the next actions would be read as the length.
        case 15: out.push_back(0x9E); put16(out, 0); break; // Call (frame), carries no operand
        // Ops 240 to 255 land on entries 54 to 69 of the table.
        default: out.push_back(kPlainActions[op % kPlainActions.size()]); break;
        }
    }

    void withBlock(std::vector<uint8_t>& out, int depth)
    {
        size_t s = begin(out, 0x94);
        sizedBody(out, s, depth, m_in.byte() % 12);
    }

    void tryBlock(std::vector<uint8_t>& out, int depth)
    {
        uint8_t flags = m_in.byte() & 7; // catch, finally, catch in register
        size_t s = begin(out, 0x8F);
        out.push_back(flags);
        // Start of three 16-bit sizes, for the try, catch and finally bodies. They stay zero until
        // the bodies, which follow the record, have been written.
        size_t sizes = out.size();
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        if (flags & 4)
            out.push_back(m_in.byte() % 8);
        else
            putString(out, name());
        // Closes the record before any body is written. With flags 5 its length is 8: one flag
        // byte, six bytes of sizes and one register number.
        end(out, s);
        for (int part = 0; part < 3; ++part) {
            size_t start = out.size();
            // The try body is always generated; an absent catch or finally reads no input and
            // keeps the size 0.
            if (part == 0 || (part == 1 && (flags & 1)) || (part == 2 && (flags & 2)))
                block(out, depth + 1, m_in.byte() % 10);
            size_t n = out.size() - start;
            out[sizes + 2 * part] = uint8_t(n);
            out[sizes + 2 * part + 1] = uint8_t(n >> 8);
        }
    }

    // Shared with the caller, which reads the version byte from it first; it must outlive the
    // generator.
    Input& m_in;
};

// Wraps the three programs in a fixed two-frame movie with a shape, a clip and a text field, so
// scripts have real objects to work on. Characters are added before they are placed because
// placing needs their ids. Returns an empty vector if the movie cannot be written.
std::vector<uint8_t> buildMovie(uint8_t version, std::vector<uint8_t> frame1, std::vector<uint8_t> frame2,
                                std::vector<uint8_t> init)
{
    swf::MovieBuilder mb(version, 200, 150, 30);
    swf::ShapeBuilder sb;
    sb.setFill1(sb.solidFill({200, 40, 40, 255})).rect(0, 0, 600, 400);
    // Fill 0 means no fill, so the curve is drawn as an outline only.
    sb.setLine(sb.lineStyle(40, {0, 0, 0, 255})).setFill1(0).moveTo(0, 0).curveTo(300, -200, 600, 0);
    uint16_t shape = mb.addShape(sb);
    swf::SpriteBuilder sprite;
    sprite.place(shape, 1).showFrame().showFrame();
    uint16_t clip = mb.addSprite(sprite);
    // The export name lets a generated script attach further copies of the clip by name.
    mb.exportAsset(clip, "clip");
    mb.doInitAction(clip, std::move(init));
    swf::DefineEditText text;
    text.bounds = {0, 2000, 0, 600};
    text.variableName = "v";
    text.initialText = "hello";
    // The version ranges from 5 to 10, so only version 5 movies get a plain text field.
    text.html = version >= 6;
    uint16_t field = mb.addEditText(text);
    mb.place(clip, 1, {}, "mc").place(field, 2, {}, "tf").doAction(std::move(frame1)).showFrame();
    mb.doAction(std::move(frame2)).showFrame();
    auto bytes = mb.bytes(swf::Compression::None);
    return bytes ? std::move(*bytes) : std::vector<uint8_t>{};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    // Gives versions 5 to 10; a first byte of 8 gives 7. An empty input is valid too and yields
    // version 5.
    uint8_t version = uint8_t(5 + in.byte() % 6);
    Generator gen(in);
    // The programs are made in separate statements because they share the input: as arguments of
    // one call their order would be up to the compiler, and the same input could build different
    // movies.
    std::vector<uint8_t> first = gen.program();
    std::vector<uint8_t> second = gen.program();
    std::vector<uint8_t> init = gen.program();
    std::vector<uint8_t> movie = buildMovie(version, std::move(first), std::move(second), std::move(init));
    if (movie.empty())
        return 0;
    // To look at a finding: VELLUMO_FUZZ_MOVIE=out.swf writes the movie the input made.
    if (const char* keep = std::getenv("VELLUMO_FUZZ_MOVIE"))
        if (FILE* f = std::fopen(keep, "wb")) {
            // Written before the movie is played, so the file is there even if playing it crashes.
            std::fwrite(movie.data(), 1, movie.size(), f);
            std::fclose(f);
        }

    rt::avm1::MovieRunner runner([](const std::string&) {});
    // Draws the pictures the runner asks for while it plays; the final stage image below uses a
    // renderer of its own.
    render::Renderer pictures;
    runner.setPictureRenderer([&](const gfx::DisplayList& list, const gfx::BitmapView& target) {
        pictures.render(list, target);
    });
    // Generated branches can jump backwards and loop without end, so the limit is set before
    // anything is loaded or run.
    runner.setScriptTimeLimit(0.05);
    if (!runner.load(std::move(movie), "/nonexistent/fuzz.swf"))
        return 0;
    runner.run(4);
    gfx::DisplayList list;
    // Built after the run, so it shows what the scripts left on the stage. The 200 by 150 size is
    // repeated in buildMovie, the pixel buffer and the view, and has to change in all of them
    // together.
    rt::buildDisplayList(runner.player(), 200, 150, list);
    std::vector<uint8_t> pixels(size_t(200) * 150 * 4);
    // The view only points into pixels, at four bytes per pixel and 800 per row, so the vector
    // must stay alive and unresized until rendering is done. The image itself is not checked.
    gfx::BitmapView view{pixels.data(), 200, 150, 200 * 4};
    render::Renderer renderer;
    renderer.render(list, view);
    return 0;
}

// Full tag parsing must not cost more than inflating the same movie, and the
// container's inflate/deflate must stay within 10 % of calling zlib directly
// on the same buffer. Two movies: a built one that mixes shapes, text, fonts,
// bitmaps, sprites and actions the way authored movies do, and the largest
// movie of the corpus when there is one.

#include "swf/Container.h"
#include "swf/MovieBuilder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

using namespace swf;

namespace {

// Builds 400 frames, each defining its own shape, sprite and text field, so the parser meets 1200
// distinct definitions besides the shared font and bitmap. Everything derives from loop counters,
// which keeps the bytes the same from run to run.
std::vector<uint8_t> builtMovie()
{
    MovieBuilder mb(8, 800, 600, 30);
    FontBuilder font("Bench");
    for (uint16_t c = 32; c < 127; ++c) {
        ShapeBuilder g;
        // The outline ends where it starts, at (0, -700), so the fill is closed. Only the curve's
        // control point and the advance depend on c, which makes the 95 glyphs differ.
        g.setFill1(1).moveTo(0, -700).curveTo(c * 3, -900, 500, -700).lineTo(500, 0).lineTo(0, 0).lineTo(0, -700);
        font.glyph(c, g.glyph(), int16_t(500 + c));
    }
    const uint16_t fontId = mb.addFont(font);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    // Multiplying the index by a large odd constant and taking middle bits gives noise-like pixels
    // without a random generator.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 2654435761u) >> 13);
    const uint16_t bitmapId = mb.addBitmap(64, 64, pixels);
    for (int frame = 0; frame < 400; ++frame) {
        ShapeBuilder s;
        s.setFill0(s.solidFill({uint8_t(frame), 40, 90, 200}))
            .setFill1(s.radialGradient(Matrix::translate(frame, 0), {{0, {255, 0, 0}}, {128, {0, 255, 0}}, {255, {0, 0, 255}}}))
            .setLine(s.lineStyle(20, {0, 0, 0}));
        for (int k = 0; k < 6; ++k)
            s.ellipse(frame * 13 % 16000, k * 2000, 400 + frame, 300 + k * 50);
        // Replaces fill 0 only for the rectangle; the ellipses above keep the solid colour. Its
        // side of 1280 twips is 64 pixels, the bitmap's size.
        s.setFill0(s.bitmapFill(bitmapId, {})).rect(0, 0, 1280, 1280);
        const uint16_t shapeId = mb.addShape(s);
        SpriteBuilder sp;
        sp.place(shapeId, 1).showFrame().move(1, Matrix::translate(20, 20)).showFrame();
        const uint16_t spriteId = mb.addSprite(sp);
        DefineEditText text;
        text.bounds = {0, 4000, 0, 400};
        text.fontId = fontId;
        text.fontHeight = 240;
        text.variableName = "line" + std::to_string(frame);
        text.initialText = "Frame number " + std::to_string(frame) + " of the benchmark movie";
        const uint16_t textId = mb.addEditText(text);
        mb.place(spriteId, 1, Matrix::translate(frame * 10, frame * 5)).place(textId, 2)
            .doAction(std::vector<uint8_t>{0x96, 0x07, 0x00, 0x00, 'f', 'r', 'a', 'm', 'e', 0x00, 0x1C, 0x26, 0x00})
            .showFrame();
        // These follow showFrame, so they belong to the next frame and free depths 1 and 2 before
        // that frame places its own sprite and text there.
        mb.remove(1).remove(2);
    }
    // Left uncompressed, because the parse benchmark must not pay for inflating and the
    // compression ones need plain input.
    return *mb.bytes(Compression::None);
}

// Picks by size on disk, so a compressed file competes with its compressed length. Returns an
// empty vector when nothing qualifies, which movie() takes as the signal to fall back.
std::vector<uint8_t> largestCorpusMovie()
{
    namespace fs = std::filesystem;
    fs::path best;
    uintmax_t bestSize = 0;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields an end iterator and the loop
    // simply does not run.
    for (const auto& e : fs::recursive_directory_iterator(VELLUMO_CORPUS_DIR, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".swf" || e.file_size() <= bestSize)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        // Zeroed so that a file shorter than three bytes fails the signature test. Only FWS and
        // CWS pass.
        char sig[3] = {};
        in.read(sig, 3);
        if ((sig[0] == 'F' || sig[0] == 'C') && sig[1] == 'W' && sig[2] == 'S') {
            best = e.path();
            bestSize = e.file_size();
        }
    }
    if (best.empty())
        return {};
    std::ifstream in(best, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return *decompressMovie(bytes);
}

// Returns uncompressed bytes. Both movies are prepared on the first call, whichever is asked for,
// so benchmarks call this before their timed loop. Without a corpus movie, index 1 yields the
// built one again and both arguments measure the same data.
const std::vector<uint8_t>& movie(int which)
{
    static const std::vector<uint8_t> built = builtMovie();
    static const std::vector<uint8_t> corpus = largestCorpusMovie();
    return which == 0 || corpus.empty() ? built : corpus;
}

// The zlib form of the same movies. Level 6 must match the level in the two compression benchmarks
// for their results to belong together.
const std::vector<uint8_t>& compressed(int which)
{
    static const std::vector<uint8_t> built = *compressMovie(movie(0), Compression::Zlib, 6);
    static const std::vector<uint8_t> corpus = *compressMovie(movie(1), Compression::Zlib, 6);
    return which == 0 ? built : corpus;
}

void BM_ParseTags(benchmark::State& state)
{
    const auto& fws = movie(int(state.range(0)));
    for (auto _ : state) {
        auto m = parseMovie(fws);
        benchmark::DoNotOptimize(m);
    }
    // Counts uncompressed bytes, as the other benchmarks here do, so that throughputs for the same
    // argument compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fws.size()));
}

void BM_InflateSameMovie(benchmark::State& state)
{
    const auto& cws = compressed(int(state.range(0)));
    for (auto _ : state) {
        auto out = decompressMovie(cws);
        benchmark::DoNotOptimize(out);
    }
    // Uses the inflated size, not that of cws, to stay comparable with parsing.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(movie(int(state.range(0))).size()));
}

void BM_DirectZlibUncompress(benchmark::State& state)
{
    const auto& cws = compressed(int(state.range(0)));
    const size_t size = movie(int(state.range(0))).size();
    for (auto _ : state) {
        // As a caller would: a fresh buffer of the known size each time.
        std::vector<uint8_t> out(size);
        // The first 8 bytes of a movie are a header that is never compressed, so both buffers skip
        // them. n goes in as the room available: 999992 for a movie of 1000000 bytes.
        uLongf n = uLongf(size - 8);
        uncompress(out.data() + 8, &n, cws.data() + 8, uLong(cws.size() - 8));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_CompressMovie(benchmark::State& state)
{
    const auto& fws = movie(int(state.range(0)));
    for (auto _ : state) {
        auto out = compressMovie(fws, Compression::Zlib, 6);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fws.size()));
}

void BM_DirectZlibCompress(benchmark::State& state)
{
    const auto& fws = movie(int(state.range(0)));
    for (auto _ : state) {
        // Allocates for the worst case inside the loop, then trims to the length compress2 stores
        // in n. The 8 header bytes are reserved but stay zero.
        std::vector<uint8_t> out(8 + compressBound(uLong(fws.size() - 8)));
        uLongf n = uLongf(out.size() - 8);
        compress2(out.data() + 8, &n, fws.data() + 8, uLong(fws.size() - 8), 6);
        out.resize(8 + n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fws.size()));
}

void BM_WriteMovie(benchmark::State& state)
{
    // Parsed once outside the loop, so only serialising is timed. The byte count below is the
    // source movie's size, not the length of the output.
    const auto parsed = *parseMovie(movie(int(state.range(0))));
    for (auto _ : state) {
        auto out = writeMovie(parsed);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(movie(int(state.range(0))).size()));
}

} // namespace

// Argument 0: the built movie; 1: the largest corpus movie.
BENCHMARK(BM_ParseTags)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflateSameMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectZlibUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectZlibCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteMovie)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

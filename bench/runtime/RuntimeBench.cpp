// A scene-heavy movie at 550 x 400: 200 shapes with solid, linear and radial
// gradient fills and outlines, and 20 bitmap-filled shapes, moving every
// frame. Measures whole frames (advance, display list, render) per quality,
// the display-list step alone, and a memset of the same buffer as the floor.
// Counters: fps, and seconds per megapixel of the 550 x 400 target.

#include "Fixtures.h"

#include "render/Renderer.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

using namespace fx;

namespace {

// Stage size in pixels. The pixel buffer, its stride and the counters use these values as they
// are, while the movie's coordinates are in twips, 20 to a pixel, hence the kW * 20 further down.
constexpr int kW = 550, kH = 400;

// Builds the movie in memory: one bitmap, then 220 shapes that refer to it or to plain fills, then
// 24 frames that place each shape once and afterwards only move it. The bitmap must be defined
// first because the shape fills carry its id.
std::shared_ptr<const swf::Movie> sceneMovie()
{
    Maker m(kW, kH, 24);
    m.background({255, 255, 255, 255});
    // A 64x64 bitmap of soft stripes.
    swf::DefineBitsLossless2 b;
    b.characterId = m.nextId();
    b.format = swf::BitmapFormat::Rgb24;
    b.width = b.height = 64;
    // Four bytes a pixel even though the format is Rgb24: the leading 255 fills the unused byte
    // before red, green and blue.
    std::vector<uint8_t> argb;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            argb.insert(argb.end(), {255, uint8_t(x * 4), uint8_t(y * 4), uint8_t((x ^ y) * 4)});
    // compressBound gives the worst case, compress overwrites size with the length really written,
    // and the second resize cuts the buffer to it, so no padding follows the zlib stream.
    uLongf size = compressBound(uLong(argb.size()));
    b.zlibData.resize(size);
    compress(b.zlibData.data(), &size, argb.data(), uLong(argb.size()));
    b.zlibData.resize(size);
    uint16_t bmp = m.define(swf::Tag::of(b));

    std::vector<uint16_t> ids;
    for (int i = 0; i < 220; ++i) {
        swf::ShapeWithStyle s;
        swf::FillStyle f;
        // Shapes 200 to 219 take the bitmap. Below 200, i % 3 picks solid, linear or radial, so 3
        // is solid, 4 linear and 5 radial.
        if (i >= 200) {
            f.type = swf::FillType::RepeatingBitmap;
            f.bitmapId = bmp;
            f.matrix = at(0, 0, 20, 20);
        } else if (i % 3 == 0) {
            f = solid({uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), 200});
        } else {
            f.type = i % 3 == 1 ? swf::FillType::LinearGradient : swf::FillType::RadialGradient;
            // A gradient is defined on a square 32768 units wide, so this scale makes it span 1200
            // twips, from -600 to 600 around the shape's origin.
            f.matrix = at(0, 0, 1200 / 32768.0, 1200 / 32768.0);
            f.gradient.records = {{0, {uint8_t(i * 5), 40, 200, 255}}, {128, {250, uint8_t(i * 3), 40, 180}}, {255, {20, 200, uint8_t(i), 255}}};
        }
        s.styles.fills.push_back(f);
        s.styles.lines.push_back(lineStyle(40, {0, 0, 0, 255}));
        if (i % 2)
            ellipse(s.shape, 0, 0, 600 + (i % 7) * 60, 400 + (i % 5) * 80, 1, 1);
        else
            polygon(s.shape, {{-700, -500}, {700, -500}, {700, 500}, {-700, 500}}, 1, 1);
        ids.push_back(m.shape(s, {-1200, 1200, -1200, 1200}));
    }
    // Position in twips of shape i in frame f, wrapped to the stage of 11000 x 8000. Shape 12 in
    // frame 0 gets x = 11724 % 11000 = 724 and y = 7572; each frame adds 37 and 23 before
    // wrapping.
    auto pos = [](int i, int f) { return at((i * 977 + f * 37) % (kW * 20), (i * 631 + f * 23) % (kH * 20)); };
    for (size_t i = 0; i < ids.size(); ++i)
        m.place(ids[i], uint16_t(i + 1), pos(int(i), 0));
    m.show();
    // The first frame is already shown, so starting at 1 gives 24 in total. Moves address shapes
    // by depth, which must stay i + 1 as in the placement above.
    for (int f = 1; f < 24; ++f) {
        for (size_t i = 0; i < ids.size(); ++i)
            m.move(uint16_t(i + 1), pos(int(i), f));
        m.show();
    }
    return m.build();
}

// Building and loading the movie stay outside the timed loop. Player, renderer and list live
// across iterations, so their setup is not charged to each frame.
void frames(benchmark::State& state, const char* quality)
{
    rt::RecordingHost host;
    rt::Player player(host);
    player.SetQuality2(quality);
    if (!player.loadParsedMovie(0, sceneMovie(), "/bench/scene.swf")) {
        state.SkipWithError("movie did not load");
        return;
    }
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    // The view only points into pixels, which must keep its size while rendering; a row is 550 * 4
    // = 2200 bytes.
    gfx::BitmapView view{reinterpret_cast<uint8_t*>(pixels.data()), kW, kH, kW * 4};
    render::Renderer renderer;
    gfx::DisplayList list;
    for (auto _ : state) {
        player.advanceFrame();
        rt::buildDisplayList(player, kW, kH, list);
        renderer.render(list, view);
        benchmark::DoNotOptimize(pixels.data());
    }
    // kIsRate divides by the elapsed time. One frame is 0.22 megapixels, so at 2 ms a frame fps is
    // 500 and s_per_MP about 0.0091.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds per megapixel of the target (shown as s; ms per MP = value x 1000).
    state.counters["s_per_MP"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameLow(benchmark::State& s) { frames(s, "Low"); }
void BM_FrameMedium(benchmark::State& s) { frames(s, "Medium"); }
void BM_FrameHigh(benchmark::State& s) { frames(s, "High"); }

// The same loop without a renderer or pixel buffer, and with the player's quality left at its
// initial setting. Subtracting it from a whole frame leaves roughly the rendering cost.
void BM_DisplayListOnly(benchmark::State& state)
{
    rt::RecordingHost host;
    rt::Player player(host);
    if (!player.loadParsedMovie(0, sceneMovie(), "/bench/scene.swf")) {
        state.SkipWithError("movie did not load");
        return;
    }
    gfx::DisplayList list;
    for (auto _ : state) {
        player.advanceFrame();
        rt::buildDisplayList(player, kW, kH, list);
        benchmark::DoNotOptimize(list.commands.data());
    }
}

void BM_MemsetFloor(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    for (auto _ : state) {
        // Writes 880000 bytes; ClobberMemory below makes the compiler treat them as read, so the
        // memset cannot be dropped.
        std::memset(pixels.data(), 0xff, pixels.size() * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // Seconds per megapixel of the target (shown as s; ms per MP = value x 1000).
    state.counters["s_per_MP"] = benchmark::Counter(double(state.iterations()) * kW * kH / 1e6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_FrameLow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameHigh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayListOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

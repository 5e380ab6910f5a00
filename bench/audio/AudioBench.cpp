// How fast the mixer sums voices and the decoders turn movie sound into
// output frames. One second of output is 44100 frames: a mix of N voices
// must stay far below a second of work per second of sound.

#include "Signals.h"

#include "audio/DecodedSound.h"
#include "audio/Mixer.h"

#include <benchmark/benchmark.h>

using namespace audio;
using namespace audio::test;

static void BM_MixVoices(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const bool envelope = state.range(1) != 0;
    auto sound = std::make_shared<DecodedSound>();
    sound->samples = sine(44100, 2, 44100, 441, 10000);
    Mixer m(44100);
    SoundInfo info;
    info.loops = 1000;
    if (envelope)
        info.envelope = {{0, 32768, 0}, {44100, 0, 32768}};
    for (int i = 0; i < voices; ++i)
        m.startEvent(sound, info, uint64_t(i % 4));
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        m.mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixVoices)->Args({1, 0})->Args({8, 0})->Args({32, 0})->Args({8, 1});

static void BM_DecodeDefineSound(benchmark::State& state)
{
    const auto codec = SoundCodec(state.range(0));
    const uint32_t rate = uint32_t(state.range(1));
    const auto src = sine(rate, 2, rate, 441, 10000); // one second, stereo
    SoundFormat f;
    f.codec = codec;
    f.rateHz = rate;
    f.stereo = true;
    std::vector<uint8_t> data;
    if (codec == SoundCodec::Mp3) {
        const Mp3 mp3 = encodeMp3(src, 2, rate);
        data = {uint8_t(mp3.delay), uint8_t(mp3.delay >> 8)};
        data.insert(data.end(), mp3.bytes.begin(), mp3.bytes.end());
    } else if (codec == SoundCodec::Adpcm) {
        data = encodeAdpcm(src, 2, 4);
    } else {
        data = pcmBytes(src, true);
    }
    for (auto _ : state) {
        auto s = decodeDefineSound(f, rate, data, 44100);
        benchmark::DoNotOptimize(s);
    }
    state.SetLabel("one second of sound");
}
BENCHMARK(BM_DecodeDefineSound)
    ->Args({int(SoundCodec::UncompressedLittleEndian), 44100})
    ->Args({int(SoundCodec::UncompressedLittleEndian), 22050})
    ->Args({int(SoundCodec::Adpcm), 22050})
    ->Args({int(SoundCodec::Mp3), 44100})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

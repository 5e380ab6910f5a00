// Movies written with the SWF writer, loaded and played by the runtime's
// Player with MovieSound as its sound hooks, into the WAV sink: what
// `vellumo-cli run --frames N --audio-out` does.

#include "ManualDevice.h"
#include "Signals.h"

#include "runtime/Host.h"
#include "runtime/Player.h"
#include "runtime/sound/MovieSound.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

using namespace audio;
using namespace audio::test;

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kPerFrame = 3675; // 12 frames a second

swf::Movie movieOf(std::vector<swf::Tag> tags, int frames)
{
    swf::Movie m;
    m.header.version = 8;
    m.header.frameSize = {0, 550 * 20, 0, 400 * 20};
    m.header.frameRate = 12 << 8;
    m.header.frameCount = uint16_t(frames);
    m.tags = std::move(tags);
    m.tags.push_back(swf::Tag::of(swf::End{}));
    return m;
}

// Writes the movie to bytes, plays `frames` frames of it (frame 0 when it
// loads, then frames − 1 advances) and returns what the WAV file holds.
Wav play(const swf::Movie& movie, int frames, const std::string& name)
{
    auto bytes = swf::writeMovie(movie);
    EXPECT_TRUE(bytes);
    if (!bytes)
        return {};
    const std::string path = (std::filesystem::temp_directory_path() / ("vellumo-player-" + std::to_string(::getpid()) + "-" + name + ".wav")).string();
    auto sound = rt::MovieSound::toWavFile(path, kRate);
    EXPECT_TRUE(sound);
    rt::RecordingHost host;
    rt::Player player(host);
    player.setSoundHooks(sound->get());
    auto loaded = player.loadMovieBytes(0, std::move(*bytes), "test.swf");
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().describe());
    for (int i = 1; i < frames; ++i)
        player.advanceFrame();
    for (const base::Error& e : (*sound)->takeWarnings())
        ADD_FAILURE() << e.describe();
    EXPECT_TRUE((*sound)->finish());
    sound->reset();
    Wav w = readWav(path);
    std::filesystem::remove(path);
    return w;
}

} // namespace

TEST(PlayerSound, StreamMovieOfSeveralSecondsEndsWithItsLastFrame)
{
    // Five seconds of PCM stream, one block a frame, and an event sound at frame 0.
    const int frames = 60;
    const auto src = sine(frames * kPerFrame, 1, kRate, 441, 12000);
    std::vector<swf::Tag> tags;
    swf::DefineSound click;
    click.soundId = 1;
    click.format = swf::SoundFormat::UncompressedLE;
    click.rate = 3;
    click.is16Bit = true;
    click.sampleCount = 100;
    click.data = pcmBytes(std::vector<int16_t>(100, 5000), true);
    tags.push_back(swf::Tag::of(click));
    swf::SoundStreamHead head;
    head.compression = swf::SoundFormat::UncompressedLE;
    head.playbackRate = head.streamRate = 3;
    head.sampleCount = uint16_t(kPerFrame);
    tags.push_back(swf::Tag::of(head));
    for (int f = 0; f < frames; ++f) {
        if (f == 0) {
            swf::StartSound start;
            start.soundId = 1;
            tags.push_back(swf::Tag::of(start));
        }
        swf::SoundStreamBlock block;
        block.data = pcmBytes(std::span(src).subspan(f * kPerFrame, kPerFrame), true);
        tags.push_back(swf::Tag::of(std::move(block)));
        tags.push_back(swf::Tag::of(swf::ShowFrame{}));
    }
    const Wav w = play(movieOf(std::move(tags), frames), frames, "stream");
    const size_t length = w.samples.size() / 2;
    // The picture's frame count and the sound's length agree, the first
    // frame's sound included.
    EXPECT_EQ(length, frames * kPerFrame);
    // Frame 0's click rides on the stream, then the stream alone, sample for sample.
    ASSERT_GE(length, 200u);
    EXPECT_EQ(w.samples[0], int16_t(src[0] + 5000));
    for (size_t i = 100; i < length; ++i)
        ASSERT_EQ(w.samples[2 * i], src[i]) << "frame " << i;
}

TEST(PlayerSound, OnADeviceThePictureFollowsTheSound)
{
    // Ten seconds of stream at 12 frames a second on a device whose clock
    // runs a tenth slower than the host's and stalls now and then, while the
    // host's ticks come early or late. Timed by the host alone the picture
    // would end a second ahead of the sound.
    const int frames = 120;
    std::vector<swf::Tag> tags;
    swf::SoundStreamHead head;
    head.compression = swf::SoundFormat::UncompressedLE;
    head.playbackRate = head.streamRate = 3;
    head.sampleCount = uint16_t(kPerFrame);
    tags.push_back(swf::Tag::of(head));
    for (int f = 0; f < frames; ++f) {
        swf::SoundStreamBlock block;
        block.data = pcmBytes(std::vector<int16_t>(kPerFrame, int16_t(100 + f)), true);
        tags.push_back(swf::Tag::of(std::move(block)));
        tags.push_back(swf::Tag::of(swf::ShowFrame{}));
    }
    auto bytes = swf::writeMovie(movieOf(std::move(tags), frames));
    ASSERT_TRUE(bytes);
    auto device = std::make_unique<ManualDevice>();
    ManualDevice* dev = device.get();
    rt::MovieSound sound(std::move(device));
    rt::RecordingHost host;
    rt::Player player(host);
    player.setSoundHooks(&sound);
    ASSERT_TRUE(player.loadMovieBytes(0, std::move(*bytes), "stream.swf"));
    sound.pump();

    const double interval = 1000.0 / 12;
    const double pattern[] = {1, 1, 1, 3, 1, 1, 0.5, 1, 2, 1, 1, 0.25, 1.75, 1};
    const double latencyFrames = sound.output().targetLatencyMs() / interval;
    uint64_t heard = 0;
    for (int i = 0; i < 400 && player.FrameNum() < frames - 10; ++i) {
        const double ms = pattern[i % std::size(pattern)] * interval;
        const size_t before = dev->queuedFrames();
        dev->play(i % 25 == 24 ? 0 : size_t(0.9 * ms * kRate / 1000));
        heard += before - dev->queuedFrames();
        player.tick(ms);
        sound.pump();
        // The frame shown is the one being heard, give or take the device's
        // latency and the frame just run.
        const double heardFrame = double(heard) / kPerFrame;
        EXPECT_GE(player.FrameNum(), heardFrame - 1.5) << "tick " << i;
        EXPECT_LE(player.FrameNum(), heardFrame + latencyFrames + 2) << "tick " << i;
    }
    EXPECT_GE(player.FrameNum(), frames - 10);
}

// Sinks, the ring buffer, and the pacing of picture and sound.

#include "ManualDevice.h"
#include "Signals.h"

#include "audio/AudioOutput.h"
#include "audio/RingBuffer.h"
#include "audio/StreamDecoder.h"
#include "audio/WavAudioSink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <thread>

using namespace audio;
using namespace audio::test;

namespace {

std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / ("vellumo-audio-" + std::to_string(::getpid()) + "-" + name)).string();
}

} // namespace

TEST(WavAudioSink, WritesAPlayableFile)
{
    const std::string path = tempPath("sink.wav");
    {
        auto sink = WavAudioSink::create(path, 22050);
        ASSERT_TRUE(sink);
        const auto frames = sine(1000, 2, 22050, 440, 1000);
        EXPECT_EQ((*sink)->write(frames.data(), 600), 600u);
        (*sink)->write(frames.data() + 1200, 400);
        ASSERT_TRUE((*sink)->finish());
        const Wav w = readWav(path);
        EXPECT_EQ(w.rate, 22050u);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.samples, frames);
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(WavAudioSink::create("/nonexistent-dir/x.wav"));
}

TEST(AudioOutput, OfflineFramesMakeExactlyTheirShareOfSound)
{
    for (double fps : {12.0, 24.0, 30.0, 29.97}) {
        SCOPED_TRACE(fps);
        NullAudioSink sink(44100);
        AudioOutput out(sink);
        const int frames = 250;
        for (int i = 0; i < frames; ++i)
            out.advanceFrame(fps);
        EXPECT_EQ(sink.writtenFrames(), uint64_t(std::llround(frames * 44100 / fps)));
        EXPECT_EQ(out.streamFramesDue(1, fps), 1);
    }
}

TEST(AudioOutput, PicturePacingFollowsTheDevice)
{
    ManualDevice dev;
    AudioOutput out(dev);
    out.setTargetLatencyMs(1000); // twelve frames queued, so a stall of three does not empty the device
    Mixer& m = out.mixer();
    const VoiceId st = m.startStream();
    const double fps = 12;
    const size_t perFrame = 3675;
    std::vector<int16_t> block(perFrame * 2, 100);
    auto tick = [&](size_t heard) {
        dev.play(heard);
        const int due = out.streamFramesDue(st, fps);
        for (int i = 0; i < due; ++i)
            m.feedStream(st, block);
        out.pump();
        return due;
    };
    // Fill to the steady state, then one frame heard per tick keeps one frame a tick.
    for (int i = 0; i < 10; ++i)
        tick(perFrame);
    EXPECT_EQ(tick(perFrame), 1);
    EXPECT_EQ(tick(perFrame), 1);
    // The picture fell behind: three frames were heard, so three are run.
    EXPECT_EQ(tick(3 * perFrame), 3);
    EXPECT_EQ(tick(perFrame), 1);
    // The device stalled: nothing heard, the frame is held.
    EXPECT_EQ(tick(0), 0);
    EXPECT_EQ(tick(perFrame), 1);
    // A long stall of the picture catches up at most kMaxCatchUpFrames at once.
    EXPECT_EQ(tick(20 * perFrame), AudioOutput::kMaxCatchUpFrames);
}

TEST(RingBuffer, HandsEveryFrameOverInOrderAcrossThreads)
{
    RingBuffer ring(100); // rounds up to 128 frames, so it wraps many times
    EXPECT_EQ(ring.capacity(), 128u);
    constexpr int kFrames = 200000;
    std::thread reader([&] {
        int16_t buf[2 * 37];
        int expect = 0;
        while (expect < kFrames) {
            const size_t n = ring.read(buf, 37);
            for (size_t i = 0; i < n; ++i, ++expect) {
                ASSERT_EQ(buf[2 * i], int16_t(expect));
                ASSERT_EQ(buf[2 * i + 1], int16_t(~expect));
            }
            if (n == 0)
                std::this_thread::yield();
        }
    });
    int16_t buf[2 * 53];
    for (int next = 0; next < kFrames;) {
        const int n = std::min(53, kFrames - next);
        for (int i = 0; i < n; ++i) {
            buf[2 * i] = int16_t(next + i);
            buf[2 * i + 1] = int16_t(~(next + i));
        }
        int done = 0;
        while (done < n) {
            const size_t w = ring.write(buf + 2 * done, size_t(n - done));
            done += int(w);
            if (w == 0)
                std::this_thread::yield();
        }
        next += n;
    }
    reader.join();
    EXPECT_EQ(ring.readable(), 0u);
}

TEST(AudioOutput, LongMp3StreamEndsWithThePicture)
{
    // Six seconds of stream sound at 12 frames per second, one block a frame,
    // written through the WAV sink as `run --audio-out` does.
    const uint32_t rate = 44100;
    const double fps = 12;
    const size_t perFrame = 3675;
    const int frames = 72;
    const auto src = sine(frames * perFrame, 2, rate, 440, 12000);
    const Mp3 mp3 = encodeMp3(src, 2, rate);
    StreamHead head;
    head.stream = head.playback = SoundFormat{SoundCodec::Mp3, rate, true, true};
    head.samplesPerBlock = perFrame;
    head.latencySeek = int16_t(mp3.delay);
    auto dec = StreamDecoder::create(head, rate);
    ASSERT_TRUE(dec);

    const std::string path = tempPath("stream.wav");
    auto sink = WavAudioSink::create(path, rate);
    ASSERT_TRUE(sink);
    AudioOutput out(**sink);
    const VoiceId st = out.mixer().startStream();
    size_t at = 0, mp3Frame = 0;
    std::vector<int16_t> decoded;
    for (int frame = 0; frame < frames; ++frame) {
        // The frames of MP3 whose samples begin in this movie frame (the
        // encoder's delay shifts them, as an authoring tool's blocks are).
        std::vector<uint8_t> block = {0, 0, 0, 0};
        while (mp3Frame < mp3.frameSizes.size() && mp3Frame * 1152 < (frame + 1) * perFrame + size_t(mp3.delay)) {
            block.insert(block.end(), mp3.bytes.begin() + at, mp3.bytes.begin() + at + mp3.frameSizes[mp3Frame]);
            at += mp3.frameSizes[mp3Frame++];
        }
        decoded.clear();
        ASSERT_TRUE((*dec)->decodeBlock(block, frame == 0, frame == 0, decoded));
        out.mixer().feedStream(st, decoded);
        out.advanceFrame(fps);
    }
    ASSERT_TRUE((*sink)->finish());
    const Wav w = readWav(path);
    std::filesystem::remove(path);
    const size_t length = w.samples.size() / 2;
    EXPECT_EQ(length, frames * perFrame);
    // The sound has not run out before the last frame, and is not more than one frame behind.
    EXPECT_GT(rms(w.samples, 0, length - perFrame), 5000);
    EXPECT_LE(out.mixer().streamPendingFrames(st), perFrame);
}

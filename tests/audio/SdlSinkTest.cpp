// The device sink over SDL2 and the choice of sink at start-up.

#include "platform/SdlAudioSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

TEST(AudioSinkChoice, AlwaysGivesASinkAndSaysWhichInOneLine)
{
    platform::AudioSinkChoice c = platform::makeAudioSink(44100);
    ASSERT_NE(c.sink, nullptr);
    EXPECT_EQ(c.logLine.find('\n'), std::string::npos);
    if (c.device) {
        EXPECT_STREQ(c.sink->name(), "SDL");
        EXPECT_TRUE(c.sink->isRealTime());
    } else {
        EXPECT_STREQ(c.sink->name(), "null");
        EXPECT_EQ(c.logLine.rfind("Sound: no audio device", 0), 0u) << c.logLine;
    }
}

TEST(SdlAudioSink, DevicePullsWhatTheRingHolds)
{
    // SDL's dummy driver consumes at the real rate without hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string why;
    auto sink = platform::SdlAudioSink::open(44100, 8192, &why, true);
    unsetenv("SDL_AUDIODRIVER");
    if (!sink)
        GTEST_SKIP() << "no SDL dummy driver: " << why;
    EXPECT_EQ(sink->driver(), "dummy");
    EXPECT_GE(sink->writableFrames(), 8192u);
    std::vector<int16_t> frames(2 * 4000, 7);
    EXPECT_EQ(sink->write(frames.data(), 4000), 4000u);
    EXPECT_GE(sink->queuedFrames(), 4000u - sink->playedFrames());
    // The device plays it within a few seconds at most; then it pads with silence.
    for (int i = 0; i < 300 && sink->playedFrames() < 4000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sink->playedFrames(), 4000u);
    for (int i = 0; i < 300 && sink->underruns() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(sink->underruns(), 0u);
    // Paused, it takes nothing from the ring.
    sink->setPaused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sink->write(frames.data(), 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink->playedFrames(), 4000u);
}

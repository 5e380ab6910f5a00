// The mixer: sound info, transforms, the player's volume and balance,
// groups, completion.

#include "Signals.h"

#include "audio/Mixer.h"

#include <gtest/gtest.h>

using namespace audio;
using namespace audio::test;

namespace {

constexpr uint32_t kRate = 44100;

// A stereo sound at the output rate: constant levels, or a sine.
SoundRef constant(size_t frames, int16_t left, int16_t right)
{
    auto s = std::make_shared<DecodedSound>();
    s->rate = kRate;
    for (size_t i = 0; i < frames; ++i) {
        s->samples.push_back(left);
        s->samples.push_back(right);
    }
    return s;
}

SoundRef tone(size_t frames)
{
    auto s = std::make_shared<DecodedSound>();
    s->rate = kRate;
    s->samples = sine(frames, 2, kRate, 441, 20000);
    return s;
}

std::vector<int16_t> run(Mixer& m, size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    m.mix(out.data(), frames);
    return out;
}

// Frames from the start that are not silent in either channel, up to the last loud one.
size_t soundingLength(const std::vector<int16_t>& out)
{
    for (size_t i = out.size() / 2; i > 0; --i)
        if (out[2 * i - 2] != 0 || out[2 * i - 1] != 0)
            return i;
    return 0;
}

} // namespace

TEST(Mixer, UnityPassesSamplesThroughExactly)
{
    Mixer m(kRate);
    const SoundRef s = tone(3000);
    ASSERT_NE(m.startEvent(s, {}), 0u);
    const auto out = run(m, 4000);
    EXPECT_TRUE(std::equal(s->samples.begin(), s->samples.end(), out.begin()));
    EXPECT_EQ(soundingLength(out), 3000u);
    EXPECT_EQ(m.voiceCount(), 0u);
}

TEST(Mixer, InOutPointsAndLoops)
{
    struct Case {
        std::optional<uint32_t> in, out;
        uint16_t loops;
        size_t length; // frames that sound
    } cases[] = {
        {{}, {}, 1, 10000},
        {4410, {}, 1, 5590},
        {{}, 2205, 1, 2205},
        {1000, 3000, 3, 6000},
        {{}, {}, 0, 10000},     // zero loops play once
        {8000, 5000, 2, 0},     // out before in: nothing
        {20000, {}, 1, 0},      // in point past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loops " << c.loops << " length " << c.length);
        Mixer m(kRate);
        SoundInfo info;
        info.inPoint44 = c.in;
        info.outPoint44 = c.out;
        info.loops = c.loops;
        m.startEvent(constant(10000, 1000, 1000), info);
        EXPECT_EQ(soundingLength(run(m, 40000)), c.length);
    }
}

TEST(Mixer, LoopRestartsAtTheInPoint)
{
    Mixer m(kRate);
    SoundRef s = tone(1000);
    SoundInfo info;
    info.inPoint44 = 200;
    info.loops = 2;
    m.startEvent(s, info);
    const auto out = run(m, 1600);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1600, s->samples.begin() + 400));
    EXPECT_TRUE(std::equal(out.begin() + 1600, out.end(), s->samples.begin() + 400));
}

TEST(Mixer, EnvelopeSilencesAndFades)
{
    Mixer m(kRate);
    SoundInfo info;
    // Left silent throughout; right full, then fading to silence from 1000 to 2000.
    info.envelope = {{0, 0, 32768}, {1000, 0, 32768}, {2000, 0, 0}};
    m.startEvent(constant(4000, 8000, 8000), info);
    const auto out = run(m, 4000);
    EXPECT_EQ(peak(out, 0), 0);
    EXPECT_EQ(out[2 * 500 + 1], 8000);
    EXPECT_NEAR(out[2 * 1500 + 1], 4000, 1);
    EXPECT_EQ(peak(out, 1, 2000), 0);
}

TEST(Mixer, NoMultipleAndStop)
{
    Mixer m(kRate);
    const SoundRef s = constant(5000, 1000, 1000);
    SoundInfo once;
    once.noMultiple = true;
    EXPECT_NE(m.startEvent(s, once), 0u);
    EXPECT_EQ(m.startEvent(s, once), 0u);
    EXPECT_NE(m.startEvent(s, {}), 0u); // without the flag a second voice starts
    EXPECT_EQ(run(m, 1)[0], 2000);
    SoundInfo stop;
    stop.stop = true;
    m.startEvent(s, stop, 7); // stops the sound in every group
    EXPECT_EQ(m.voiceCount(), 0u);
    EXPECT_NE(m.startEvent(s, once), 0u);
}

TEST(Mixer, VolumeAndPanOfSoundObjectAndPlayer)
{
    struct Case {
        const char* name;
        double volume, pan;     // the group's transform
        int master, masterPan;  // the player window's
        bool muted;
        int left, right;        // the result of 10000 in both channels
    } cases[] = {
        {"unity", 100, 0, 100, 0, false, 10000, 10000},
        {"volume 50", 50, 0, 100, 0, false, 5000, 5000},
        {"pan -100", 100, -100, 100, 0, false, 10000, 0},
        {"pan 50", 100, 50, 100, 0, false, 5000, 10000},
        {"player volume 50", 100, 0, 50, 0, false, 5000, 5000},
        {"player pan -100", 100, 0, 100, -100, false, 10000, 0},
        {"player pan 100", 100, 0, 100, 100, false, 0, 10000},
        {"both volumes", 50, 0, 50, 0, false, 2500, 2500},
        {"muted", 100, 0, 100, 0, true, 0, 0},
        {"negative volume is silent", -999, 0, 100, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer m(kRate);
        SoundTransform t;
        t.volume = c.volume;
        t.setPan(c.pan);
        m.setGroupTransform(5, t);
        m.setMasterVolumePan(c.master, c.masterPan);
        m.setMuted(c.muted);
        m.startEvent(constant(100, 10000, 10000), {}, 5);
        const auto out = run(m, 1);
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
    }
}

TEST(Mixer, VolumeFiftyHalvesASine)
{
    Mixer m(kRate);
    const SoundRef s = tone(4410);
    SoundTransform t;
    t.volume = 50;
    m.setGroupTransform(kMovieGroup, t);
    m.startEvent(s, {});
    const auto out = run(m, 4410);
    EXPECT_NEAR(peak(out, 0), peak(s->samples, 0) / 2, 1);
    EXPECT_NEAR(rms(out, 0), rms(s->samples, 0) / 2, 1);
}

TEST(Mixer, TransformRoutesChannelsAndNestsThroughParents)
{
    Mixer m(kRate);
    SoundTransform swap;
    swap.ll = 0, swap.lr = 100, swap.rr = 0, swap.rl = 100;
    m.setGroupTransform(1, swap);
    SoundTransform half;
    half.volume = 50;
    m.setGroupTransform(2, half);
    m.setGroupParent(2, 1); // group 2 lies inside group 1
    m.startEvent(constant(100, 8000, 2000), {}, 2);
    auto out = run(m, 1);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 4000);
    EXPECT_EQ(m.groupTransform(1), swap);
    EXPECT_DOUBLE_EQ(swap.pan(), 100); // read off the left term alone
    // Stopping one sound in the outer group stops it inside too, not
    // elsewhere, nor other sounds.
    const SoundRef other = constant(100, 8000, 2000);
    const VoiceId inner = m.startEvent(other, {}, 2);
    const VoiceId elsewhere = m.startEvent(other, {}, 3);
    const VoiceId different = m.startEvent(constant(100, 8000, 2000), {}, 2);
    m.stopSound(other.get(), 1, false);
    EXPECT_FALSE(m.isPlaying(inner));
    EXPECT_TRUE(m.isPlaying(elsewhere));
    EXPECT_TRUE(m.isPlaying(different));
    m.stopVoice(elsewhere);
    // Stopping the outer group stops what plays inside it.
    m.stopGroup(1);
    EXPECT_EQ(m.voiceCount(), 0u);
    // A cycle of parents is cut, not followed forever.
    m.setGroupParent(1, 2);
    m.startEvent(constant(100, 8000, 2000), {}, 2);
    run(m, 1);
    m.stopGroup(3);
    EXPECT_EQ(m.voiceCount(), 1u);
}

TEST(Mixer, SoundObjectStartWithOffsetLoopsPositionAndCompletion)
{
    Mixer m(kRate);
    const SoundRef s = constant(44100, 100, 100); // one second
    const VoiceId v = m.startAt(s, 0.5, 2, 3, true);
    const VoiceId quiet = m.startAt(s, 0, 1, 3, false);
    ASSERT_NE(v, 0u);
    run(m, 11025);
    EXPECT_EQ(m.positionMs(v), 750u);
    run(m, 22050); // the first loop ends, the second starts again at the offset
    EXPECT_EQ(m.positionMs(v), 750u);
    EXPECT_TRUE(m.takeCompleted().empty());
    run(m, 11025);
    EXPECT_EQ(m.takeCompleted(), std::vector<VoiceId>{v});
    EXPECT_FALSE(m.isPlaying(v));
    EXPECT_EQ(m.positionMs(v), 1000u); // keeps where it ended
    EXPECT_FALSE(m.isPlaying(quiet));
    EXPECT_TRUE(m.takeCompleted().empty()); // the other voice did not ask
}

TEST(Mixer, StreamVoicePlaysWhatItIsFedAndWaitsWhenStarved)
{
    Mixer m(kRate);
    const VoiceId st = m.startStream();
    std::vector<int16_t> block(200, 300);
    m.feedStream(st, block);
    auto out = run(m, 150);
    EXPECT_EQ(soundingLength(out), 100u);
    EXPECT_TRUE(m.isPlaying(st)); // starved, not ended
    EXPECT_EQ(m.streamMixedFrames(st), 100u);
    m.feedStream(st, block);
    m.endStream(st);
    EXPECT_EQ(m.streamPendingFrames(st), 100u);
    out = run(m, 150);
    EXPECT_EQ(soundingLength(out), 100u);
    EXPECT_FALSE(m.isPlaying(st));
    // A stream fed far ahead of mixing keeps only its latest seconds.
    const VoiceId ahead = m.startStream();
    std::vector<int16_t> second(2 * kRate, 1);
    for (int i = 0; i < Mixer::kMaxStreamSeconds + 5; ++i)
        m.feedStream(ahead, second);
    EXPECT_EQ(m.streamPendingFrames(ahead), size_t(Mixer::kMaxStreamSeconds) * kRate);
}

TEST(Mixer, RefusesVoicesBeyondTheLimitAndClips)
{
    Mixer m(kRate);
    const SoundRef s = constant(10, 30000, -30000);
    for (size_t i = 0; i < Mixer::kMaxVoices; ++i)
        ASSERT_NE(m.startEvent(s, {}), 0u);
    EXPECT_EQ(m.startEvent(s, {}), 0u);
    const auto out = run(m, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    m.stopAll();
    EXPECT_EQ(m.voiceCount(), 0u);
}

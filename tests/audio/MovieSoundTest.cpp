// The runtime's sound: movies' sound tags played through MovieSound into
// the WAV sink, as `vellumo-cli run --audio-out` plays them.

#include "Signals.h"

#include "runtime/sound/MovieSound.h"
#include "runtime/sound/SoundObject.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

using namespace audio;
using namespace audio::test;

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kFps = 12;
constexpr size_t kPerFrame = 3675; // samples a frame at 12 fps
// The movie the tags come from (the runtime passes its library's address;
// SoundObject's default).
const rt::MovieKey kMovie = nullptr;

std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("vellumo-moviesound-" + std::to_string(::getpid()) + "-" + name + ".wav")).string();
}

// Runs the sound tags of a root timeline as the runtime does: each tag when
// its frame runs, then the frame's sound. Returns what the WAV file holds.
Wav playToWav(const std::vector<swf::Tag>& tags, const std::string& name,
              const std::function<void(rt::MovieSound&)>& setup = {})
{
    const std::string path = tempPath(name);
    auto ms = rt::MovieSound::toWavFile(path, kRate);
    EXPECT_TRUE(ms);
    if (!ms)
        return {};
    if (setup)
        setup(**ms);
    rt::SoundHooks& hooks = **ms;
    int frame = 0;
    for (const swf::Tag& t : tags) {
        if (auto* d = t.as<swf::DefineSound>())
            hooks.defineSound(kMovie, *d);
        else if (auto* s = t.as<swf::StartSound>())
            hooks.startSound(kMovie, 0, *s);
        else if (auto* h = t.as<swf::SoundStreamHead>())
            hooks.streamHead(0, *h);
        else if (auto* h2 = t.as<swf::SoundStreamHead2>())
            hooks.streamHead(0, *h2);
        else if (auto* b = t.as<swf::SoundStreamBlock>())
            hooks.streamBlock(0, frame, *b);
        else if (t.as<swf::ShowFrame>()) {
            hooks.frameAdvanced(kFps);
            ++frame;
        }
    }
    for (const base::Error& e : (*ms)->takeWarnings())
        ADD_FAILURE() << e.describe();
    EXPECT_TRUE((*ms)->finish());
    ms->reset();
    Wav w = readWav(path);
    std::filesystem::remove(path);
    return w;
}

struct Coded {
    const char* name;
    uint8_t format, rate; // SoundFormat code and rate index
    bool stereo;
    bool exact;           // decodes to the source sample for sample
};

const Coded kCodecs[] = {
    {"PCM", swf::SoundFormat::UncompressedLE, 3, false, true},
    {"ADPCM", swf::SoundFormat::Adpcm, 2, true, false},
    {"MP3", swf::SoundFormat::Mp3, 3, false, false},
};

uint32_t rateOf(const Coded& c) { return kSwfRates[c.rate]; }

// The codec's bytes for samples (interleaved, stereo or mono as c says).
std::vector<uint8_t> encode(const Coded& c, const std::vector<int16_t>& samples, int* delay = nullptr)
{
    const int channels = c.stereo ? 2 : 1;
    if (c.format == swf::SoundFormat::Adpcm)
        return encodeAdpcm(samples, channels, 4);
    if (c.format == swf::SoundFormat::Mp3) {
        Mp3 mp3 = encodeMp3(samples, channels, rateOf(c));
        if (delay)
            *delay = mp3.delay;
        return mp3.bytes;
    }
    return pcmBytes(samples, true);
}

swf::DefineSound defineSound(const Coded& c, uint16_t id, const std::vector<int16_t>& samples)
{
    swf::DefineSound d;
    d.soundId = id;
    d.format = c.format;
    d.rate = c.rate;
    d.is16Bit = true;
    d.stereo = c.stereo;
    d.sampleCount = uint32_t(samples.size() / (c.stereo ? 2 : 1));
    int delay = 0;
    std::vector<uint8_t> bytes = encode(c, samples, &delay);
    if (c.format == swf::SoundFormat::Mp3)
        d.data = {uint8_t(delay & 0xff), uint8_t(delay >> 8)};
    d.data.insert(d.data.end(), bytes.begin(), bytes.end());
    return d;
}

void showFrames(std::vector<swf::Tag>& tags, int n)
{
    for (int i = 0; i < n; ++i)
        tags.push_back(swf::Tag::of(swf::ShowFrame{}));
}

} // namespace

TEST(MovieSound, EventSoundsOfEveryCodecThroughTheWavSink)
{
    enum Variant { Plain, LeftEnvelopeSilent, SoundVolume50, PlayerPanLeft };
    const char* variantName[] = {"plain", "envelope", "volume 50", "pan -100"};
    for (const Coded& c : kCodecs)
        for (Variant v : {Plain, LeftEnvelopeSilent, SoundVolume50, PlayerPanLeft}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << variantName[v]);
            const uint32_t rate = rateOf(c);
            const auto src = sine(rate / 2, c.stereo ? 2 : 1, rate, 441, 16000); // half a second
            std::vector<swf::Tag> tags;
            tags.push_back(swf::Tag::of(defineSound(c, 1, src)));
            swf::StartSound start;
            start.soundId = 1;
            if (v == LeftEnvelopeSilent)
                start.info.envelope = {{0, 0, 32768}};
            tags.push_back(swf::Tag::of(start));
            showFrames(tags, 10);
            const Wav w = playToWav(tags, c.name, [&](rt::MovieSound& ms) {
                if (v == SoundVolume50) {
                    SoundTransform t;
                    t.volume = 50;
                    ms.mixer().setGroupTransform(kMovieGroup, t);
                }
                if (v == PlayerPanLeft)
                    ms.setVolumePan(100, -100);
            });
            // Ten frames of sound, whatever the sound's own length.
            ASSERT_EQ(w.samples.size() / 2, 10 * kPerFrame);
            const size_t soundEnd = kRate / 2;
            const double factor = v == SoundVolume50 ? 0.5 : 1.0;
            const double leftWant = v == LeftEnvelopeSilent ? 0 : 16000 / std::sqrt(2.0) * factor;
            const double rightWant = v == PlayerPanLeft ? 0 : 16000 / std::sqrt(2.0) * factor * (c.stereo ? 0.5 : 1);
            EXPECT_NEAR(rms(w.samples, 0, 2000, soundEnd - 2000), leftWant, leftWant * 0.05 + 1);
            EXPECT_NEAR(rms(w.samples, 1, 2000, soundEnd - 2000), rightWant, rightWant * 0.05 + 1);
            if (v == LeftEnvelopeSilent) {
                EXPECT_EQ(peak(w.samples, 0), 0);
            }
            if (v == PlayerPanLeft) {
                EXPECT_EQ(peak(w.samples, 1), 0);
            }
            // After the sound, silence to the end.
            EXPECT_EQ(peak(w.samples, 0, soundEnd + 10), 0);
            if (c.exact && v == Plain) {
                for (size_t i = 0; i < soundEnd; ++i)
                    ASSERT_TRUE(w.samples[2 * i] == src[i] && w.samples[2 * i + 1] == src[i]) << "frame " << i;
            }
        }
}

TEST(MovieSound, StreamSoundsOfEveryCodecLastAsLongAsTheFrames)
{
    const int frames = 60; // five seconds
    for (const Coded& c : kCodecs) {
        SCOPED_TRACE(c.name);
        const uint32_t rate = rateOf(c);
        const int channels = c.stereo ? 2 : 1;
        const size_t perFrame = size_t(rate / kFps);
        const auto src = sine(frames * perFrame, channels, rate, 441, 16000);
        swf::SoundStreamHead head;
        head.playbackRate = head.streamRate = c.rate;
        head.playbackStereo = head.streamStereo = c.stereo;
        head.compression = c.format;
        head.sampleCount = uint16_t(perFrame);
        std::vector<swf::Tag> tags;
        std::vector<std::vector<uint8_t>> blocks(frames);
        if (c.format == swf::SoundFormat::Mp3) {
            Mp3 mp3 = encodeMp3(src, channels, rate);
            head.latencySeek = int16_t(mp3.delay);
            size_t at = 0, f = 0;
            for (int frame = 0; frame < frames; ++frame) {
                blocks[frame] = {uint8_t(perFrame), uint8_t(perFrame >> 8), 0, 0};
                while (f < mp3.frameSizes.size() && f * 1152 < (frame + 1) * perFrame + size_t(mp3.delay)) {
                    blocks[frame].insert(blocks[frame].end(), mp3.bytes.begin() + at, mp3.bytes.begin() + at + mp3.frameSizes[f]);
                    at += mp3.frameSizes[f++];
                }
            }
        } else {
            // Other codecs' blocks each hold one frame's samples, coded on their own.
            for (int frame = 0; frame < frames; ++frame) {
                std::vector<int16_t> part(src.begin() + frame * perFrame * channels, src.begin() + (frame + 1) * perFrame * channels);
                blocks[frame] = encode(c, part);
            }
        }
        tags.push_back(swf::Tag::of(head));
        for (auto& b : blocks) {
            swf::SoundStreamBlock block;
            block.data = std::move(b);
            tags.push_back(swf::Tag::of(std::move(block)));
            tags.push_back(swf::Tag::of(swf::ShowFrame{}));
        }
        const Wav w = playToWav(tags, std::string("stream-") + c.name);
        const size_t length = w.samples.size() / 2;
        ASSERT_EQ(length, frames * kPerFrame);
        // Sound to the last frame: the picture and the sound end together.
        EXPECT_GT(rms(w.samples, 0, length - kPerFrame, length - 200), 16000 / std::sqrt(2.0) * 0.9);
        if (c.exact) {
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(w.samples[2 * i], src[i]) << "frame " << i;
        }
    }
}

TEST(MovieSound, StreamRestartsAfterAJumpAndStops)
{
    rt::MovieSound ms(std::make_unique<NullAudioSink>(kRate));
    swf::SoundStreamHead head;
    head.compression = swf::SoundFormat::UncompressedLE;
    head.streamRate = head.playbackRate = 3;
    head.sampleCount = uint16_t(kPerFrame);
    ms.streamHead(7, head);
    swf::SoundStreamBlock block;
    block.data = pcmBytes(std::vector<int16_t>(kPerFrame, 1000), true);
    auto voices = [&] { return ms.mixer().voiceCount(); };
    ms.streamBlock(7, 0, block);
    ms.streamBlock(7, 1, block);
    EXPECT_EQ(ms.mixer().streamPendingFrames(1), 2 * kPerFrame); // one voice fed twice
    ms.streamBlock(7, 0, block); // looped back: a new voice, the old one gone
    EXPECT_EQ(voices(), 1u);
    EXPECT_FALSE(ms.mixer().isPlaying(1));
    ms.streamStop(7);
    EXPECT_EQ(voices(), 0u);
    ms.streamBlock(7, 5, block);
    ms.stopAllSounds();
    EXPECT_EQ(voices(), 0u);
    ms.streamBlock(7, 6, block); // playing on after stopAllSounds starts again
    EXPECT_EQ(voices(), 1u);
    ms.clipRemoved(7);
    EXPECT_EQ(voices(), 0u);
    // A block without a head is ignored.
    ms.streamBlock(8, 0, block);
    EXPECT_EQ(voices(), 0u);
}

TEST(MovieSound, LibraryButtonSoundsAndBadTags)
{
    rt::MovieSound ms(nullptr); // no sink given: the null sink
    EXPECT_STREQ(ms.sink().name(), "null");
    const Coded pcm = kCodecs[0];
    ms.defineSound(kMovie, defineSound(pcm, 4, sine(1000, 1, kRate, 441, 1000)));
    ASSERT_NE(ms.soundById(kMovie, 4), nullptr);
    ms.exportSound(kMovie, "Beep", 4);
    EXPECT_EQ(ms.soundByExportName(kMovie, "beep"), ms.soundById(kMovie, 4));
    EXPECT_EQ(ms.soundByExportName(kMovie, "BEEP"), ms.soundById(kMovie, 4));
    EXPECT_EQ(ms.soundByExportName(kMovie, "beeps"), nullptr);
    EXPECT_EQ(ms.soundById(kMovie, 4)->durationMs(), 23u);
    swf::SoundInfo info;
    info.loopCount = 3;
    ms.buttonSound(kMovie, 9, 4, info);
    ms.buttonSound(kMovie, 9, 5, info); // no such sound
    EXPECT_EQ(ms.mixer().voiceCount(), 1u);
    // The clip going does not cut its sound off; its movie going does.
    ms.clipRemoved(9);
    EXPECT_EQ(ms.mixer().voiceCount(), 1u);
    ms.forgetMovie(kMovie);
    EXPECT_EQ(ms.mixer().voiceCount(), 0u);

    swf::DefineSound bad;
    bad.soundId = 5;
    bad.format = 9; // no such format
    ms.defineSound(kMovie, bad);
    bad.format = swf::SoundFormat::Mp3; // MP3 without its seek samples
    ms.defineSound(kMovie, bad);
    EXPECT_EQ(ms.soundById(kMovie, 5), nullptr);
    auto warnings = ms.takeWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].describe(), "DefineSound 5: unknown sound format 9");
    EXPECT_EQ(warnings[1].context, "DefineSound 5");
    EXPECT_TRUE(ms.takeWarnings().empty());
}

TEST(SoundObject, AttachStartTransformPositionAndCompletion)
{
    rt::MovieSound ms(std::make_unique<NullAudioSink>(kRate));
    ms.defineSound(kMovie, defineSound(kCodecs[0], 1, std::vector<int16_t>(kRate, 8000))); // one second
    ms.exportSound(kMovie, "loop", 1);
    ms.clipParent(20, 10);

    rt::SoundObject none(ms, 10);
    EXPECT_FALSE(none.attachSound("nothing"));
    none.start(); // without a sound: nothing
    EXPECT_EQ(ms.mixer().voiceCount(), 0u);
    EXPECT_EQ(none.durationMs(), 0u);

    rt::SoundObject snd(ms, 20);
    ASSERT_TRUE(snd.attachSound("loop"));
    EXPECT_EQ(snd.durationMs(), 1000u);
    // Durations round to the nearest millisecond, as the corpus's sounds show.
    EXPECT_EQ((DecodedSound{std::vector<int16_t>(2 * 64032), kRate}.durationMs()), 1452u);
    EXPECT_EQ((DecodedSound{std::vector<int16_t>(2 * 40000), kRate}.durationMs()), 907u);
    snd.start(0.25, 2);
    // Two objects of one clip share its volume; the parent's applies too.
    rt::SoundObject same(ms, 20);
    same.setVolume(50);
    EXPECT_EQ(snd.volume(), 50);
    none.setPan(-100);
    EXPECT_EQ(none.pan(), -100);
    std::vector<int16_t> out(2 * 100);
    ms.mixer().mix(out.data(), 100);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(snd.positionMs(), 252u);
    // 1.5 s of the two loops of 0.75 s: the voice completes.
    std::vector<int16_t> rest(2 * kRate * 3 / 2);
    ms.mixer().mix(rest.data(), kRate * 3 / 2 - 100);
    const auto done = ms.mixer().takeCompleted();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(snd.startedVoice(done[0]));
    EXPECT_FALSE(same.startedVoice(done[0]));
    // stop() on the parent clip stops the child's sounds.
    snd.start();
    none.stop();
    EXPECT_EQ(ms.mixer().voiceCount(), 0u);
    snd.start();
    snd.stop("loop");
    EXPECT_EQ(ms.mixer().voiceCount(), 0u);
}

TEST(SoundObject, LoadSoundOfAnMp3File)
{
    rt::MovieSound ms(std::make_unique<NullAudioSink>(kRate));
    rt::SoundObject snd(ms, 0);
    const Mp3 mp3 = encodeMp3(sine(kRate, 2, kRate, 441, 10000), 2, kRate);
    std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13, 'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0, 'h', 'i'};
    file.insert(file.end(), mp3.bytes.begin(), mp3.bytes.end());
    ASSERT_TRUE(snd.loadSound(file, true));
    ASSERT_NE(snd.id3().find("songname"), nullptr);
    EXPECT_EQ(*snd.id3().find("songname"), "hi");
    EXPECT_NEAR(snd.durationMs(), 1000 + mp3.delay * 1000.0 / kRate, 60);
    EXPECT_EQ(ms.mixer().voiceCount(), 1u); // streaming: playing already
    EXPECT_FALSE(snd.loadSound(std::vector<uint8_t>(100, 0), false));
}

TEST(MovieSound, EveryMovieNumbersItsOwnSounds)
{
    // Two movies (two levels, or a movie loaded into a clip) both have a
    // sound 1 exported as "beep": each plays and attaches its own.
    rt::MovieSound ms(std::make_unique<NullAudioSink>(kRate));
    const int a = 0, b = 0;
    ms.defineSound(&a, defineSound(kCodecs[0], 1, std::vector<int16_t>(100, 1000)));
    ms.exportSound(&a, "beep", 1);
    ms.defineSound(&b, defineSound(kCodecs[0], 1, std::vector<int16_t>(200, 2000)));
    ms.exportSound(&b, "beep", 1);
    ASSERT_NE(ms.soundById(&a, 1), nullptr);
    ASSERT_NE(ms.soundById(&b, 1), nullptr);
    EXPECT_EQ(ms.soundById(&a, 1)->frames(), 100u);
    EXPECT_EQ(ms.soundById(&b, 1)->frames(), 200u);
    rt::SoundObject inB(ms, 0, &b);
    ASSERT_TRUE(inB.attachSound("beep"));
    EXPECT_EQ(inB.durationMs(), ms.soundById(&b, 1)->durationMs());
    swf::StartSound start;
    start.soundId = 1;
    ms.startSound(&a, 0, start);
    std::vector<int16_t> out(2 * 10);
    ms.mixer().mix(out.data(), 10);
    EXPECT_EQ(out[0], 1000);
    // An unloaded movie's sounds go; the other's stay.
    ms.forgetMovie(&a);
    EXPECT_EQ(ms.soundById(&a, 1), nullptr);
    EXPECT_EQ(ms.soundByExportName(&a, "beep"), nullptr);
    EXPECT_NE(ms.soundById(&b, 1), nullptr);
}

TEST(MovieSound, DecodedSoundsStayWithinTheMemoryBudget)
{
    // Room for 1500 frames of 4 bytes: the second sound of 1000 is cut to 500.
    rt::MovieSound ms(std::make_unique<NullAudioSink>(kRate), 6000);
    const auto src = sine(1000, 1, kRate, 441, 1000);
    ms.defineSound(kMovie, defineSound(kCodecs[0], 1, src));
    ms.defineSound(kMovie, defineSound(kCodecs[0], 2, src));
    EXPECT_EQ(ms.soundById(kMovie, 1)->frames(), 1000u);
    EXPECT_EQ(ms.soundById(kMovie, 2)->frames(), 500u);
    auto warnings = ms.takeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].context, "DefineSound 2");
    // Defining a sound again gives its memory back first.
    ms.defineSound(kMovie, defineSound(kCodecs[0], 1, src));
    EXPECT_EQ(ms.soundById(kMovie, 1)->frames(), 1000u);
    EXPECT_TRUE(ms.takeWarnings().empty());
}

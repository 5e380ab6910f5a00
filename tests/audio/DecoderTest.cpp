// Decoding of every codec a movie can carry, checked against the signal
// that was encoded: exact for PCM, by level and error for the lossy ones.

#include "Signals.h"

#include "audio/DecodedSound.h"
#include "audio/Id3.h"
#include "audio/StreamDecoder.h"
#include "SoundDataInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace audio;
using namespace audio::test;

namespace {

SoundFormat fmt(SoundCodec codec, uint32_t rate, bool stereo, bool is16 = true)
{
    SoundFormat f;
    f.codec = codec;
    f.rateHz = rate;
    f.stereo = stereo;
    f.is16Bit = is16;
    return f;
}

// The source as the decoder should give it back: stereo, mono copied into both.
std::vector<int16_t> asStereo(const std::vector<int16_t>& s, int channels)
{
    if (channels == 2)
        return s;
    std::vector<int16_t> out;
    for (int16_t v : s) {
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// Error energy relative to signal energy over both channels, after `skip` frames.
double relativeError(std::span<const int16_t> got, std::span<const int16_t> want, size_t skip = 0)
{
    double err = 0, sig = 0;
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = skip * 2; i < n; ++i) {
        err += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
        sig += double(want[i]) * want[i];
    }
    return sig > 0 ? std::sqrt(err / sig) : 1;
}

} // namespace

TEST(SoundFormat, FlagsRoundTripAndUnknownCodec)
{
    const SoundFormat f = fmt(SoundCodec::Adpcm, 22050, true);
    auto back = SoundFormat::fromFlags(f.toFlags());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
    EXPECT_EQ(f.toFlags(), 0x1b);
    EXPECT_FALSE(SoundFormat::fromFlags(0x70)); // code 7 is not a sound format
    // Codecs that fix their own rate and channels.
    EXPECT_EQ(fmt(SoundCodec::Nellymoser8k, 44100, true).decodeRate(), 8000u);
    EXPECT_EQ(fmt(SoundCodec::Speex, 5512, true).decodeChannels(), 1);
}

TEST(Decoder, UncompressedPcmIsExact)
{
    struct Case {
        bool is16;
        int channels;
        SoundCodec codec;
        size_t strayBytes; // after the last whole sample frame
    } cases[] = {
        // Format 3 is little-endian; format 0 is the authoring machine's
        // order, which is little-endian too as movies are made.
        {true, 1, SoundCodec::UncompressedLittleEndian, 0},
        {true, 2, SoundCodec::UncompressedLittleEndian, 0},
        {true, 1, SoundCodec::UncompressedNative, 0},
        {true, 2, SoundCodec::UncompressedNative, 0},
        {false, 1, SoundCodec::UncompressedLittleEndian, 0},
        {false, 2, SoundCodec::UncompressedLittleEndian, 0},
        {false, 1, SoundCodec::UncompressedNative, 0},
        {false, 2, SoundCodec::UncompressedNative, 0},
        // A sound whose data ends in part of a sample frame keeps the whole ones.
        {true, 1, SoundCodec::UncompressedLittleEndian, 1},
        {true, 2, SoundCodec::UncompressedNative, 3},
        {false, 2, SoundCodec::UncompressedLittleEndian, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "16-bit " << c.is16 << " channels " << c.channels << " codec "
                                        << int(c.codec) << " stray " << c.strayBytes);
        const auto src = sine(1000, c.channels, 44100, 440, 20000);
        std::vector<uint8_t> bytes = pcmBytes(src, c.is16);
        bytes.resize(bytes.size() + c.strayBytes, 0x55);
        auto sound = decodeDefineSound(fmt(c.codec, 44100, c.channels == 2, c.is16), 1000, bytes, 44100);
        ASSERT_TRUE(sound) << sound.error().describe();
        auto want = asStereo(src, c.channels);
        if (!c.is16)
            for (auto& v : want)
                v = int16_t((v >> 8) * 256); // 8-bit keeps the high byte
        EXPECT_EQ((*sound)->samples, want);
        EXPECT_EQ((*sound)->durationMs(), 23u);
    }
    // The bytes of one 16-bit sample, low byte first, for both codes.
    for (SoundCodec codec : {SoundCodec::UncompressedLittleEndian, SoundCodec::UncompressedNative}) {
        const std::vector<uint8_t> bytes = {0x34, 0x12, 0xFE, 0xFF};
        auto sound = decodeDefineSound(fmt(codec, 44100, false), 2, bytes, 44100);
        ASSERT_TRUE(sound);
        EXPECT_EQ((*sound)->samples, (std::vector<int16_t>{0x1234, 0x1234, -2, -2}));
    }
}

TEST(Decoder, ResamplesEveryMovieRateToTheOutputRate)
{
    for (uint32_t rate : kSwfRates) {
        SCOPED_TRACE(rate);
        const uint32_t frames = rate / 2; // half a second
        const auto src = sine(frames, 1, rate, 300, 16000);
        auto sound = decodeDefineSound(fmt(SoundCodec::UncompressedLittleEndian, rate, false), frames,
                                       pcmBytes(src, true), 44100);
        ASSERT_TRUE(sound);
        const size_t want = size_t(uint64_t(frames) * 44100 / rate);
        EXPECT_NEAR(double((*sound)->frames()), double(want), 2.0);
        // A 300 Hz sine keeps its level (16000 / √2) through the resampler.
        EXPECT_NEAR(rms((*sound)->samples, 0, 1000, want - 1000), 16000 / std::sqrt(2.0), 300);
    }
}

TEST(Decoder, AdpcmOfEveryCodeSize)
{
    // Allowed error grows as the codes get shorter.
    const double allowed[] = {0.6, 0.3, 0.12, 0.06};
    for (int channels : {1, 2})
        for (int bits = 2; bits <= 5; ++bits) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
            const size_t frames = 10000; // spans three packets, the last one short
            const auto src = sine(frames, channels, 22050, 440, 12000);
            auto sound = decodeDefineSound(fmt(SoundCodec::Adpcm, 22050, channels == 2), frames,
                                           encodeAdpcm(src, channels, bits), 22050);
            ASSERT_TRUE(sound) << sound.error().describe();
            EXPECT_EQ((*sound)->frames(), frames);
            EXPECT_LT(relativeError((*sound)->samples, asStereo(src, channels), 200), allowed[bits - 2]);
        }
}

TEST(Decoder, Mp3DropsItsSeekSamplesAndKeepsItsSampleCount)
{
    for (auto [rate, channels] : {std::pair{44100u, 2}, std::pair{22050u, 1}, std::pair{11025u, 1}}) {
        SCOPED_TRACE(rate);
        const size_t frames = rate; // one second
        const auto src = sine(frames, channels, rate, 440, 12000);
        const Mp3 mp3 = encodeMp3(src, channels, rate);
        ASSERT_GT(mp3.delay, 0);
        std::vector<uint8_t> data = {uint8_t(mp3.delay & 0xff), uint8_t(mp3.delay >> 8)};
        data.insert(data.end(), mp3.bytes.begin(), mp3.bytes.end());
        auto sound = decodeDefineSound(fmt(SoundCodec::Mp3, rate, channels == 2), uint32_t(frames), data, rate);
        ASSERT_TRUE(sound) << sound.error().describe();
        EXPECT_EQ((*sound)->frames(), frames);
        // Aligned with the source: without the seek the error would be near 1.4.
        EXPECT_LT(relativeError((*sound)->samples, asStereo(src, channels), 100), 0.1);
    }
}

TEST(Decoder, NellymoserAtItsFixedRates)
{
    for (SoundCodec codec : {SoundCodec::Nellymoser8k, SoundCodec::Nellymoser16k, SoundCodec::Nellymoser}) {
        const SoundFormat f = fmt(codec, 22050, false);
        SCOPED_TRACE(f.decodeRate());
        const uint32_t frames = f.decodeRate(); // one second
        const auto src = sine(frames, 1, f.decodeRate(), 440, 12000);
        auto sound = decodeDefineSound(f, frames, encodeNellymoser(src, f.decodeRate()), 44100);
        ASSERT_TRUE(sound) << sound.error().describe();
        EXPECT_NEAR(double((*sound)->frames()), 44100.0, 300);
        EXPECT_NEAR(rms((*sound)->samples, 0, 4000, 40000), 12000 / std::sqrt(2.0), 1500);
    }
}

TEST(Decoder, DamagedDataGivesAnErrorOrLessSoundNeverACrash)
{
    EXPECT_FALSE(decodeDefineSound(fmt(SoundCodec::Mp3, 44100, true), 1000, std::vector<uint8_t>{1}, 44100));
    std::vector<uint8_t> junk(5000);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = uint8_t(i * 131 + 7);
    for (SoundCodec codec : {SoundCodec::Mp3, SoundCodec::Adpcm, SoundCodec::Nellymoser, SoundCodec::Speex}) {
        // A sample count far beyond the data is bounded by what the data
        // decodes to (5000 bytes hold at most 20000 two-bit ADPCM samples).
        auto sound = decodeDefineSound(fmt(codec, 44100, true), 0xFFFFFFFFu, junk, 44100);
        if (sound) {
            EXPECT_LE((*sound)->frames(), 60000u);
        }
    }
}

TEST(Decoder, Mp3FileSkipsId3Tag)
{
    const auto src = sine(44100, 2, 44100, 440, 12000);
    const Mp3 mp3 = encodeMp3(src, 2, 44100);
    std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    file.resize(30, 0xff); // 20 bytes of tag body that look like sync words
    file.insert(file.end(), mp3.bytes.begin(), mp3.bytes.end());
    auto sound = decodeMp3File(file, 44100);
    ASSERT_TRUE(sound) << sound.error().describe();
    EXPECT_NEAR(double((*sound)->frames()), 44100.0 + mp3.delay, 1152 * 2);
    file[6] = 127; // a tag of 254 MB, longer than the file
    EXPECT_FALSE(decodeMp3File(file, 44100));
}

TEST(StreamDecoder, Mp3BlocksDecodeAsOneSignal)
{
    // Two seconds at 12 frames per second: 3675 samples a frame.
    const uint32_t rate = 44100, perFrame = 3675;
    const auto src = sine(2 * rate, 2, rate, 440, 12000);
    const Mp3 mp3 = encodeMp3(src, 2, rate);
    StreamHead head;
    head.stream = fmt(SoundCodec::Mp3, rate, true);
    head.playback = head.stream;
    head.samplesPerBlock = perFrame;
    head.latencySeek = int16_t(mp3.delay);
    auto dec = StreamDecoder::create(head, rate);
    ASSERT_TRUE(dec);
    std::vector<int16_t> out;
    size_t at = 0;
    for (size_t frame = 0, mp3Frame = 0; mp3Frame < mp3.frameSizes.size(); ++frame) {
        std::vector<uint8_t> block = {0, 0, 0, 0}; // sample count and seek are not needed mid-stream
        while (mp3Frame < mp3.frameSizes.size() && mp3Frame * 1152 < (frame + 1) * perFrame) {
            block.insert(block.end(), mp3.bytes.begin() + at, mp3.bytes.begin() + at + mp3.frameSizes[mp3Frame]);
            at += mp3.frameSizes[mp3Frame++];
        }
        ASSERT_TRUE(dec->get()->decodeBlock(block, frame == 0, frame == 0, out));
    }
    EXPECT_LT(relativeError(out, src, 100), 0.1);
}

TEST(Decoder, FuzzFindingsStayFixed)
{
    // Inputs the sound-data fuzzer once crashed on (run them under the
    // sanitizer build to see a relapse), named for what went wrong.
    const std::filesystem::path dir = std::filesystem::path(VELLUMO_SOURCE_DIR) / "tests/audio/regress";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        audio::playSoundDataInput(bytes.data(), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

TEST(Decoder, SpeexAtSixteenKilohertz)
{
    const auto src = sine(16000, 1, 16000, 440, 12000); // one second
    const std::vector<uint8_t> coded = encodeSpeex(src);
    ASSERT_FALSE(coded.empty());
    auto sound = decodeDefineSound(fmt(SoundCodec::Speex, 5512, false), 16000, coded, 44100);
    ASSERT_TRUE(sound) << sound.error().describe();
    EXPECT_NEAR(double((*sound)->frames()), 44100.0, 1000);
    EXPECT_NEAR(rms((*sound)->samples, 0, 4000, 40000), 12000 / std::sqrt(2.0), 3000);
}

TEST(StreamDecoder, Mp3StartedMidStreamSkipsTheBlocksSeekSamples)
{
    // A jump to frame 20: the block's seek samples say where in its first
    // MP3 frame that movie frame's sound begins.
    const uint32_t rate = 44100, perFrame = 3675;
    const auto src = sine(2 * rate, 2, rate, 440, 12000);
    const Mp3 mp3 = encodeMp3(src, 2, rate);
    std::vector<size_t> offsets = {0};
    for (size_t size : mp3.frameSizes)
        offsets.push_back(offsets.back() + size);
    const size_t frame = 20;
    // The MP3 frames whose samples begin in movie frames 20 and on.
    size_t first = 0;
    while (first * 1152 < frame * perFrame + size_t(mp3.delay))
        ++first;
    --first; // the frame that holds the start
    const int seek = int(frame * perFrame + mp3.delay - first * 1152);
    std::vector<uint8_t> block = {0, 0, uint8_t(seek & 0xff), uint8_t(seek >> 8)};
    block.insert(block.end(), mp3.bytes.begin() + offsets[first], mp3.bytes.end());
    StreamHead head;
    head.stream = head.playback = fmt(SoundCodec::Mp3, rate, true);
    head.latencySeek = int16_t(mp3.delay);
    auto dec = StreamDecoder::create(head, rate);
    ASSERT_TRUE(dec);
    std::vector<int16_t> out;
    ASSERT_TRUE((*dec)->decodeBlock(block, true, false, out));
    const std::span<const int16_t> want = std::span(src).subspan(frame * perFrame * 2);
    // The first MP3 frames lack the bit reservoir of the frames before the jump.
    EXPECT_LT(relativeError(out, want, 3 * 1152), 0.1);
}

namespace {

// An ID3v2 frame: id, size in the version's form, flags, body.
std::vector<uint8_t> id3Frame(int version, const std::string& id, std::vector<uint8_t> body)
{
    std::vector<uint8_t> f(id.begin(), id.end());
    const size_t n = body.size();
    if (version == 2) {
        f.insert(f.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    } else if (version == 4) {
        f.insert(f.end(), {uint8_t((n >> 21) & 0x7f), uint8_t((n >> 14) & 0x7f), uint8_t((n >> 7) & 0x7f), uint8_t(n & 0x7f), 0, 0});
    } else {
        f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0});
    }
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<uint8_t> id3Tag(int version, const std::vector<std::vector<uint8_t>>& frames, size_t padding = 0)
{
    std::vector<uint8_t> body;
    for (const auto& f : frames)
        body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    const size_t n = body.size();
    std::vector<uint8_t> t = {'I', 'D', '3', uint8_t(version), 0, 0,
                              uint8_t((n >> 21) & 0x7f), uint8_t((n >> 14) & 0x7f), uint8_t((n >> 7) & 0x7f), uint8_t(n & 0x7f)};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

std::vector<uint8_t> latin1(const std::string& s)
{
    std::vector<uint8_t> b = {0};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

} // namespace

TEST(Id3, FramesOfEveryVersionAndTheOldTag)
{
    // 2.3: Latin-1 title with a non-ASCII letter, UTF-16 artist, a comment.
    std::vector<uint8_t> artist = {1, 0xFF, 0xFE, 'B', 0, 0x16, 0x04, 0, 0}; // "BЖ"
    std::vector<uint8_t> comment = {0, 'e', 'n', 'g', 'd', 'e', 's', 'c', 0, 'h', 'i'};
    std::vector<uint8_t> comment2 = {0, 'e', 'n', 'g', 0, 'a', 'g', 'a', 'i', 'n'};
    std::vector<uint8_t> file = id3Tag(3, {id3Frame(3, "TIT2", latin1("Caf\xe9")), id3Frame(3, "TPE1", artist),
                                           id3Frame(3, "COMM", comment), id3Frame(3, "COMM", comment2)}, 20);
    file.resize(file.size() + 300, 0xAA); // the MP3 frames
    // An old tag at the end: its title loses to the new one, its album and track fill gaps.
    std::vector<uint8_t> v1(128, 0);
    std::memcpy(v1.data(), "TAGOld title", 12);
    std::memcpy(v1.data() + 63, "Album  ", 7);
    std::memcpy(v1.data() + 93, "1999", 4);
    v1[126] = 7;
    v1[127] = 255;
    file.insert(file.end(), v1.begin(), v1.end());
    const Id3Tags t = readId3(file);
    // In the order the id3 object gets them: each frame's own name before
    // its id; the second comment joins the first.
    const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
        {"songname", {"Caf\xc3\xa9"}}, {"TIT2", {"Caf\xc3\xa9"}}, {"artist", {"B\xd0\x96"}}, {"TPE1", {"B\xd0\x96"}},
        {"comment", {"again"}}, {"COMM", {"hi", "again"}}, {"album", {"Album"}}, {"year", {"1999"}}, {"track", {"7"}}};
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    for (const auto& f : t.fields)
        got.emplace_back(f.key, f.values);
    EXPECT_EQ(got, want);

    // 2.2's three-letter ids and 2.4's sync-safe sizes name the same frames.
    EXPECT_EQ(*readId3(id3Tag(2, {id3Frame(2, "TT2", latin1("two"))})).find("songname"), "two");
    EXPECT_EQ(*readId3(id3Tag(4, {id3Frame(4, "TALB", {3, 'u', 't', 'f'})})).find("album"), "utf");
}

TEST(Id3, DamagedTagsGiveWhatIsWhole)
{
    std::vector<uint8_t> file = id3Tag(3, {id3Frame(3, "TIT2", latin1("ok")), id3Frame(3, "TPE1", latin1("cut"))});
    file[10 + 4 + 3] = 0x7f;      // the first frame claims more than the tag holds
    EXPECT_TRUE(readId3(file).empty());
    file.resize(12);              // a header and nothing else
    EXPECT_TRUE(readId3(file).empty());
    EXPECT_TRUE(readId3({}).empty());
}

// The ActionScript Sound object's loads and events in a whole movie, as
// `vellumo-cli run --audio-out` plays it: what the corpus does not pin down
// (a file that is missing, byte counts, what a streaming load plays).

#include "Signals.h"

#include "runtime/avm1/MovieRunner.h"
#include "swf/Movie.h"
#include "swf/avm1/Assembler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace audio;
using namespace audio::test;

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kPerFrame = kRate / 12; // 12 frames a second

// One frame of script.
swf::Movie scriptMovie(const std::string& assembly)
{
    auto code = swf::avm1::assemble(assembly);
    EXPECT_TRUE(code) << code.error().describe();
    swf::Movie m;
    m.header.version = 8;
    m.header.frameSize = {0, 550 * 20, 0, 400 * 20};
    m.header.frameRate = 12 << 8;
    m.header.frameCount = 1;
    swf::DoAction action;
    if (code)
        action.actions.assign(code->begin(), code->end());
    m.tags.push_back(swf::Tag::of(std::move(action)));
    m.tags.push_back(swf::Tag::of(swf::ShowFrame{}));
    m.tags.push_back(swf::Tag::of(swf::End{}));
    return m;
}

// `this.<method>()` traced.
std::string traceCall(const std::string& method)
{
    return "Push 0 \"this\"\nGetVariable\nPush \"" + method + "\"\nCallMethod\nTrace\n";
}

} // namespace

TEST(SoundScript, LoadSoundOfALocalFileStreamsAndReports)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vellumo-sound-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A quarter second of tone behind an ID3 tag that names it.
    const Mp3 mp3 = encodeMp3(sine(kRate / 4, 2, kRate, 441, 12000), 2, kRate);
    std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 13, 'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0, 'h', 'i'};
    file.insert(file.end(), mp3.bytes.begin(), mp3.bytes.end());
    {
        std::ofstream out(dir / "tone.mp3", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const std::string script =
        // s = new Sound(); its handlers trace what they see.
        "Push \"s\" 0 \"Sound\"\nNewObject\nDefineLocal\n"
        "Push \"s\"\nGetVariable\nPush \"onID3\"\n"
        "DefineFunction \"\" {\nPush \"id3\"\nTrace\nPush \"this\"\nGetVariable\nPush \"id3\"\nGetMember\n"
        "Push \"songname\"\nGetMember\nTrace\n}\nSetMember\n"
        "Push \"s\"\nGetVariable\nPush \"onLoad\"\n"
        "DefineFunction \"\" \"ok\" {\nPush \"load\"\nTrace\nPush \"ok\"\nGetVariable\nTrace\n" +
        traceCall("getBytesLoaded") + traceCall("getBytesTotal") +
        "}\nSetMember\n"
        "Push \"s\"\nGetVariable\nPush \"onSoundComplete\"\n"
        "DefineFunction \"\" {\nPush \"complete\"\nTrace\nPush \"this\"\nGetVariable\nPush \"s\"\nGetVariable\n"
        "StrictEquals\nTrace\n}\nSetMember\n"
        // Nothing loaded yet: no byte count.
        "Push 0 \"s\"\nGetVariable\nPush \"getBytesTotal\"\nCallMethod\nTrace\n"
        "Push true \"tone.mp3\" 2 \"s\"\nGetVariable\nPush \"loadSound\"\nCallMethod\nPop\n"
        // m.loadSound of a file that is not there: onLoad(false), nothing plays.
        "Push \"m\" 0 \"Sound\"\nNewObject\nDefineLocal\n"
        "Push \"m\"\nGetVariable\nPush \"onLoad\"\n"
        "DefineFunction \"\" \"ok\" {\nPush \"missing\"\nTrace\nPush \"ok\"\nGetVariable\nTrace\n}\nSetMember\n"
        "Push false \"absent.mp3\" 2 \"m\"\nGetVariable\nPush \"loadSound\"\nCallMethod\nPop\n";
    auto bytes = swf::writeMovie(scriptMovie(script));
    ASSERT_TRUE(bytes);

    const std::string wavPath = (dir / "out.wav").string();
    std::string traced;
    {
        auto sound = rt::MovieSound::toWavFile(wavPath, kRate);
        ASSERT_TRUE(sound);
        rt::avm1::MovieRunner runner([&](const std::string& line) { traced += line + "\n"; });
        runner.player().setSoundHooks(sound->get());
        ASSERT_TRUE(runner.load(std::move(*bytes), (dir / "test.swf").string()));
        runner.run(12); // a second
        runner.player().setSoundHooks(nullptr);
        ASSERT_TRUE((*sound)->finish());
    }
    const std::string size = std::to_string(file.size());
    EXPECT_EQ(traced, "undefined\nid3\nhi\nload\ntrue\n" + size + "\n" + size + "\nmissing\nfalse\ncomplete\ntrue\n");

    // The streaming load plays from the frame it arrived in (the first) for
    // its quarter second, then silence.
    const Wav w = readWav(wavPath);
    ASSERT_EQ(w.samples.size() / 2, 12 * kPerFrame);
    EXPECT_GT(rms(w.samples, 0, kRate / 20, kRate / 5), 12000 / 2.0);
    EXPECT_EQ(peak(w.samples, 0, kRate / 2), 0);
    std::filesystem::remove_all(dir);
}

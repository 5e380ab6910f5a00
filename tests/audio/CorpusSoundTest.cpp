// The sounds of the outside corpus's movies: every DefineSound decodes to
// the length its sample count gives (MP3 seek samples dropped, nothing
// cut), and every stream block decodes; and the movies whose test.toml
// says how loud their frames are play that loud through the WAV sink.

#include "Signals.h"

#include "audio/DecodedSound.h"
#include "audio/StreamDecoder.h"
#include "runtime/avm1/MovieRunner.h"
#include "runtime/sound/MovieSound.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using namespace audio;

TEST(CorpusSound, EverySoundDecodesToItsSampleCount)
{
    const fs::path corpus(VELLUMO_CORPUS_DIR);
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int sounds = 0, blocks = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".swf")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        swf::ParseOptions options;
        options.lenient = true;
        auto movie = swf::parseMovie(bytes, options);
        if (!movie)
            continue;
        SCOPED_TRACE(entry.path().string());
        std::function<void(std::span<const swf::Tag>)> walk = [&](std::span<const swf::Tag> tags) {
            std::unique_ptr<StreamDecoder> stream;
            bool first = true;
            for (const swf::Tag& t : tags) {
                if (auto* d = t.as<swf::DefineSound>()) {
                    auto format = rt::MovieSound::formatOf(d->format, d->rate, d->is16Bit, d->stereo);
                    ASSERT_TRUE(format);
                    auto sound = decodeDefineSound(*format, d->sampleCount, d->data, 44100);
                    ASSERT_TRUE(sound) << sound.error().describe();
                    const double want = double(d->sampleCount) * 44100 / format->decodeRate();
                    EXPECT_NEAR(double((*sound)->frames()), want, 1.0) << "sound " << d->soundId;
                    ++sounds;
                } else if (t.as<swf::SoundStreamHead>() || t.as<swf::SoundStreamHead2>()) {
                    const swf::SoundStreamHeadRecord& rec = t.as<swf::SoundStreamHead>()
                        ? static_cast<const swf::SoundStreamHeadRecord&>(*t.as<swf::SoundStreamHead>())
                        : static_cast<const swf::SoundStreamHeadRecord&>(*t.as<swf::SoundStreamHead2>());
                    auto head = rt::MovieSound::streamHeadOf(rec);
                    if (head && rec.sampleCount > 0) {
                        auto made = StreamDecoder::create(*head, 44100);
                        ASSERT_TRUE(made);
                        stream = std::move(*made);
                    }
                } else if (auto* b = t.as<swf::SoundStreamBlock>()) {
                    if (!stream)
                        continue;
                    std::vector<int16_t> out;
                    EXPECT_TRUE(stream->decodeBlock(b->data, first, first, out));
                    first = false;
                    ++blocks;
                } else if (auto* sprite = t.as<swf::DefineSprite>()) {
                    walk(sprite->tags);
                }
            }
        };
        walk(movie->tags);
    }
    RecordProperty("sounds", sounds);
    RecordProperty("blocks", blocks);
}

namespace {

// An [audio_assertions.NAME] section of a test.toml: the frames (from 1) it
// speaks of and the loudest sample each may have, or must at least reach,
// as a fraction of full scale.
struct AudioAssertion {
    std::string name;
    std::vector<int> frames;
    double maxAmplitude = -1;    // every sample of those frames at most this
    double minMaxAmplitude = -1; // the loudest sample of each frame at least this
};

struct AudioTest {
    long frames = 1;
    std::vector<AudioAssertion> assertions;
};

AudioTest readAudioTest(const std::string& toml)
{
    AudioTest t;
    std::istringstream in(toml);
    std::string line;
    AudioAssertion* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("[audio_assertions.", 0) == 0) {
            t.assertions.push_back({line.substr(18, line.find(']') - 18), {}, -1, -1});
            current = &t.assertions.back();
            continue;
        }
        if (!line.empty() && line[0] == '[') {
            current = nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(' ') + 1);
        const std::string value = line.substr(eq + 1);
        if (!current && (key == "num_frames" || key == "num_ticks"))
            t.frames = std::strtol(value.c_str(), nullptr, 10);
        else if (current && key == "frames") {
            for (size_t i = value.find('['); i != std::string::npos && i + 1 < value.size(); i = value.find(',', i + 1))
                current->frames.push_back(int(std::strtol(value.c_str() + i + 1, nullptr, 10)));
        } else if (current && key == "max_amplitude")
            current->maxAmplitude = std::strtod(value.c_str(), nullptr);
        else if (current && key == "min_max_amplitude")
            current->minMaxAmplitude = std::strtod(value.c_str(), nullptr);
    }
    return t;
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(CorpusSound, MoviesAreAsLoudAsTheirTestsSay)
{
    const fs::path corpus = fs::path(VELLUMO_CORPUS_DIR) / "avm1";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string toml = readAll(entry.path() / "test.toml");
        if (toml.find("[audio_assertions.") == std::string::npos)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const AudioTest test = readAudioTest(toml);
        const std::string wavPath = (fs::temp_directory_path() / ("vellumo-corpus-" + std::to_string(::getpid()) + "-" + entry.path().filename().string() + ".wav")).string();
        auto sound = rt::MovieSound::toWavFile(wavPath, 44100);
        ASSERT_TRUE(sound);
        double fps = 0;
        {
            rt::avm1::MovieRunner runner([](const std::string&) {});
            runner.player().setSoundHooks(sound->get());
            const std::string swf = readAll(entry.path() / "test.swf");
            ASSERT_TRUE(runner.load(std::vector<uint8_t>(swf.begin(), swf.end()), (entry.path() / "test.swf").string()));
            fps = runner.player().frameRate();
            runner.run(test.frames);
            runner.player().setSoundHooks(nullptr);
        }
        ASSERT_TRUE((*sound)->finish());
        const audio::test::Wav w = audio::test::readWav(wavPath);
        fs::remove(wavPath);
        const size_t perFrame = size_t(std::lround(44100 / fps));
        for (const AudioAssertion& a : test.assertions)
            for (int f : a.frames) {
                const size_t from = size_t(f - 1) * perFrame, to = size_t(f) * perFrame;
                const double loudest = std::max(audio::test::peak(w.samples, 0, from, to), audio::test::peak(w.samples, 1, from, to)) / 32768.0;
                if (a.maxAmplitude >= 0) {
                    EXPECT_LE(loudest, a.maxAmplitude) << a.name << ", frame " << f;
                }
                if (a.minMaxAmplitude >= 0) {
                    EXPECT_GE(loudest, a.minMaxAmplitude) << a.name << ", frame " << f;
                }
            }
        ++checked;
    }
    EXPECT_GT(checked, 0);
    RecordProperty("movies", checked);
}

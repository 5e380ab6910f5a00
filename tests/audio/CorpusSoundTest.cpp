// The sounds of the outside corpus's movies: every DefineSound decodes to
// the length its sample count gives (MP3 seek samples dropped, nothing
// cut), and every stream block decodes.

#include "audio/DecodedSound.h"
#include "audio/StreamDecoder.h"
#include "runtime/sound/MovieSound.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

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
        std::function<void(const std::vector<swf::Tag>&)> walk = [&](const std::vector<swf::Tag>& tags) {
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

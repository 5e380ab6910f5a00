// Inputs that once broke the parser (fuzz findings, named for their symptom)
// must now parse or fail cleanly, and what parses leniently must come back
// the same after writing. The checked names pin the fix each file is about.

#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

TEST(Regression, EveryFindingParsesOrFailsCleanly)
{
    const fs::path dir = fs::path(VELLUMO_SOURCE_DIR) / "tests/data/regress";
    // Files whose lenient parse must note a fault, with a word of the expected message.
    const std::map<std::string, std::string> expectedWarnings = {
        {"definefont-empty-offset-table.swf", "offset table"},
    };
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf")
            continue;
        ++files;
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        auto strict = swf::parseMovie(bytes);
        swf::ParseOptions lenient;
        lenient.lenient = true;
        auto movie = swf::parseMovie(bytes, lenient);
        ASSERT_TRUE(movie) << name << ": " << movie.error().describe();
        if (!strict) {
            EXPECT_FALSE(movie->warnings.empty()) << name << ": a strict failure leaves a lenient warning";
        }
        if (auto it = expectedWarnings.find(name); it != expectedWarnings.end()) {
            bool found = false;
            for (const auto& w : movie->warnings)
                found |= w.describe().find(it->second) != std::string::npos;
            EXPECT_TRUE(found) << name << " should warn about " << it->second;
        }
        auto written = swf::writeMovie(*movie);
        ASSERT_TRUE(written) << name;
        auto again = swf::parseMovie(*written, lenient);
        ASSERT_TRUE(again) << name;
        EXPECT_TRUE(again->tags == movie->tags) << name;
    }
    EXPECT_GT(files, 0);
}

TEST(Regression, DeepSpriteNestingIsRefused)
{
    // Sprites inside sprites, 40 deep, built from the inside out.
    std::vector<uint8_t> body = {0x00, 0x00}; // End
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> sprite = {uint8_t(i + 1), 0, 1, 0};
        sprite.insert(sprite.end(), body.begin(), body.end());
        std::vector<uint8_t> tag = {uint8_t((39 << 6 | 0x3F) & 0xFF), uint8_t(39 >> 2)};
        uint32_t n = uint32_t(sprite.size());
        for (int k = 0; k < 4; ++k)
            tag.push_back(uint8_t(n >> (8 * k)));
        tag.insert(tag.end(), sprite.begin(), sprite.end());
        body = tag;
    }
    std::vector<uint8_t> file = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 12, 1, 0};
    file.insert(file.end(), body.begin(), body.end());
    auto strict = swf::parseMovie(file);
    ASSERT_FALSE(strict);
    EXPECT_NE(strict.error().describe().find("nested deeper"), std::string::npos) << strict.error().describe();
    swf::ParseOptions lenient;
    lenient.lenient = true;
    auto movie = swf::parseMovie(file, lenient);
    ASSERT_TRUE(movie); // the movie still loads, the too-deep sprite kept raw
    ASSERT_FALSE(movie->warnings.empty());
    EXPECT_NE(movie->warnings.front().describe().find("nested deeper"), std::string::npos);
}

TEST(Regression, ShapeRecordsHaveAMovieWideBudget)
{
    // Two shapes of 101 records each: each fits a budget of 150, both do not.
    swf::Movie m;
    m.header.version = 8;
    for (uint16_t id = 1; id <= 2; ++id) {
        swf::DefineShape3 s;
        s.shapeId = id;
        swf::StyleChange start;
        start.hasMove = true;
        s.shape.shape.addChange(start);
        for (int i = 0; i < 100; ++i)
            s.shape.shape.addEdge(swf::ShapeEdge::straight(1, i % 2));
        m.tags.push_back(swf::Tag::of(s));
    }
    m.tags.push_back(swf::Tag::of(swf::End{}));
    auto bytes = *swf::writeMovie(m);
    swf::ParseOptions options;
    EXPECT_TRUE(swf::parseMovie(bytes, options));
    options.maxShapeRecords = 150;
    auto strict = swf::parseMovie(bytes, options);
    ASSERT_FALSE(strict);
    EXPECT_NE(strict.error().describe().find("DefineShape3"), std::string::npos) << strict.error().describe();
    EXPECT_NE(strict.error().describe().find("budget"), std::string::npos);
    options.lenient = true;
    auto lenient = swf::parseMovie(bytes, options);
    ASSERT_TRUE(lenient);
    EXPECT_TRUE(lenient->tags[0].as<swf::DefineShape3>());
    EXPECT_TRUE(lenient->tags[1].isUnknown());
}

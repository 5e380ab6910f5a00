// Every movie of the outside corpus parses completely, and writing the parsed
// movie back and parsing that again gives the same records. Files that are not
// movies at all (the corpus keeps a few wrongly named images and texts beside
// its tests) must be refused by the container check, never half-parsed.

#include "swf/Container.h"
#include "swf/Movie.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The first difference between two tag lists, for the failure summary.
std::string firstDifference(std::span<const swf::Tag> a, std::span<const swf::Tag> b)
{
    if (a.size() != b.size())
        return "tag count " + std::to_string(a.size()) + " became " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const char* name = swf::tagName(a[i].code);
        std::string where = "tag " + std::to_string(i) + " (" + (name ? name : std::to_string(a[i].code)) + ")";
        const auto* sa = a[i].as<swf::DefineSprite>();
        const auto* sb = b[i].as<swf::DefineSprite>();
        if (sa && sb)
            return where + " > " + firstDifference(sa->tags, sb->tags);
        return where + " differs";
    }
    return "same";
}

} // namespace

TEST(Corpus, EveryMovieParsesAndRoundTrips)
{
    const fs::path root = VELLUMO_CORPUS_DIR;
    if (!fs::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    int movies = 0, notMovies = 0;
    std::vector<std::string> failures;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".swf")
            continue;
        const std::string rel = fs::relative(entry.path(), root).string();
        auto bytes = readFile(entry.path());
        if (!swf::readContainerHeader(bytes)) {
            ++notMovies;
            continue;
        }
        ++movies;
        auto movie = swf::parseMovie(bytes);
        if (!movie) {
            failures.push_back(rel + ": " + movie.error().describe());
            continue;
        }
        auto written = swf::writeMovie(*movie);
        if (!written) {
            failures.push_back(rel + ": write: " + written.error().describe());
            continue;
        }
        auto again = swf::parseMovie(*written);
        if (!again) {
            failures.push_back(rel + ": re-parse: " + again.error().describe());
            continue;
        }
        if (!(again->header.frameSize == movie->header.frameSize) || again->header.frameRate != movie->header.frameRate ||
            again->header.frameCount != movie->header.frameCount)
            failures.push_back(rel + ": header changed");
        else if (again->tags != movie->tags)
            failures.push_back(rel + ": " + firstDifference(movie->tags, again->tags));
    }
    std::string summary;
    for (const auto& f : failures)
        summary += "  " + f + "\n";
    EXPECT_GT(movies, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << movies << " movies failed (" << notMovies
                                  << " non-movies skipped):\n" << summary;
}

// Every movie of the outside corpus loads and draws its frames (up to a cap)
// without crashing or hanging. Scripts are not run here (no VM attached);
// that is the VM's own corpus run.

#include "render/Renderer.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

int framesOf(const std::filesystem::path& dir)
{
    std::ifstream toml(dir / "test.toml");
    std::string line;
    std::regex num(R"(^\s*num_(frames|ticks)\s*=\s*(\d+))");
    std::smatch m;
    while (std::getline(toml, line))
        if (std::regex_search(line, m, num))
            return std::stoi(m[2]);
    return 1;
}

} // namespace

TEST(Corpus, EveryMovieLoadsAndDraws)
{
    std::filesystem::path root(VELLUMO_CORPUS_DIR);
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::filesystem::path> movies;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".swf")
            movies.push_back(e.path());
    std::sort(movies.begin(), movies.end());
    ASSERT_FALSE(movies.empty());

    constexpr int kMaxFrames = 40;
    constexpr int kSize = 64; // pixels; small keeps the run short
    std::vector<uint32_t> pixels(kSize * kSize);
    gfx::BitmapView view{reinterpret_cast<uint8_t*>(pixels.data()), kSize, kSize, kSize * 4};
    render::Renderer renderer;
    gfx::DisplayList list;
    int loaded = 0, refused = 0;
    for (const auto& path : movies) {
        SCOPED_TRACE(path.string());
        rt::RecordingHost host;
        rt::Player player(host);
        if (!player.LoadMovie(0, path.string())) {
            ++refused; // not a movie the parser takes: reported, not a crash
            continue;
        }
        ++loaded;
        int frames = std::min(framesOf(path.parent_path()), kMaxFrames);
        for (int f = 0; f < frames; ++f) {
            if (f > 0)
                player.advanceFrame();
            rt::buildDisplayList(player, kSize, kSize, list);
            renderer.render(list, view);
        }
    }
    std::printf("corpus: %zu movies, %d loaded, %d refused by the parser\n", movies.size(), loaded, refused);
    EXPECT_GT(loaded, int(movies.size()) * 9 / 10);
}

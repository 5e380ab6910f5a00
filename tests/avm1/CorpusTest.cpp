// The corpus ratchet: every movie listed in known-passing.txt must still print
// exactly its output.txt (numbers within the test's [approximations] epsilon).
// Movies run in-process, several at a time, each bounded by its frame count
// and the machine's script time limit.

#include "render/Renderer.h"
#include "runtime/avm1/MovieRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace rt::avm1;

namespace {

// The corpus outputs were recorded on a machine whose local zone was
// UTC+05:45 (Nepal, no daylight saving); dates in local time print as they
// did there. Set before main, so before any thread runs a movie.
const bool kRecordingZone = [] {
    setenv("TZ", "Asia/Kathmandu", 1);
    tzset();
    return true;
}();

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the ratchet needs of a test.toml: the run length and the tolerance.
// Tables and inline tables spread over several lines are skipped whole.
struct TestConfig {
    long frames = 1;
    long ticks = -1;
    bool approximate = false;
    double epsilon = 0;
    int viewportWidth = 0, viewportHeight = 0; // device pixels; 0: the stage size
    double scaleFactor = 1;                    // device pixels per stage pixel
    bool logRequests = false; // log_fetch: browser requests appear in the output
};

TestConfig readConfig(const std::string& text)
{
    TestConfig c;
    std::istringstream in(text);
    std::string line, section;
    int braces = 0;
    while (std::getline(in, line)) {
        auto hash = line.find('#');
        if (hash != std::string::npos)
            line = line.substr(0, hash);
        for (char ch : line)
            braces += ch == '{' ? 1 : ch == '}' ? -1 : 0;
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos)
            continue;
        line = line.substr(a);
        if (line[0] == '[') {
            section = line.substr(0, line.find(']') + 1);
            if (section == "[approximations]")
                c.approximate = true;
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, line.find_first_of(" \t="));
        std::string value = line.substr(eq + 1);
        if (section.empty() && key == "num_frames")
            c.frames = std::strtol(value.c_str(), nullptr, 10);
        else if (section.empty() && key == "num_ticks")
            c.ticks = std::strtol(value.c_str(), nullptr, 10);
        else if (section.empty() && key == "log_fetch")
            c.logRequests = value.find("true") != std::string::npos;
        else if (section == "[approximations]" && key == "epsilon")
            c.epsilon = std::strtod(value.c_str(), nullptr);
        else if (section == "[player_options]" && key == "viewport_dimensions") {
            // viewport_dimensions = { width = W, height = H, ... } on one line
            auto field = [&](const char* name) {
                size_t at = value.find(name);
                size_t eq2 = at == std::string::npos ? at : value.find('=', at);
                return eq2 == std::string::npos ? 0 : int(std::strtol(value.c_str() + eq2 + 1, nullptr, 10));
            };
            c.viewportWidth = field("width");
            c.viewportHeight = field("height");
            if (size_t at = value.find("scale_factor"); at != std::string::npos)
                if (size_t eq2 = value.find('=', at); eq2 != std::string::npos)
                    c.scaleFactor = std::strtod(value.c_str() + eq2 + 1, nullptr);
        }
    }
    (void)braces;
    return c;
}

std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

bool numbersClose(const std::string& a, const std::string& b, double eps)
{
    char* ea = nullptr;
    char* eb = nullptr;
    double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
    if (ea == a.c_str() || eb == b.c_str() || *ea || *eb)
        return false;
    return std::fabs(x - y) <= std::max(eps, 1e-15) * std::max(1.0, std::fabs(y)) || std::fabs(x - y) <= eps;
}

} // namespace

// Runs one corpus movie as `vellumo-cli run` does; the text it traced.
std::string runCorpusMovie(const std::string& dir, const TestConfig& cfg)
{
    std::string out;
    MovieRunner runner([&](const std::string& l) { out += l + "\n"; });
    render::Renderer pictureRenderer;
    runner.setPictureRenderer([&](const gfx::DisplayList& list, const gfx::BitmapView& target) {
        pictureRenderer.render(list, target);
    });
    if (cfg.viewportWidth > 0 && cfg.viewportHeight > 0)
        runner.setViewport(cfg.viewportWidth, cfg.viewportHeight, cfg.scaleFactor);
    std::string bytes = readText(dir + "/test.swf");
    runner.setLogRequests(cfg.logRequests);
    // A scripted socket server, when the test has one.
    if (std::ifstream socket(dir + "/socket.json"); socket)
        runner.setSocketScript(readText(dir + "/socket.json"));
    if (!runner.load(std::vector<uint8_t>(bytes.begin(), bytes.end()), dir + "/test.swf"))
        return "<load failed>";
    runner.bridge()->vm().setTimeLimit(5);
    std::ifstream input(dir + "/input.json", std::ios::binary);
    if (input) {
        auto script = rt::input::InputScript::parse(readText(dir + "/input.json"));
        if (!script)
            return "<input.json unreadable>";
        runner.setInput(std::move(*script));
    }
    runner.run(cfg.ticks >= 0 ? cfg.ticks : cfg.frames);
    return out;
}

// Whether the movie in `dir` prints what its output.txt holds.
bool corpusMoviePasses(const std::string& dir)
{
    TestConfig cfg = readConfig(readText(dir + "/test.toml"));
    std::string got = runCorpusMovie(dir, cfg);
    std::string want = readText(dir + "/output.txt");
    // A few outputs were captured with Windows line ends.
    for (size_t at; (at = want.find("\r\n")) != std::string::npos;)
        want.erase(at, 1);
    if (got == want)
        return true;
    if (!cfg.approximate)
        return false;
    auto g = lines(got), w = lines(want);
    if (g.size() != w.size())
        return false;
    for (size_t k = 0; k < g.size(); ++k)
        if (g[k] != w[k] && !numbersClose(g[k], w[k], cfg.epsilon))
            return false;
    return true;
}

TEST(Avm1Corpus, KnownPassingMoviesStillPass)
{
    std::string corpus = std::string(VELLUMO_CORPUS_DIR) + "/avm1";
    auto names = lines(readText(std::string(VELLUMO_SOURCE_DIR) + "/tests/avm1/known-passing.txt"));
    std::vector<std::string> failures;
    std::mutex mu;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < names.size();) {
            const std::string& name = names[i];
            if (name.empty() || name[0] == '#')
                continue;
            if (!corpusMoviePasses(corpus + "/" + name)) {
                std::lock_guard<std::mutex> lock(mu);
                failures.push_back(name);
            }
        }
    };
    unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < n; ++i)
        pool.emplace_back(worker);
    for (auto& t : pool)
        t.join();
    std::sort(failures.begin(), failures.end());
    for (auto& f : failures)
        ADD_FAILURE() << "corpus test no longer passes: " << f;
}

// One corpus movie by name (VELLUMO_CORPUS_TEST, e.g. "array_sort" or
// "bitmap_data_thorough/noise"), judged exactly as the ratchet judges it.
// scripts/avm1-ratchet.sh runs it once per movie, each in its own process.
TEST(Avm1Corpus, DISABLED_One)
{
    const char* name = std::getenv("VELLUMO_CORPUS_TEST");
    ASSERT_NE(name, nullptr) << "set VELLUMO_CORPUS_TEST to a corpus folder";
    EXPECT_TRUE(corpusMoviePasses(std::string(VELLUMO_CORPUS_DIR) + "/avm1/" + name)) << name;
}

TEST(Avm1Corpus, ConfigReaderSkipsMultiLineInlineTables)
{
    TestConfig c = readConfig("num_ticks = 3\n[player_options]\noptimizations = {\n  num_frames = 9,\n}\n[approximations]\nepsilon = 0.5 # half\n");
    EXPECT_EQ(c.ticks, 3);
    EXPECT_EQ(c.frames, 1);
    EXPECT_TRUE(c.approximate);
    EXPECT_EQ(c.epsilon, 0.5);
    TestConfig v = readConfig("num_frames = 1\n[player_options]\nviewport_dimensions = { width = 900, height = 700, scale_factor = 1.25 }\n");
    EXPECT_EQ(v.viewportWidth, 900);
    EXPECT_EQ(v.viewportHeight, 700);
    EXPECT_EQ(v.scaleFactor, 1.25);
}

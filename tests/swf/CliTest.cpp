// vellumo-cli info and dump on a built movie: the facts they print, and the
// exit status and message for a file that is not there or not a movie.

#include "swf/MovieBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Run {
    int status;
    std::string out;
};

Run runCli(const std::string& args)
{
    const std::string cmd = std::string(VELLUMO_APP_DIR) + "/vellumo-cli " + args + " 2>&1";
    Run r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(VELLUMO_APP_DIR) / "vellumo-cli"))
            GTEST_SKIP() << "vellumo-cli is not built";
        m_dir = fs::temp_directory_path() / ("vellumo-cli-test-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        swf::MovieBuilder mb(6, 800, 600, 12.5);
        mb.background({0x00, 0x33, 0xCC});
        swf::ShapeBuilder s;
        s.setFill0(s.solidFill({1, 2, 3})).rect(0, 0, 100, 100);
        uint16_t id = mb.addShape(s);
        mb.place(id, 1).doAction({0x96, 0x04, 0x00, 0x00, 'h', 'i', 0x00, 0x26, 0x00}).showFrame().showFrame();
        Tag odd;
        odd.code = 500;
        odd.body = swf::UnknownTag{{1, 2, 3}};
        mb.add(odd);
        auto bytes = mb.bytes(swf::Compression::Zlib);
        std::ofstream(m_dir / "movie.swf", std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
        std::ofstream(m_dir / "text.swf") << "This is not a movie";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
    using Tag = swf::Tag;
};

} // namespace

TEST_F(Cli, InfoPrintsTheHeaderFactsAndTagStatistics)
{
    auto r = runCli("info " + path("movie.swf") + " --json");
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* fact : {"\"version\": 6", "\"compression\": \"zlib\"", "\"width\": 800", "\"height\": 600", "\"frameRate\": 12.5",
                             "\"frameCount\": 3", "\"background\": \"0033CC\"", "\"name\": \"DefineShape3\"", "\"code\": 500, \"name\": \"unknown\", \"parsed\": false"})
        EXPECT_NE(r.out.find(fact), std::string::npos) << fact << "\n" << r.out;
    auto text = runCli("info " + path("movie.swf") + " -o " + path("info.txt"));
    ASSERT_EQ(text.status, 0);
    std::ifstream in(path("info.txt"));
    std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(written.find("Stage:        800 x 600 pixels"), std::string::npos) << written;
    EXPECT_NE(written.find("Unknown tags (kept raw):\n  code 500 x 1"), std::string::npos) << written;
}

TEST_F(Cli, DumpListsTagsAndActions)
{
    auto r = runCli("dump --actions " + path("movie.swf"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("SetBackgroundColor (9) 3 bytes: 0033CC"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PlaceObject2 (26)"), std::string::npos);
    EXPECT_NE(r.out.find("Push \"hi\""), std::string::npos) << r.out;
}

TEST_F(Cli, FailuresSayWhatAndExitNonZero)
{
    struct Case { std::string args; int status; const char* message; };
    const Case cases[] = {
        {"info " + path("missing.swf"), 1, "cannot open the file"},
        {"dump " + path("text.swf"), 1, "not a SWF movie"},
        {"info", 2, "no FILE given"},
        {"dump " + path("movie.swf") + " --bogus", 2, "unknown option --bogus"},
        {"info " + path("movie.swf") + " -o", 2, "-o needs a file name"},
    };
    for (const auto& c : cases) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(runCli("dump --help").status, 0);
}

// The control's members on rt::Player, levels and LoadMovie.

#include "Fixtures.h"
#include "RecordingHooks.h"

#include "runtime/Player.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace fx;

namespace {

// Three show() calls make three frames, and the red square placed before the first stays through
// all of them. At the rate of 20 a frame lasts 50 ms, which the tick() checks rely on.
Maker threeFrames(swf::RGBA bg = {10, 20, 30, 255})
{
    Maker m(100, 50, 20);
    m.background(bg);
    uint16_t r = m.rect(0, 0, 100, 100, {255, 0, 0, 255});
    m.place(r, 1).show().show().show();
    return m;
}

// The process id in the name keeps test programs running at the same time out of each other's
// folder.
const std::filesystem::path kTempDir = std::filesystem::temp_directory_path() / ("vellumo-runtime-tests-" + std::to_string(::getpid()));
// The folder goes when the test program ends.
const struct RemoveAtExit {
    // Runs before kTempDir is destroyed, since it is declared after it. The error_code overload
    // reports failure without throwing; an exception leaving this destructor would end the
    // program.
    ~RemoveAtExit()
    {
        std::error_code ec;
        std::filesystem::remove_all(kTempDir, ec);
    }
} kRemoveTempDir;

// Writes the movie to disk for tests that load by path, and returns the full path.
std::string writeTemp(const std::string& name, const swf::Movie& movie)
{
    const auto& dir = kTempDir;
    std::filesystem::create_directories(dir);
    auto bytes = swf::writeMovie(movie);
    EXPECT_TRUE(bytes.hasValue());
    std::string path = (dir / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return path;
}

} // namespace

TEST(Player, MembersWithoutAMovie)
{
    rt::RecordingHost host;
    rt::Player p(host);
    // -1 means no movie, as opposed to 0, the first frame.
    EXPECT_EQ(p.FrameNum(), -1);
    EXPECT_EQ(p.TotalFrames(), 0);
    EXPECT_EQ(p.ReadyState(), 0);
    EXPECT_TRUE(p.Playing());
    EXPECT_TRUE(p.Loop());
    EXPECT_EQ(p.Quality2(), "Medium");
    EXPECT_EQ(p.ScaleMode(), 2);
    EXPECT_EQ(p.FlashVersion(), 0x80000);
    p.Forward(); // nothing to step: no crash, no movie
    p.tick(1000);
    EXPECT_EQ(p.FrameNum(), -1);
}

TEST(Player, QualityTexts)
{
    rt::RecordingHost host;
    rt::Player p(host);
    struct Row {
        const char* set;
        bool taken;
        const char* readBack;
        int quality;
    };
    // The rows run in order on one player, so a refused text must read back the row before:
    // "bogus" leaves "AutoHigh". The numeric quality has just two values here, 0 for the Low pair
    // and 1 for the rest.
    const Row rows[] = {
        {"High", true, "High", 1},       {"Low", true, "Low", 0},        {"AutoHigh", true, "AutoHigh", 1},
        {"bogus", false, "AutoHigh", 1}, {"AutoLow", true, "AutoLow", 0}, {"Medium", true, "Medium", 1},
        {"", false, "Medium", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.set);
        EXPECT_EQ(p.SetQuality2(r.set), r.taken);
        EXPECT_EQ(p.Quality2(), r.readBack);
        EXPECT_EQ(p.Quality(), r.quality);
    }
    p.SetQuality(0);
    EXPECT_EQ(p.Quality2(), "Low");
    p.SetQuality(1);
    EXPECT_EQ(p.Quality2(), "High");
    // An out-of-range number leaves the quality at High, where the line before put it.
    p.SetQuality(7);
    EXPECT_EQ(p.Quality2(), "High");
}

TEST(Player, ScaleModeAndBackgroundColour)
{
    rt::RecordingHost host;
    rt::Player p(host);
    ASSERT_TRUE(p.loadParsedMovie(0, threeFrames().build(), "/m/a.swf").hasValue());
    // 10, 20, 30 from threeFrames() as two hex digits each: 0A, 14, 1E.
    EXPECT_EQ(p.BGColor(), "0A141E") << "the movie's own colour";
    for (int mode : {0, 1, 2}) {
        p.SetScaleMode(mode);
        EXPECT_EQ(p.ScaleMode(), mode);
    }
    // The loop ended on mode 2, and 5 is no valid mode, so 2 must still stand.
    p.SetScaleMode(5);
    EXPECT_EQ(p.ScaleMode(), 2);

    struct Row {
        const char* text;
        bool taken;
        const char* after;
    };
    // A leading "#" or "0x" is accepted and dropped, and letters read back in upper case. Refused
    // texts leave the last good colour, 123456.
    const Row rows[] = {{"FF8000", true, "FF8000"}, {"#00ff7f", true, "00FF7F"}, {"0x123456", true, "123456"},
                        {"12345", false, "123456"}, {"GG0000", false, "123456"}, {"", false, "123456"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(p.SetBGColor(r.text), r.taken);
        EXPECT_EQ(p.BGColor(), r.after);
    }
}

TEST(Player, PlaybackMembers)
{
    rt::RecordingHost host;
    rt::Player p(host);
    std::vector<int> states;
    // Set before loading, because the state change to 4 is reported during the load.
    p.OnReadyStateChange = [&](int s) { states.push_back(s); };
    ASSERT_TRUE(p.loadParsedMovie(0, threeFrames().build(), "/m/a.swf").hasValue());
    EXPECT_EQ(states, std::vector<int>{4});
    EXPECT_EQ(p.FrameNum(), 0);
    EXPECT_EQ(p.TotalFrames(), 3);
    EXPECT_EQ(p.frameRate(), 20);

    p.tick(49); // less than one 50 ms frame
    EXPECT_EQ(p.FrameNum(), 0);
    // Time carries over between ticks: 49 + 1 reaches the 50 ms of one frame.
    p.tick(1);
    EXPECT_EQ(p.FrameNum(), 1);
    p.Stop();
    EXPECT_FALSE(p.Playing());
    // Enough time for ten frames, but a stopped movie ignores it. Forward and Back still step it.
    p.tick(500);
    EXPECT_EQ(p.FrameNum(), 1);
    p.Forward();
    EXPECT_EQ(p.FrameNum(), 2);
    p.Forward();
    EXPECT_EQ(p.FrameNum(), 2) << "no frame past the last";
    p.Back();
    EXPECT_EQ(p.FrameNum(), 1);
    p.Play();
    p.GotoFrame(0);
    EXPECT_EQ(p.FrameNum(), 0);
    EXPECT_TRUE(p.Playing()) << "GotoFrame keeps playing";
    // A frame past the end is cut to the last one, index 2.
    p.GotoFrame(99);
    EXPECT_EQ(p.FrameNum(), 2);
    p.Rewind();
    EXPECT_EQ(p.FrameNum(), 0);
    EXPECT_FALSE(p.Playing());

    // Without Loop the movie stops on its last frame.
    p.SetLoop(false);
    p.Play();
    // With looping, five steps from frame 0 would run 1, 2, 0, 1, 2 and end on 2 as well, so it is
    // the Playing() check that proves the movie stopped.
    for (int i = 0; i < 5; ++i)
        p.advanceFrame();
    EXPECT_EQ(p.FrameNum(), 2);
    EXPECT_FALSE(p.Playing());
    p.SetLoop(true);
    p.Play();
    // From the last frame, looping wraps to frame 0.
    p.advanceFrame();
    EXPECT_EQ(p.FrameNum(), 0);
}

TEST(Player, SetVariableSetsRootPropertiesAndHandsTheRestToTheVm)
{
    rt::RecordingHost host;
    RecordingHooks hooks;
    rt::Player p(host);
    p.setScriptHooks(&hooks);
    p.SetVariable("early", "1"); // before any movie: kept for the next one
    ASSERT_TRUE(p.loadParsedMovie(0, threeFrames().build(), "/m/a.swf").hasValue());
    p.SetVariable("_alpha", "75");
    p.SetVariable("_x", "12.5");
    p.SetVariable("greeting", "hello");
    EXPECT_FLOAT_EQ(float(p.level(0)->alpha()), 75.f);
    EXPECT_DOUBLE_EQ(p.level(0)->x(), 12.5);
    // _alpha and _x were set on the root directly and never reach the hooks. "early" comes first
    // because it was handed over at the load, before "greeting" was set.
    EXPECT_EQ(hooks.only("var"), (std::vector<std::string>{"var root early=1", "var root greeting=hello"}));

    // Without a VM the latest value of each name waits for one.
    rt::Player q(host);
    ASSERT_TRUE(q.loadParsedMovie(0, threeFrames().build(), "/m/a.swf").hasValue());
    q.SetVariable("a", "1");
    q.SetVariable("a", "2");
    RecordingHooks later;
    // Attaching the hooks delivers what was waiting: "a" arrives once, with its second value.
    q.setScriptHooks(&later);
    EXPECT_EQ(later.only("var"), std::vector<std::string>{"var root a=2"});
}

TEST(Player, FsCommandsReachTheEventAndTheHost)
{
    rt::RecordingHost host;
    rt::Player p(host);
    std::vector<std::string> seen;
    p.FSCommand = [&](const std::string& c, const std::string& a) { seen.push_back(c + "|" + a); };
    // The prefix matches in either case. What follows the colon is the command and the second
    // argument is its parameter; other addresses go to the host as URLs.
    p.scriptGetUrl("FSCommand:quit", "now", "");
    p.scriptGetUrl("fscommand:fullscreen", "true", "");
    p.scriptGetUrl("http://example.org/", "_blank", "GET");
    EXPECT_EQ(seen, (std::vector<std::string>{"quit|now", "fullscreen|true"}));
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(host.commands[1].command, "fullscreen");
    EXPECT_EQ(host.urls, std::vector<std::string>{"http://example.org/"});
}

TEST(Player, LevelsAndLoadMovie)
{
    rt::RecordingHost host;
    RecordingHooks hooks;
    rt::Player p(host);
    p.setScriptHooks(&hooks);
    std::vector<int> states;
    p.OnReadyStateChange = [&](int s) { states.push_back(s); };
    // LoadMovie takes paths, so both movies must exist as files in the same folder for the
    // relative name below to resolve.
    std::string root = writeTemp("root.swf", *threeFrames().build());
    writeTemp("panel.swf", *threeFrames({1, 2, 3, 255}).build());

    ASSERT_TRUE(p.LoadMovie(0, root).hasValue());
    // A relative path resolves against the root movie's folder; the query
    // string reaches the new level's root as variables.
    ASSERT_TRUE(p.LoadMovie(6000, "panel.swf?volume=50&pan=-10&t=a%20b+c").hasValue());
    ASSERT_NE(p.level(6000), nullptr);
    // The query string is kept as written, while the variables arrive decoded: "%20" and "+" both
    // become a space.
    EXPECT_EQ(p.queryString(6000), "volume=50&pan=-10&t=a%20b+c");
    EXPECT_EQ(hooks.only("var _level6000"),
              (std::vector<std::string>{"var _level6000 volume=50", "var _level6000 pan=-10", "var _level6000 t=a b c"}));
    EXPECT_EQ(p.level(6000)->targetPath(), "_level6000");

    // Both levels play.
    p.advanceFrame();
    EXPECT_EQ(p.level(6000)->currentFrame(), 1);

    // Reloading a layer replaces it; a missing file changes nothing.
    rt::MovieClip* before = p.level(6000);
    ASSERT_TRUE(p.LoadMovie(6000, "panel.swf").hasValue());
    EXPECT_NE(p.level(6000), before);
    EXPECT_FALSE(p.LoadMovie(7, "missing.swf").hasValue());
    // Layers 0 and 6000: the failed load left no empty level 7 behind.
    EXPECT_EQ(p.levels().size(), 2u);

    // "| no |" empties layer 0 and with it the movie.
    ASSERT_TRUE(p.LoadMovie(0, "| no |").hasValue());
    EXPECT_EQ(p.FrameNum(), -1);
    EXPECT_TRUE(p.levels().empty());
    // Only layer 0 reports here: 4 when its movie loaded, 0 when it was emptied. The two loads
    // into layer 6000 add nothing.
    EXPECT_EQ(states, (std::vector<int>{4, 0}));

    // Not a movie.
    std::string junk = (kTempDir / "junk.swf").string();
    std::ofstream(junk) << "not a movie";
    EXPECT_FALSE(p.LoadMovie(0, junk).hasValue());
    EXPECT_EQ(p.FrameNum(), -1);
}

TEST(Player, QueryStringSplitting)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rt::parseQueryString(""), Pairs{});
    // The empty part between the two "&" is skipped, and a name without "=" gets an empty value.
    EXPECT_EQ(rt::parseQueryString("a=1&&b"), (Pairs{{"a", "1"}, {"b", ""}}));
    // Escapes decode to bytes, so %D0%AF becomes one two-byte UTF-8 letter. An escape that is not
    // hex, "%zz", stays as written.
    EXPECT_EQ(rt::parseQueryString("about=A%31%20%D0%AF&x=%zz"), (Pairs{{"about", "A1 \xD0\xAF"}, {"x", "%zz"}}));
}

TEST(Player, FileAddressesScriptsSee)
{
    // Local files become file URLs, counted from the URL root when they lie
    // in it; addresses with a scheme pass through.
    struct Case {
        const char* root;
        const char* path;
        const char* url;
    };
    // With root "/m/", "/m/sub/x.swf" loses the root and becomes "/sub/x.swf", while a path
    // outside it is kept whole. A bare name gains a leading slash, and an empty path stays empty.
    const Case cases[] = {
        {"", "/home/a/x.swf", "file:///home/a/x.swf"},
        {"", "x.swf", "file:///x.swf"},
        {"/m/", "/m/sub/x.swf", "file:///sub/x.swf"},
        {"/m/", "/other/x.swf", "file:///other/x.swf"},
        {"/m/", "http://example.com/x.swf", "http://example.com/x.swf"},
        {"", "", ""},
    };
    rt::RecordingHost host;
    rt::Player p(host);
    for (const Case& c : cases) {
        // Set again for each case, since all of them share one player.
        p.setUrlRoot(c.root);
        EXPECT_EQ(p.urlOfPath(c.path), c.url) << c.root << " " << c.path;
    }
}

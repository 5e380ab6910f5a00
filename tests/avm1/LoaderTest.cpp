// Loads that scripts start, on movies built here: urls that try to leave the
// movie's folder fail as missing files, content that unloads its own clip
// while its first frame is still running leaves nothing dangling, an
// unloaded clip reports the movie around it, and
// NetStream plays what it can of broken FLV files. Also a button inside a
// button, which takes the press and goes with the button holding it.

#include "runtime/avm1/MovieRunner.h"
#include "swf/MovieBuilder.h"
#include "swf/avm1/Assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace rt::avm1;

namespace {

std::vector<uint8_t> movieWith(const std::string& frameScript, const std::string& initScript = {})
{
    swf::MovieBuilder mb(8);
    if (!initScript.empty()) {
        swf::SpriteBuilder sprite;
        uint16_t id = mb.addSprite(sprite);
        auto init = swf::avm1::assemble(initScript);
        EXPECT_TRUE(init) << init.error().describe();
        mb.doInitAction(id, init ? *init : std::vector<uint8_t>{});
    }
    auto code = swf::avm1::assemble(frameScript);
    EXPECT_TRUE(code) << code.error().describe();
    mb.doAction(code ? *code : std::vector<uint8_t>{}).showFrame();
    auto bytes = mb.bytes();
    return bytes ? *bytes : std::vector<uint8_t>{};
}

class LoaderTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vellumo-load-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir / "movies"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    std::string run(const std::vector<uint8_t>& movie, long frames)
    {
        std::string out;
        MovieRunner runner([&](const std::string& l) { out += l + "\n"; });
        EXPECT_TRUE(runner.load(movie, (dir / "movies/main.swf").string()));
        runner.run(frames);
        return out;
    }
};

} // namespace

TEST_F(LoaderTest, UrlsOutsideTheMoviesFolderAreNotFound)
{
    write("secret.swf", movieWith("Push \"secret loaded\"\nTrace\n"));
    write("movies/beside.swf", movieWith("Push \"beside loaded\"\nTrace\n"));
    // An error listener that prints the error; then a clip and a loadClip into it for each url.
    std::string script = "Push \"l\" 0 \"MovieClipLoader\"\nNewObject\nDefineLocal\n"
                         "Push \"l\"\nGetVariable\nPush \"onLoadError\"\n"
                         "DefineFunction2 \"\" regs=3 flags=0x2a r:1:\"mc\" r:2:\"code\" {\nPush r:2\nTrace\n}\nSetMember\n";
    const char* urls[] = {"../secret.swf", "/etc/passwd", "file:///etc/passwd", "sub/../../secret.swf", "..\\\\secret.swf"};
    int level = 1;
    for (const char* url : urls) {
        std::string clip = "\"c" + std::to_string(level) + "\"";
        script += "Push " + std::to_string(level++) + " " + clip + " 2 \"this\"\nGetVariable\nPush \"createEmptyMovieClip\"\nCallMethod\nPop\n";
        script += "Push " + clip + " \"" + std::string(url) + "\" 2 \"l\"\nGetVariable\nPush \"loadClip\"\nCallMethod\nPop\n";
    }
    script += "Push 9 \"beside.swf\" 2 \"l\"\nGetVariable\nPush \"loadClip\"\nCallMethod\nPop\n";
    std::string out = run(movieWith(script), 3);
    EXPECT_EQ(out, "URLNotFound\nURLNotFound\nURLNotFound\nURLNotFound\nURLNotFound\nbeside loaded\n");
}

TEST_F(LoaderTest, ImportsReadOnlyFilesInsideTheMoviesFolder)
{
    // Each library's init actions trace its name once imported.
    write("secret.swf", movieWith("", "Push \"secret imported\"\nTrace\n"));
    write("movies/lib.swf", movieWith("", "Push \"lib imported\"\nTrace\n"));
    swf::MovieBuilder mb(8);
    for (const char* url : {"../secret.swf", "/etc/passwd", "file:///etc/passwd", "lib.swf"})
        mb.add(swf::ImportAssets{url, {}});
    mb.showFrame();
    EXPECT_EQ(run(*mb.bytes(), 2), "lib imported\n");
}

TEST_F(LoaderTest, ContentThatUnloadsItsClipFromItsInitActionsEndsCleanly)
{
    // The child's init actions empty the clip it was loaded into while the
    // child's first frame is still being delivered.
    write("movies/child.swf", movieWith("Push \"child frame\"\nTrace\n",
                                        "Push \"child init\"\nTrace\nPush 0 \"_level0\"\nGetVariable\nPush \"holder\"\nGetMember\n"
                                        "Push \"unloadMovie\"\nCallMethod\nPop\n"));
    std::string main = "Push 1 \"holder\" 2 \"this\"\nGetVariable\nPush \"createEmptyMovieClip\"\nCallMethod\nPop\n"
                       "Push \"child.swf\" 1 \"holder\"\nGetVariable\nPush \"loadMovie\"\nCallMethod\nPop\n";
    std::string out = run(movieWith(main), 4);
    EXPECT_EQ(out.substr(0, 11), "child init\n");
}

TEST_F(LoaderTest, AnUnloadedClipReportsTheMovieItSitsIn)
{
    // A version 6 movie loaded into a clip of a version 8 movie, then
    // unloaded: the clip keeps its content to the end of the frame, and
    // then, emptied, shows the outer movie's version and url and no frames.
    swf::MovieBuilder child(6);
    child.showFrame();
    write("movies/child.swf", *child.bytes());
    auto code = [](const std::string& text) {
        auto bytes = swf::avm1::assemble(text);
        EXPECT_TRUE(bytes) << bytes.error().describe();
        return bytes ? *bytes : std::vector<uint8_t>{};
    };
    const std::string version = "Push 0 \"holder\"\nGetVariable\nPush \"getSWFVersion\"\nCallMethod\nTrace\n";
    swf::MovieBuilder mb(8);
    mb.doAction(code("Push 1 \"holder\" 2 \"this\"\nGetVariable\nPush \"createEmptyMovieClip\"\nCallMethod\nPop\n"
                     "Push \"child.swf\" 1 \"holder\"\nGetVariable\nPush \"loadMovie\"\nCallMethod\nPop\n"))
        .showFrame();
    mb.doAction(code(version + "Push 0 \"holder\"\nGetVariable\nPush \"unloadMovie\"\nCallMethod\nPop\n" + version))
        .showFrame();
    mb.doAction(code(version + "Push \"holder\"\nGetVariable\nPush \"_url\"\nGetMember\nPush \"_root\"\nGetVariable\n"
                     "Push \"_url\"\nGetMember\nEquals2\nTrace\n"
                     "Push \"holder\"\nGetVariable\nPush \"_totalframes\"\nGetMember\nTrace\nStop\n"))
        .showFrame();
    EXPECT_EQ(run(*mb.bytes(), 4), "6\n6\n8\ntrue\n0\n");
}

TEST_F(LoaderTest, NetStreamPlaysWhatItCanOfBrokenFlvFiles)
{
    // A header whose first tag claims more bytes than there are (and whose
    // header size points far past the end), text that is no FLV, and a file
    // that is not there.
    std::vector<uint8_t> cut = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0, 18, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    std::vector<uint8_t> farHeader = {'F', 'L', 'V', 1, 5, 0xFF, 0xFF, 0xFF, 0xF0};
    write("movies/cut.flv", cut);
    write("movies/far.flv", farHeader);
    write("movies/text.flv", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        const char* file;
        const char* out;
    } cases[] = {
        {"cut.flv", "NetStream.Play.Start\nNetStream.Buffer.Full\nNetStream.Buffer.Flush\nNetStream.Play.Stop\nNetStream.Buffer.Empty\n"},
        {"far.flv", "NetStream.Play.Start\nNetStream.Buffer.Full\nNetStream.Buffer.Flush\nNetStream.Play.Stop\nNetStream.Buffer.Empty\n"},
        {"text.flv", "NetStream.Play.StreamNotFound\n"},
        {"missing.flv", "NetStream.Play.StreamNotFound\n"},
    };
    for (const Case& c : cases) {
        std::string script = "Push \"ns\" null 1 \"NetStream\"\nNewObject\nDefineLocal\n"
                             "Push \"ns\"\nGetVariable\nPush \"onStatus\"\n"
                             "DefineFunction2 \"\" regs=2 flags=0x2a r:1:\"i\" {\nPush r:1 \"code\"\nGetMember\nTrace\n}\nSetMember\n"
                             "Push \"" + std::string(c.file) + "\" 1 \"ns\"\nGetVariable\nPush \"play\"\nCallMethod\nPop\n";
        EXPECT_EQ(run(movieWith(script), 4), c.out) << c.file;
    }
}

TEST(ButtonChildren, AButtonInsideAButtonTakesThePressAndIsForgottenWithIt)
{
    using namespace swf;
    MovieBuilder mb(8);
    ShapeBuilder box;
    box.setFill1(box.solidFill(RGBA{0, 0, 255, 255})).rect(0, 0, 2000, 2000);
    uint16_t boxId = mb.addShape(box);
    auto press = avm1::assemble("Push \"this\"\nGetVariable\nTrace\n");
    ASSERT_TRUE(press);
    const uint8_t all = ButtonState::Up | ButtonState::Over | ButtonState::Down | ButtonState::HitTest;
    ButtonBuilder inner;
    inner.character(all, boxId, 1).on(ButtonCondition::OverUpToOverDown, *press);
    uint16_t innerId = mb.addButton(inner);
    ButtonBuilder outer;
    outer.character(all, innerId, 1);
    uint16_t outerId = mb.addButton(outer);
    // The outer button stands for a frame; the pointer rests on it as it goes.
    mb.place(outerId, 1).showFrame().remove(1).showFrame().showFrame();
    auto bytes = mb.bytes();
    ASSERT_TRUE(bytes);
    auto script = rt::input::InputScript::parse(
        R"([{"type":"MouseMove","pos":[50,50]},{"type":"MouseDown","pos":[50,50],"btn":"Left"},{"type":"Wait"},)"
        R"({"type":"MouseUp","pos":[50,50],"btn":"Left"},{"type":"Wait"},{"type":"MouseMove","pos":[60,60]},{"type":"Wait"}])");
    ASSERT_TRUE(script);
    std::string out;
    MovieRunner runner([&](const std::string& l) { out += l + "\n"; });
    ASSERT_TRUE(runner.load(*bytes, "buttons.swf"));
    runner.setInput(std::move(*script));
    runner.run(4);
    // The inner button's action runs on the button holding it.
    EXPECT_EQ(out, "_level0.instance1\n");
}

// vellumo-cli render and bench on built movies and on broken files.

#include "swf/avm1/Assembler.h"
#include "Fixtures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace fx;

namespace {

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / ("vellumo-cli-render-tests-" + std::to_string(::getpid()));
// The folder goes when the test program ends.
const struct RemoveAtExit {
    ~RemoveAtExit()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDir, ec);
    }
} kRemoveDir;

struct CliRun {
    int exitCode = -1; // -1: killed by a signal
    std::string out;
};

CliRun cli(const std::string& args)
{
    std::string cmd = std::string(VELLUMO_APP_DIR) + "/vellumo-cli " + args + " 2>&1";
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string writeMovie(const std::string& name, const swf::Movie& movie, size_t cutTo = 0)
{
    std::filesystem::create_directories(kDir);
    auto bytes = swf::writeMovie(movie);
    EXPECT_TRUE(bytes.hasValue());
    if (cutTo)
        bytes->resize(std::min(cutTo, bytes->size()));
    std::string path = (kDir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return path;
}

Maker twoFrames()
{
    Maker m(40, 30);
    m.background({0, 0, 255, 255});
    uint16_t r = m.rect(0, 0, 400, 600, {255, 0, 0, 255});
    m.place(r, 1).show();
    m.move(1, at(400, 0)).show();
    return m;
}

} // namespace

TEST(Cli, RenderWritesTheFrameAskedFor)
{
    std::string movie = writeMovie("two.swf", *twoFrames().build());
    std::string png = (kDir / "two.png").string();
    struct Row {
        std::string args;
        int width, height;
        QRgb left, right; // pixels (5, 15) and (25, 15)
    };
    const Row rows[] = {
        {"", 40, 30, qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"--frame 2", 40, 30, qRgb(0, 0, 255), qRgb(255, 0, 0)},
        {"--size 80x30 --scale-mode 0 --quality Low", 80, 30, qRgb(0, 0, 255), qRgb(255, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        std::filesystem::remove(png);
        CliRun run = cli("render " + movie + " " + r.args + " -o " + png);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), r.width);
        EXPECT_EQ(img.height(), r.height);
        EXPECT_EQ(img.pixel(5, 15) | 0xff000000, r.left);
        EXPECT_EQ(img.pixel(25, 15) | 0xff000000, r.right);
    }
}

TEST(Cli, BrokenInputIsReportedNotCrashedOn)
{
    std::string cut = writeMovie("cut.swf", *twoFrames().build(), 60);
    std::string png = (kDir / "cut.png").string();
    CliRun run = cli("render " + cut + " --frame 3 -o " + png);
    EXPECT_GE(run.exitCode, 0) << "no crash";
    if (run.exitCode == 0)
        EXPECT_TRUE(std::filesystem::exists(png)) << "draws what there is";
    else
        EXPECT_NE(run.out.find("cut.swf"), std::string::npos) << run.out;

    CliRun missing = cli("render " + (kDir / "nothing.swf").string() + " -o " + png);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("not found"), std::string::npos) << missing.out;
    EXPECT_EQ(cli("render " + cut + " --size 0x5 -o " + png).exitCode, 2);
    EXPECT_EQ(cli("render " + cut).exitCode, 2) << "no -o";
}

TEST(Cli, BenchPrintsItsFigures)
{
    std::string movie = writeMovie("bench.swf", *twoFrames().build());
    CliRun run = cli("bench " + movie + " --frames 5 --quality High");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    int frames = 0;
    double cpu = -1, wall = -1, fps = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "frames %d cpu_s %lf wall_s %lf fps %lf", &frames, &cpu, &wall, &fps), 4) << run.out;
    EXPECT_EQ(frames, 5);
    EXPECT_GE(cpu, 0);
    EXPECT_GT(fps, 0);
}

TEST(Cli, RenderRunsTheMovieScripts)
{
    // _root.beginFill(0x00FF00); moveTo(0,0); lineTo(40,0); lineTo(40,30); lineTo(0,30); endFill()
    Maker m(40, 30);
    m.background({0, 0, 255, 255});
    auto code = swf::avm1::assemble(
        "Push 65280 1 \"_root\"\nGetVariable\nPush \"beginFill\"\nCallMethod\nPop\n"
        "Push 0 0 2 \"_root\"\nGetVariable\nPush \"moveTo\"\nCallMethod\nPop\n"
        "Push 0 40 2 \"_root\"\nGetVariable\nPush \"lineTo\"\nCallMethod\nPop\n"
        "Push 30 40 2 \"_root\"\nGetVariable\nPush \"lineTo\"\nCallMethod\nPop\n"
        "Push 30 0 2 \"_root\"\nGetVariable\nPush \"lineTo\"\nCallMethod\nPop\n"
        "Push 0 \"_root\"\nGetVariable\nPush \"endFill\"\nCallMethod\nPop\n");
    ASSERT_TRUE(code) << code.error().describe();
    swf::DoAction a;
    a.actions.assign(code->begin(), code->end());
    m.add(swf::Tag::of(a));
    m.show();
    std::string movie = writeMovie("drawn.swf", *m.build());
    std::string png = (kDir / "drawn.png").string();
    CliRun run = cli("render " + movie + " -o " + png);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(20, 15) | 0xff000000, qRgb(0, 255, 0)) << "what the script drew";
}

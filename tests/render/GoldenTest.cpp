// Golden images: every scene rendered by the fast path must match its
// reference PNG under tests/render/golden/ (each one looked at and judged
// right when it was made), and must match the slow reference path rendered
// from the same list. Set VELLUMO_REBASELINE=1 (or run rebaseline.sh) to
// rewrite the PNGs from the current renderer, then look at them again.

#include "ImageCompare.h"
#include "Scenes.h"

#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace render::test {
namespace {

namespace fs = std::filesystem;

fs::path goldenDir() { return fs::path(VELLUMO_SOURCE_DIR) / "tests/render/golden"; }

fs::path outDir()
{
    const char* env = std::getenv("VELLUMO_RENDER_OUT");
    fs::path p = env && *env ? fs::path(env) : fs::temp_directory_path() / "vellumo-render-out";
    fs::create_directories(p);
    return p;
}

gfx::Bitmap renderScene(const Scene& s, Renderer::Mode mode)
{
    gfx::Bitmap out(s.width, s.height);
    Renderer r(mode);
    r.render(s.build(), out.view());
    return out;
}

class GoldenScene : public ::testing::TestWithParam<Scene> {};

TEST_P(GoldenScene, MatchesGoldenImage)
{
    const Scene& s = GetParam();
    const gfx::Bitmap actual = renderScene(s, Renderer::Mode::Fast);
    const fs::path golden = goldenDir() / (s.name + ".png");
    const char* rebase = std::getenv("VELLUMO_REBASELINE");
    if (rebase && *rebase && std::string(rebase) != "0") {
        ASSERT_TRUE(writePng(actual, golden.string()));
        GTEST_SKIP() << "rebaselined " << golden;
    }
    gfx::Bitmap expected;
    ASSERT_TRUE(readPng(golden.string(), expected)) << "missing golden image " << golden;
    // PNG round trips of premultiplied pixels may move a channel by one or
    // two where alpha is low.
    const Difference d = compare(actual, expected, 3);
    if (d.pixelsOver > 0)
        writePng(actual, (outDir() / (s.name + ".actual.png")).string());
    EXPECT_EQ(d.pixelsOver, 0) << s.name << ": max channel difference " << d.maxChannel << ", first at ("
                               << d.firstX << ", " << d.firstY << "); actual written to " << outDir();
}

TEST_P(GoldenScene, FastPathMatchesReferencePath)
{
    const Scene& s = GetParam();
    const gfx::Bitmap fast = renderScene(s, Renderer::Mode::Fast);
    const gfx::Bitmap ref = renderScene(s, Renderer::Mode::Reference);
    // 16 x 16 supersampling places an edge within 1/32 of a pixel. Where two
    // edges cross inside one pixel the area rasterizer sums their windings
    // (a pixel a quarter at winding 2, a quarter at 0 comes out full, not at
    // three quarters), so a handful of such pixels may be off by up to 1/4.
    const Difference d = compare(fast, ref, 6);
    if (d.pixelsOver > 0) {
        writePng(fast, (outDir() / (s.name + ".fast.png")).string());
        writePng(ref, (outDir() / (s.name + ".reference.png")).string());
    }
    EXPECT_LE(d.pixelsOver, s.width * s.height / 200) << s.name << ": first at (" << d.firstX << ", " << d.firstY << ")";
    EXPECT_LE(d.maxChannel, 64) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Render, GoldenScene, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& i) { return i.param.name; });

} // namespace
} // namespace render::test

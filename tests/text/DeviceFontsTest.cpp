// Device fonts through fontconfig and FreeType.

#include "runtime/text/DeviceFonts.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceFonts, GenericNamesMapToInstalledFaces)
{
    rt::text::DeviceFonts fonts;
    struct Row {
        const char* flash;
        const char* fileHint;
    };
    const Row rows[] = {{"_sans", "LiberationSans"}, {"_serif", "LiberationSerif"}, {"_typewriter", "LiberationMono"},
                        {"Arial", "LiberationSans"}, {"Times New Roman", "LiberationSerif"}};
    for (const Row& r : rows) {
        const int id = fonts.face(r.flash, false, false);
        ASSERT_NE(id, 0) << r.flash;
        EXPECT_NE(fonts.faceFile(id).find(r.fileHint), std::string::npos) << r.flash << " -> " << fonts.faceFile(id);
    }
    EXPECT_NE(fonts.face("_sans", true, false), fonts.face("_sans", false, false));
    EXPECT_NE(fonts.face("No Such Family 123", false, false), 0); // falls back, never fails
}

TEST(DeviceFonts, CyrillicAndLatinGlyphsHaveOutlines)
{
    rt::text::DeviceFonts fonts;
    const int id = fonts.face("_sans", false, false);
    for (char32_t c : std::u32string(U"AgЯжё")) {
        const auto& g = fonts.glyph(id, c);
        EXPECT_FALSE(g.empty()) << uint32_t(c);
        EXPECT_GT(g.advance, 0.2f);
        EXPECT_LT(g.advance, 1.2f);
        // Outlines sit around the baseline: y grows downward, caps reach up to about -0.7 em.
        float minY = 0, maxY = 0;
        for (const auto& s : g.segments) {
            minY = std::min(minY, s.to.y);
            maxY = std::max(maxY, s.to.y);
        }
        EXPECT_LT(minY, -0.4f);
        EXPECT_LT(maxY, 0.3f);
    }
    EXPECT_TRUE(fonts.glyph(id, U' ').empty());
    EXPECT_GT(fonts.glyph(id, U' ').advance, 0.1f);
    const auto m = fonts.metrics(id);
    EXPECT_GT(m.ascent, 0.7f);
    EXPECT_GT(m.descent, 0.1f);
}

} // namespace

// Layout of styled text in a field box.
#include "runtime/text/HtmlText.h"
#include "runtime/text/TextLayout.h"

namespace {

rt::text::StyledText styled(const char* html, double size = 20)
{
    rt::text::TextFormat f = rt::text::TextFormat::fieldDefaults();
    f.font = "_sans";
    f.size = size;
    return rt::text::parseHtml(html, f);
}

TEST(TextLayout, WrapsAtSpacesAndKeepsParagraphs)
{
    rt::text::DeviceFonts fonts;
    rt::text::DeviceGlyphSource src(fonts);
    rt::text::LayoutBox box;
    box.width = 120;
    box.height = 200;
    box.wordWrap = true;
    box.multiline = true;
    const auto t = styled("one two three four<br>five");
    const auto r = rt::text::layoutText(t, box, src);
    ASSERT_GE(r.lines.size(), 3u);
    for (const auto& l : r.lines) {
        EXPECT_LE(l.x + l.width, 120 - rt::text::kGutter + 0.5f);
        EXPECT_GE(l.x, rt::text::kGutter);
    }
    // No word is split: every line starts at a word's beginning.
    for (size_t i = 1; i < r.lines.size(); ++i)
        EXPECT_TRUE(r.lines[i].begin == 0 || t.text[r.lines[i].begin - 1] == U' ' || t.text[r.lines[i].begin - 1] == U'\r');
    EXPECT_EQ(t.text.substr(r.lines.back().begin, r.lines.back().end - r.lines.back().begin), U"five");
    // Lines go down by their height, and glyphs sit on the baselines.
    for (size_t i = 1; i < r.lines.size(); ++i)
        EXPECT_GT(r.lines[i].top, r.lines[i - 1].top + 15);
    EXPECT_GT(r.textHeight, 3 * 20);

    box.wordWrap = false;
    const auto single = rt::text::layoutText(t, box, src);
    EXPECT_EQ(single.lines.size(), 2u); // only the paragraph end breaks
    EXPECT_GT(single.textWidth, 120);
}

TEST(TextLayout, AlignmentAndMargins)
{
    rt::text::DeviceFonts fonts;
    rt::text::DeviceGlyphSource src(fonts);
    rt::text::LayoutBox box;
    box.width = 300;
    const float leftX = rt::text::layoutText(styled("<p align='left'>Word</p>"), box, src).lines[0].x;
    const auto right = rt::text::layoutText(styled("<p align='right'>Word</p>"), box, src).lines[0];
    const auto center = rt::text::layoutText(styled("<p align='center'>Word</p>"), box, src).lines[0];
    const auto margin = rt::text::layoutText(styled("<textformat leftmargin='10' indent='5'>Word</textformat>"), box, src).lines[0];
    EXPECT_FLOAT_EQ(leftX, rt::text::kGutter);
    EXPECT_NEAR(right.x + right.width, 300 - rt::text::kGutter, 0.5);
    EXPECT_NEAR(center.x + center.width / 2, 150, 0.5);
    EXPECT_FLOAT_EQ(margin.x, rt::text::kGutter + 15);
}

TEST(TextLayout, PasswordAndCyrillicGlyphs)
{
    rt::text::DeviceFonts fonts;
    rt::text::DeviceGlyphSource src(fonts);
    rt::text::LayoutBox box;
    box.width = 400;
    const auto cyr = rt::text::layoutText(styled("Привет"), box, src);
    EXPECT_EQ(cyr.glyphs.size(), 6u);
    box.password = true;
    const auto pw = rt::text::layoutText(styled("abc"), box, src);
    ASSERT_EQ(pw.glyphs.size(), 3u);
    EXPECT_EQ(pw.glyphs[0].outline, pw.glyphs[2].outline); // all stars
}

TEST(TextLayout, ScrollValues)
{
    rt::text::DeviceFonts fonts;
    rt::text::DeviceGlyphSource src(fonts);
    rt::text::LayoutBox box;
    box.width = 200;
    box.height = 50; // about two lines of 20 pixels
    box.multiline = true;
    const auto r = rt::text::layoutText(styled("1<br>2<br>3<br>4<br>5"), box, src);
    ASSERT_EQ(r.lines.size(), 5u);
    EXPECT_EQ(r.maxScroll(box.height), 4);
    EXPECT_EQ(r.bottomScroll(1, box.height), 2);
    EXPECT_EQ(r.bottomScroll(4, box.height), 5);
    EXPECT_EQ(rt::text::layoutText(styled("1"), box, src).maxScroll(box.height), 1);
}

} // namespace

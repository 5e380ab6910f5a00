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

// Embedded fonts: outlines, advances, codes and kerning from font records.

#include "runtime/text/EmbeddedFont.h"

#include <gtest/gtest.h>

namespace {

swf::Shape square(int32_t size)
{
    swf::Shape s;
    swf::StyleChange move;
    move.hasMove = true;
    move.moveX = 0;
    move.moveY = -size;
    move.hasFill1 = true;
    move.fill1 = 1;
    s.changes = {move};
    s.edges = {swf::ShapeEdge::straight(size, 0), swf::ShapeEdge::curve(0, size / 2, 0, size / 2),
               swf::ShapeEdge::straight(-size, 0), swf::ShapeEdge::straight(0, -size)};
    return s;
}

TEST(EmbeddedFont, UnitsDependOnTheFontTag)
{
    for (bool finer : {false, true}) {
        const float units = finer ? 20480.f : 1024.f;
        swf::FontDefinition def;
        def.name = "Pixel";
        def.bold = true;
        def.glyphs = {square(int32_t(units / 2)), square(int32_t(units / 4))};
        def.codes = {'A', 0x042F};
        swf::FontLayout layout;
        layout.ascent = uint16_t(units * 0.8f);
        layout.descent = uint16_t(units * 0.2f);
        layout.advances = {int16_t(units * 0.6f), int16_t(units * 0.3f)};
        layout.kerning = {{'A', 0x042F, int16_t(-units / 10)}};
        def.layout = layout;
        const auto f = rt::text::EmbeddedFont::fromDefinition(def, finer);
        EXPECT_EQ(f.name(), "Pixel");
        EXPECT_TRUE(f.bold());
        const auto* a = f.glyphFor('A');
        ASSERT_NE(a, nullptr);
        EXPECT_NEAR(a->advance, 0.6f, 1e-3);
        EXPECT_NEAR(a->segments[0].to.y, -0.5f, 1e-3); // a half-em square standing on the baseline
        EXPECT_NEAR(a->segments[2].control.y, -0.25f, 1e-3);
        EXPECT_EQ(a->segments[2].kind, rt::text::OutlineSegment::Kind::QuadTo);
        EXPECT_EQ(f.glyphFor(U'Я'), f.glyphAt(1));
        EXPECT_EQ(f.glyphFor('B'), nullptr);
        EXPECT_NEAR(f.kerning('A', U'Я'), -0.1f, 1e-3);
        EXPECT_NEAR(f.metrics().ascent, 0.8f, 1e-3);
    }
}

TEST(EmbeddedFont, GlyphSourceFindsFontsByFormat)
{
    swf::DefineFont font;
    font.glyphs = {square(512)};
    swf::FontInfo info;
    info.name = "Old";
    info.codes = {'x'};
    const auto f = rt::text::EmbeddedFont::fromDefineFont(font, &info);
    rt::text::EmbeddedGlyphSource src([&](const rt::text::TextFormat& tf) { return tf.font == "Old" ? &f : nullptr; });
    rt::text::TextFormat tf;
    tf.font = "Old";
    ASSERT_NE(src.glyph(tf, 'x'), nullptr);
    EXPECT_NEAR(src.glyph(tf, 'x')->advance, 0.5f, 1e-3); // no advance table: the glyph's width
    tf.font = "Other";
    EXPECT_EQ(src.glyph(tf, 'x'), nullptr);
}

} // namespace

#include "runtime/text/TextShape.h"

namespace {

TEST(StaticText, RecordsPlaceGlyphsByHeightOffsetAndAdvance)
{
    swf::FontDefinition def;
    def.glyphs = {square(1024)}; // a one-em square from the baseline up
    def.codes = {'A'};
    const auto font = rt::text::EmbeddedFont::fromDefinition(def, false);
    swf::TextDefinition text;
    swf::TextRecord r;
    r.fontId = 7;
    r.textHeight = 400; // 20 pixels
    r.color = swf::RGBA{255, 0, 0, 128};
    r.xOffset = 100;
    r.yOffset = 600;
    r.glyphs = {{0, 500}, {0, 500}, {5, 500}}; // the third index is not in the font
    text.records = {r};
    const auto shape = rt::text::staticTextShape(text, [&](uint16_t id) { return id == 7 ? &font : nullptr; });
    ASSERT_EQ(shape->elements().size(), 1u);
    const auto b = shape->bounds();
    EXPECT_NEAR(b.x0, 100, 1e-6);
    EXPECT_NEAR(b.x1, 100 + 500 + 400, 1e-6); // the second glyph starts one advance later
    EXPECT_NEAR(b.y0, 600 - 400, 1e-6);
    EXPECT_NEAR(b.y1, 600, 1e-6);
    EXPECT_EQ(shape->elements()[0].fill.style.color.a, 128);
    EXPECT_EQ(shape->elements()[0].fill.rule, gfx::FillRule::EvenOdd);

    const auto none = rt::text::staticTextShape(text, [](uint16_t) { return nullptr; });
    EXPECT_TRUE(none->isEmpty());
}

} // namespace

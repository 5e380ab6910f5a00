// Text fields: text and html, formats, auto size, editing, scrolling, drawing.

#include "runtime/text/TextField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using rt::text::TextField;

using Fonts = rt::text::DeviceFontProvider;

swf::DefineEditText definition()
{
    swf::DefineEditText d;
    d.characterId = 1;
    d.bounds = {0, 2000, 0, 400}; // 100 x 20 pixels
    d.fontClass = "_sans";
    d.fontHeight = 240;           // 12 pixels
    d.textColor = swf::RGBA{0x11, 0x22, 0x33, 0xFF};
    d.variableName = "_root.v";
    d.initialText = "hello";
    return d;
}

TEST(TextField, DefinitionGivesFormatsFlagsAndText)
{
    Fonts fonts;
    auto d = definition();
    d.readOnly = true;
    d.border = true;
    d.layout = swf::EditTextLayout{2, 40, 60, 20, 10};
    TextField f(d, fonts);
    EXPECT_EQ(f.text(), "hello");
    EXPECT_FALSE(f.input);
    EXPECT_TRUE(f.border);
    EXPECT_EQ(f.variable, "_root.v");
    const auto tf = f.getTextFormat();
    EXPECT_EQ(tf.font, "_sans");
    EXPECT_EQ(tf.size, 12);
    EXPECT_EQ(tf.color, 0x112233u);
    EXPECT_EQ(tf.align, rt::text::Align::Center);
    EXPECT_EQ(tf.leftMargin, 2);
    EXPECT_EQ(tf.rightMargin, 3);
    EXPECT_EQ(tf.indent, 1);
    EXPECT_EQ(tf.leading, 0.5);
    EXPECT_EQ(f.htmlText(), "hello"); // not an html field

    d.html = true;
    d.initialText = "<b>big</b> day";
    TextField h(d, fonts);
    EXPECT_EQ(h.text(), "big day");
    EXPECT_EQ(h.htmlText(), "<TEXTFORMAT LEFTMARGIN=\"2\" RIGHTMARGIN=\"3\" INDENT=\"1\" LEADING=\"0.5\"><P ALIGN=\"CENTER\">"
                            "<FONT FACE=\"_sans\" SIZE=\"12\" COLOR=\"#112233\" LETTERSPACING=\"0\" KERNING=\"0\">"
                            "<B>big</B> day</FONT></P></TEXTFORMAT>");
}

TEST(TextField, LineEndsAndFormatRanges)
{
    Fonts fonts;
    TextField f(definition(), fonts);
    f.setText("a\r\nb\nc\rd");
    EXPECT_EQ(f.text(), "a\r\rb\rc\rd"); // CR and LF end a paragraph each
    f.setText("a\rb\nc\rd");
    rt::text::TextFormat bold;
    bold.bold = true;
    f.setTextFormat(bold, 2, 5);
    EXPECT_EQ(f.getTextFormat(2, 5).bold, true);
    EXPECT_FALSE(f.getTextFormat(0, 5).bold.has_value()); // mixed
    EXPECT_EQ(f.getTextFormat(0).bold, false);
    f.replaceText(0, 1, "AA");
    EXPECT_EQ(f.text(), "AA\rb\rc\rd");
    f.setSelection(0, 2);
    f.replaceSel("z");
    EXPECT_EQ(f.text(), "z\rb\rc\rd");
    EXPECT_EQ(f.caret(), 1u);
}

TEST(TextField, AutoSizeKeepsTheNamedEdge)
{
    Fonts fonts;
    struct Row {
        rt::text::AutoSize mode;
        bool leftFixed, rightFixed, centreFixed;
    };
    const Row rows[] = {{rt::text::AutoSize::Left, true, false, false},
                        {rt::text::AutoSize::Right, false, true, false},
                        {rt::text::AutoSize::Center, false, false, true}};
    for (const Row& r : rows) {
        TextField f(definition(), fonts);
        const auto before = f.bounds();
        f.setText("a much longer line of text than fits");
        f.setAutoSize(r.mode);
        const auto after = f.bounds();
        EXPECT_GT(after.width(), before.width());
        EXPECT_EQ(after.x0 == before.x0, r.leftFixed);
        EXPECT_EQ(after.x1 == before.x1, r.rightFixed);
        EXPECT_EQ(std::abs((after.x0 + after.x1) / 2 - (before.x0 + before.x1) / 2) < 1e-6, r.centreFixed);
        // The box fits the text to the twip, with a 2-pixel gutter either side.
        EXPECT_NEAR(after.width(), std::round(f.textWidth() * 20) + 80, 1e-6);
    }
}

// What textWidth and textHeight count: trailing spaces (not on lines aligned
// right or centred from SWF 8 on), whole twips, and the leading of a single
// line but not the last of several.
TEST(TextField, TextMetricsCountSpacesLeadingAndTwips)
{
    Fonts fonts;
    struct Row {
        rt::text::Align align;
        int version;
        bool countsTrailing;
    };
    const Row rows[] = {{rt::text::Align::Left, 8, true},   {rt::text::Align::Right, 7, true},
                        {rt::text::Align::Right, 8, false}, {rt::text::Align::Center, 8, false},
                        {rt::text::Align::Justify, 8, true}};
    for (const Row& r : rows) {
        TextField f(definition(), fonts, r.version);
        rt::text::TextFormat tf;
        tf.align = r.align;
        f.setNewTextFormat(tf);
        f.setText("ab");
        const float bare = f.textWidth();
        f.setText("ab  ");
        EXPECT_EQ(f.textWidth() > bare, r.countsTrailing) << int(r.align) << " v" << r.version;
        EXPECT_FLOAT_EQ(f.textWidth() * 20, std::round(f.textWidth() * 20));
    }
    TextField f(definition(), fonts);
    rt::text::TextFormat tf;
    tf.leading = 5;
    f.setNewTextFormat(tf);
    f.multiline = true;
    f.setText("a");
    const float one = f.textHeight();
    f.setText("a\ra");
    EXPECT_FLOAT_EQ(f.textHeight(), 2 * one - 5);
    f.setText("");
    EXPECT_EQ(f.textHeight(), 0);
}

TEST(TextField, TypingHonoursRestrictMaxCharsAndKeys)
{
    Fonts fonts;
    TextField f(definition(), fonts);
    f.setText("");
    f.restrict = "a-z^q";
    f.maxChars = 4;
    for (char32_t c : std::u32string(U"aQqb1cde"))
        f.typeChar(c);
    EXPECT_EQ(f.text(), "abcd"); // Q (upper), q (excluded), 1 refused; e over the limit
    f.pressKey(rt::text::EditKey::Left);
    f.pressKey(rt::text::EditKey::Backspace);
    EXPECT_EQ(f.text(), "abd");
    f.pressKey(rt::text::EditKey::Home);
    f.pressKey(rt::text::EditKey::Delete);
    EXPECT_EQ(f.text(), "bd");
    f.pressKey(rt::text::EditKey::End, true);
    EXPECT_EQ(f.selectedText(), "bd");
    f.typeChar('z');
    EXPECT_EQ(f.text(), "z");
    EXPECT_FALSE(f.typeChar('\r')); // single line

    f.restrict = "^0-9";
    f.maxChars = 0;
    EXPECT_TRUE(f.accepts('x'));
    EXPECT_FALSE(f.accepts('5'));
    f.restrict = "\\-0-9";
    EXPECT_TRUE(f.accepts('-'));
    EXPECT_FALSE(f.accepts('x'));

    f.input = false; // dynamic fields do not take typing
    EXPECT_FALSE(f.typeChar('a'));
}

TEST(TextField, RestrictRangesEscapesAndCaseFallback)
{
    // What typing "abcABC012^\\-* &" and a few letters beyond ASCII leaves.
    struct Case {
        const char* restrict;
        const char* expected;
    } cases[] = {
        {"", "abcABC012^\\-* &\u0105\u0394"},
        {"aB*", "aBaB*"},           // the other case of a kept-out letter goes in
        {"a-bA", "abAb"},
        {"-b", "abCABC012^\\-* &"}, // from the lowest character
        {"b-a", "bb"},              // backward: the first character only
        {"a-", "aa"},               // a trailing dash is ignored
        {"--", ""},
        {"a-b-A", "abAb012-* &"},   // a dash after a range starts from the lowest
        {"\\\\-\\^", "^\\"},
        {"\\^-\\\\", "^"},
        {"^^", "abcABC012^\\-* &\u0105\u0394"},
        {"^\\^", "abcABC012\\-* &\u0105\u0394"},
        {"a^b^c^A^B", "aBcaBc"},    // the last entry holding a character decides
        {"^a\u0105", "AbcABC012^\\-* &\u0394"}, // no case fallback beyond ASCII
        {"a\\-z", "aa-"},
        {"a\\", "aa"},
        {" -~", "abcABC012^\\-* &"},
    };
    Fonts fonts;
    for (const Case& c : cases) {
        TextField f(definition(), fonts);
        f.setText("");
        f.restrict = c.restrict;
        for (char32_t ch : std::u32string(U"abcABC012^\\-* &\u0105\u0394"))
            f.typeChar(ch);
        EXPECT_EQ(f.text(), c.expected) << c.restrict;
    }
}

TEST(TextField, ScrollFollowsTheCaretAndClampsToTheText)
{
    Fonts fonts;
    auto d = definition();
    d.multiline = true;
    TextField f(d, fonts); // 20 pixels high: one 12-pixel line at a time
    f.setText("1\r2\r3\r4");
    EXPECT_EQ(f.maxScroll(), 4);
    f.setScroll(10);
    EXPECT_EQ(f.scroll(), 4);
    f.setScroll(0);
    EXPECT_EQ(f.scroll(), 1);
    f.setSelection(7, 7); // the end of the last line
    EXPECT_EQ(f.scroll(), 4);
    EXPECT_EQ(f.bottomScroll(), 4);
}

TEST(TextField, DrawsBackgroundClippedTextAndBorder)
{
    Fonts fonts;
    auto d = definition();
    d.border = true;
    TextField f(d, fonts);
    gfx::DisplayList list;
    f.draw(list, gfx::Matrix::scale(0.05, 0.05), {});
    std::vector<size_t> kinds;
    for (const auto& c : list.commands)
        kinds.push_back(c.index());
    // background, mask begin, mask rect, masked, text, mask end, border
    const std::vector<size_t> expected = {0, 2, 0, 3, 0, 4, 0};
    EXPECT_EQ(kinds, expected);
    const auto& text = std::get<gfx::DrawShape>(list.commands[4]);
    EXPECT_FALSE(text.shape->isEmpty());
    EXPECT_GT(text.shape->bounds().width(), 20 * 10); // "hello" is wider than 10 pixels
}

} // namespace

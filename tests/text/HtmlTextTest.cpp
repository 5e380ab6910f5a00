// The HTML subset of text fields: what htmlText parses into and writes back.

#include "runtime/text/HtmlText.h"

#include <gtest/gtest.h>

namespace {

using rt::text::TextFormat;

TextFormat base()
{
    TextFormat f = TextFormat::fieldDefaults();
    f.font = "Noto Sans";
    f.size = 6;
    return f;
}

std::string plain(const rt::text::StyledText& t)
{
    return rt::text::utf32ToUtf8(t.text);
}

struct Case {
    const char* html;
    const char* text;
    const char* htmlBack;
};

const char* const P = "<P ALIGN=\"LEFT\"><FONT FACE=\"Noto Sans\" SIZE=\"6\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">";

TEST(HtmlText, ParsesAndWritesBackAsTextFieldsDo)
{
    const std::string p = P;
    const Case cases[] = {
        {"\n", "\r", ""},
        {"\n\n", "\r\r", ""},
        {" test ", " test ", ""},
        {"\ntest\n", "\rtest\r", ""},
        {"<p>a</p><p>b</p>", "a\rb\r", ""}, // a multi-line field ends each paragraph, the last too
        {"a<br>b", "a\rb", ""},
        {"x &lt;y&gt; &amp; &quot;z&quot; &#1071;", "x <y> & \"z\" Я", ""},
        {"a < b", "a < b", ""},
        {"<b>bold</b> <i>it</i> <u>u</u>", "bold it u", ""},
        {"line 1 <font color='#AAAAAA' kerning='1'><b>text</b></font>", "line 1 text", ""},
        {"<a href='http://example.com' target='_blank'>go</a>", "go", ""},
        {"<unknown>kept</unknown>", "kept", ""},
    };
    const std::string backs[] = {
        p + "</FONT></P>",
        p + "</FONT></P>" + p + "</FONT></P>",
        p + " test </FONT></P>",
        p + "</FONT></P>" + p + "test</FONT></P>",
        p + "a</FONT></P>" + p + "b</FONT></P>",
        p + "a</FONT></P>" + p + "b</FONT></P>",
        p + "x &lt;y&gt; &amp; &quot;z&quot; Я</FONT></P>",
        p + "a &lt; b</FONT></P>",
        p + "<B>bold</B> <I>it</I> <U>u</U></FONT></P>",
        p + "line 1 <FONT COLOR=\"#AAAAAA\" KERNING=\"1\"><B>text</B></FONT></FONT></P>",
        p + "<A HREF=\"http://example.com\" TARGET=\"_blank\">go</A></FONT></P>",
        p + "kept</FONT></P>",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto t = rt::text::parseHtml(cases[i].html, base());
        EXPECT_EQ(plain(t), cases[i].text) << cases[i].html;
        EXPECT_EQ(rt::text::toHtml(t), backs[i]) << cases[i].html;
    }
}

TEST(HtmlText, ParagraphAttributesAndNesting)
{
    const auto t = rt::text::parseHtml(
        "<textformat leftmargin='5' leading='2'><p align='center'>hello <b>bolded</b></p></textformat>"
        "<li>item</li><font face='Arial' size='+2'>big</font>",
        base());
    EXPECT_EQ(plain(t), "hello bolded\ritem\rbig");
    EXPECT_EQ(rt::text::toHtml(t),
              "<TEXTFORMAT LEFTMARGIN=\"5\" LEADING=\"2\"><P ALIGN=\"CENTER\"><FONT FACE=\"Noto Sans\" SIZE=\"6\" "
              "COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">hello <B>bolded</B></FONT></P></TEXTFORMAT>"
              "<LI><FONT FACE=\"Noto Sans\" SIZE=\"6\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">item</FONT></LI>"
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"8\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">big</FONT></P>");
}

TEST(HtmlText, CondenseWhiteCollapsesSpacesAndLineEnds)
{
    rt::text::HtmlOptions o;
    o.condenseWhite = true;
    EXPECT_EQ(plain(rt::text::parseHtml("  a \n\n  b  <br>c", base(), o)), "a b \rc");
}

TEST(HtmlText, MalformedMarkupNeverFails)
{
    const char* inputs[] = {"<", "<<b", "<b", "</", "<font color=>x", "&", "&#;", "&#99999999;", "<p align=", "</b></i>x",
                            "\xff\xfe<b>\xc3", ""};
    for (const char* in : inputs) {
        const auto t = rt::text::parseHtml(in, base());
        size_t covered = 0;
        for (const auto& r : t.ranges) {
            EXPECT_EQ(r.begin, covered);
            covered = r.end;
        }
        EXPECT_EQ(covered, t.text.size()) << in;
        EXPECT_EQ(rt::text::toHtml(t).empty(), t.text.empty()) << in; // an empty text writes no html
    }
}

TEST(StyledText, ReplaceAndApplyFormatKeepRangesContiguous)
{
    rt::text::StyledText t = rt::text::parseHtml("hello world", base());
    TextFormat bold;
    bold.bold = true;
    t.applyFormat(6, 11, bold);
    EXPECT_EQ(rt::text::toHtml(t), std::string(P) + "hello <B>world</B></FONT></P>");
    t.replace(0, 5, U"bye", t.formatAt(0));
    EXPECT_EQ(rt::text::toHtml(t), std::string(P) + "bye <B>world</B></FONT></P>");
    t.replace(4, 9, U"", t.formatAt(4));
    EXPECT_EQ(rt::text::toHtml(t), std::string(P) + "bye </FONT></P>");
    TextFormat mixed = t.formatAt(0);
    mixed.intersectWith(TextFormat::fieldDefaults());
    EXPECT_FALSE(mixed.font); // Noto Sans against the default face
    EXPECT_EQ(mixed.align, rt::text::Align::Left);
}

TEST(StyledText, FormatAtFindsEveryCharactersRange)
{
    // Runs of one to four characters in alternating colours, and the end of
    // the text, which reads the last run's format.
    rt::text::StyledText t;
    std::vector<uint32_t> want;
    for (uint32_t run = 0; run < 40; ++run) {
        TextFormat f = base();
        f.color = run;
        const size_t len = 1 + run % 4;
        t.replace(t.text.size(), t.text.size(), std::u32string(len, U'x'), f);
        want.insert(want.end(), len, run);
    }
    want.push_back(39);
    for (size_t i = 0; i <= t.text.size(); ++i)
        EXPECT_EQ(t.formatAt(i).color, want[i]) << i;
}

} // namespace

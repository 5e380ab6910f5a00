#include "runtime/text/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

namespace rt::text {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Tag {
    std::string name; // lower case
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // names lower case

    const std::string* attr(const char* n) const
    {
        for (const auto& [k, v] : attributes)
            if (k == n)
                return &v;
        return nullptr;
    }
};

// Reads a tag starting at html[pos] == '<'. Returns false when what follows is
// not a tag (it is then text).
bool readTag(const std::string& html, size_t& pos, Tag& tag)
{
    size_t i = pos + 1;
    auto skipSpace = [&] { while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i; };
    skipSpace();
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '_' || html[i] == '-' || html[i] == '!'))
        ++i;
    if (i == nameStart)
        return false;
    tag.name = lower(html.substr(nameStart, i - nameStart));
    while (i < html.size() && html[i] != '>') {
        skipSpace();
        if (i >= html.size() || html[i] == '>')
            break;
        if (html[i] == '/') { ++i; continue; }
        const size_t keyStart = i;
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '=' && html[i] != '>')
            ++i;
        std::string key = lower(html.substr(keyStart, i - keyStart));
        skipSpace();
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            skipSpace();
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char q = html[i++];
                const size_t vs = i;
                while (i < html.size() && html[i] != q)
                    ++i;
                value = html.substr(vs, i - vs);
                if (i < html.size())
                    ++i;
            } else {
                const size_t vs = i;
                while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>')
                    ++i;
                value = html.substr(vs, i - vs);
            }
        }
        if (!key.empty())
            tag.attributes.emplace_back(std::move(key), std::move(value));
        else if (i < html.size() && html[i] != '>')
            ++i; // a stray character: step over it
    }
    if (i >= html.size())
        return false; // no closing '>': the '<' is text
    pos = i + 1;
    return true;
}

// Decodes the entity at html[pos] == '&'; appends the character and advances,
// or appends '&' alone when it is not an entity.
void readEntity(const std::string& html, size_t& pos, std::string& out)
{
    const size_t semi = html.find(';', pos);
    if (semi != std::string::npos && semi - pos <= 10) {
        const std::string name = html.substr(pos + 1, semi - pos - 1);
        static const std::pair<const char*, const char*> kNamed[] = {
            {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
        };
        for (const auto& [n, v] : kNamed) {
            if (lower(name) == n) {
                out += v;
                pos = semi + 1;
                return;
            }
        }
        if (name.size() >= 2 && name[0] == '#') {
            unsigned long cp = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const char* b = name.data() + (hex ? 2 : 1);
            const char* e = name.data() + name.size();
            auto r = std::from_chars(b, e, cp, hex ? 16 : 10);
            if (r.ec == std::errc() && r.ptr == e && cp > 0 && cp < 0x110000) {
                out += utf32ToUtf8(std::u32string(1, char32_t(cp)));
                pos = semi + 1;
                return;
            }
        }
    }
    out += '&';
    ++pos;
}

// A FONT colour: "#" first, blanks after it skipped, then hex digits up to
// the first other character; longer runs keep their last six digits. No
// digit at all (or no "#") leaves the colour as it was.
std::optional<uint32_t> parseColor(const std::string& s)
{
    if (s.empty() || s[0] != '#')
        return std::nullopt;
    size_t i = 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    uint32_t v = 0;
    size_t digits = 0;
    for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        const char c = char(std::tolower(static_cast<unsigned char>(s[i])));
        v = ((v << 4) | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10)) & 0xFFFFFF;
    }
    if (!digits)
        return std::nullopt;
    return v;
}

std::optional<double> parseNumber(const std::string& s)
{
    double v = 0;
    const char* b = s.data();
    while (b < s.data() + s.size() && *b == '+')
        ++b;
    auto r = std::from_chars(b, s.data() + s.size(), v);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

Align parseAlign(const std::string& s)
{
    const std::string a = lower(s);
    if (a == "right")
        return Align::Right;
    if (a == "center")
        return Align::Center;
    if (a == "justify")
        return Align::Justify;
    return Align::Left;
}

class Parser {
public:
    Parser(const TextFormat& base, const HtmlOptions& o) : m_opts(o), m_lastClosed(base) { m_stack.push_back({"", base}); }

    void text(const std::string& utf8)
    {
        const std::u32string run = utf8ToUtf32(utf8);
        // Before SWF 8 a run of text between tags that is nothing but white
        // space is dropped, whether or not white space condenses; any other
        // run condenses on its own and may keep a space at the start of a
        // paragraph. Later movies condense across tags and start a paragraph
        // with its first word.
        const bool perRun = m_opts.swfVersion < 8;
        if (perRun) {
            if (std::all_of(run.begin(), run.end(), [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }))
                return;
            m_lastWasSpace = false;
        }
        for (char32_t c : run) {
            if (c == '\n' || c == '\r') {
                if (m_opts.condenseWhite) {
                    c = ' ';
                } else {
                    breakParagraph();
                    continue;
                }
            }
            if (m_opts.condenseWhite && (c == ' ' || c == '\t')) {
                if (m_lastWasSpace || (!perRun && atParagraphStart()))
                    continue;
                c = ' ';
                m_lastWasSpace = true;
            } else {
                m_lastWasSpace = false;
            }
            push(c);
        }
    }

    void tag(const Tag& t)
    {
        const std::string& n = t.name;
        if (n == "br" || n == "sbr") {
            // A single-line field takes no line breaks from tags.
            if (!tagBreaks())
                return;
            breakParagraph();
            return;
        }
        if (n == "p" || n == "li") {
            paragraphTag(t);
            return;
        }
        if (t.closing) {
            // A closing tag closes the innermost open tag only when it names
            // it; any other is ignored.
            if (m_stack.size() > 1 && m_stack.back().tag == n) {
                m_lastClosed = m_stack.back().format;
                m_stack.pop_back();
            }
            return;
        }
        TextFormat f = m_stack.back().format;
        bool known = true;
        if (n == "b") {
            f.bold = true;
        } else if (n == "i") {
            f.italic = true;
        } else if (n == "u") {
            f.underline = true;
        } else if (n == "font") {
            if (auto* a = t.attr("face"))
                f.font = *a;
            if (auto* a = t.attr("size")) {
                // Whole points only ("1.9" is 1, "+0.2" adds nothing), from
                // 1 to 127; a size without digits changes nothing.
                const bool relative = !a->empty() && ((*a)[0] == '+' || (*a)[0] == '-');
                size_t i = relative ? 1 : 0;
                double v = 0;
                bool digits = false;
                for (; i < a->size() && std::isdigit(static_cast<unsigned char>((*a)[i])); ++i, digits = true)
                    v = std::min(v * 10 + ((*a)[i] - '0'), 1e6);
                if (digits) {
                    if (relative && (*a)[0] == '-')
                        v = -v;
                    f.size = std::clamp(relative ? f.size.value_or(12) + v : v, 1.0, 127.0);
                }
            }
            if (auto* a = t.attr("color"))
                if (auto c = parseColor(*a))
                    f.color = *c;
            if (auto* a = t.attr("letterspacing"))
                if (auto v = parseNumber(*a))
                    f.letterSpacing = *v;
            // Kerning came with SWF 8; older movies' fonts ignore it.
            if (auto* a = m_opts.swfVersion >= 8 ? t.attr("kerning") : nullptr)
                if (auto v = parseNumber(*a))
                    f.kerning = *v != 0;
        } else if (n == "a") {
            if (auto* a = t.attr("href"))
                f.url = *a;
            if (auto* a = t.attr("target"))
                f.target = *a;
        } else if (n == "textformat") {
            if (auto* a = t.attr("leftmargin")) if (auto v = parseNumber(*a)) f.leftMargin = *v;
            if (auto* a = t.attr("rightmargin")) if (auto v = parseNumber(*a)) f.rightMargin = *v;
            if (auto* a = t.attr("indent")) if (auto v = parseNumber(*a)) f.indent = *v;
            if (auto* a = t.attr("blockindent")) if (auto v = parseNumber(*a)) f.blockIndent = *v;
            if (auto* a = t.attr("leading")) if (auto v = parseNumber(*a)) f.leading = *v;
            if (auto* a = t.attr("tabstops")) {
                std::vector<int> stops;
                size_t s = 0;
                while (s <= a->size()) {
                    size_t e = a->find(',', s);
                    if (e == std::string::npos)
                        e = a->size();
                    if (auto v = parseNumber(a->substr(s, e - s)))
                        stops.push_back(int(*v));
                    s = e + 1;
                }
                f.tabStops = stops;
            }
        } else if (n == "span") {
            // Style sheets are not applied here; the span keeps the format in force.
        } else {
            known = false;
        }
        if (known && n != "img")
            m_stack.push_back({n, f});
    }

    // <p> and <li> in a field whose tags end lines. A <p> only marks that a
    // paragraph is open: its opening tag breaks nothing, and its closing tag
    // ends the line once, however many <p> were opened. An <li> starts a new
    // line unless one has just begun, and every </li> ends one.
    void paragraphTag(const Tag& t)
    {
        const std::string& n = t.name;
        if (t.closing) {
            bool ends = false;
            if (tagBreaks())
                ends = n == "li" || std::exchange(m_inParagraph, false);
            if (ends)
                endParagraph(n == "p");
            for (size_t k = m_stack.size(); k-- > 1;) {
                if (m_stack[k].tag == n) {
                    m_stack.erase(m_stack.begin() + std::ptrdiff_t(k));
                    break;
                }
            }
            return;
        }
        if (tagBreaks()) {
            if (n == "p")
                m_inParagraph = true;
            else if (!atParagraphStart())
                breakParagraph();
        }
        TextFormat f = m_stack.back().format;
        if (n == "p") {
            if (auto* a = t.attr("align"))
                f.align = parseAlign(*a);
        } else {
            f.bullet = true;
        }
        m_stack.push_back({n, f});
    }

    // Ends the paragraph. A </p> gives the end the font (face, size, colour,
    // spacing, kerning) of the last closed tag, even an empty one, and the
    // style and link of the text outside every tag; an </li> gives it the
    // format in force. Paragraph attributes are always the ones in force.
    void endParagraph(bool charsOfLastClosed)
    {
        TextFormat f = m_stack.back().format;
        if (charsOfLastClosed) {
            const TextFormat& c = m_lastClosed;
            const TextFormat& outside = m_stack.front().format;
            f.font = c.font;
            f.size = c.size;
            f.color = c.color;
            f.letterSpacing = c.letterSpacing;
            f.kerning = c.kerning;
            f.bold = outside.bold;
            f.italic = outside.italic;
            f.underline = outside.underline;
            f.url = outside.url;
            f.target = outside.target;
        }
        m_stack.push_back({"", f});
        breakParagraph();
        m_stack.pop_back();
    }

    StyledText finish()
    {
        StyledText out;
        out.text = std::move(m_text);
        out.ranges = std::move(m_ranges);
        out.normalize();
        return out;
    }

private:
    // Whether <br>, <p> and <li> end lines: always before SWF 7, then only
    // in multi-line fields.
    bool tagBreaks() const { return m_opts.multiline || m_opts.swfVersion < 7; }
    bool atParagraphStart() const { return m_text.empty() || m_text.back() == U'\r'; }

    void breakParagraph()
    {
        push(U'\r');
        m_lastWasSpace = false;
    }

    void push(char32_t c)
    {
        const TextFormat& f = m_stack.back().format;
        const size_t at = m_text.size();
        m_text.push_back(c);
        if (!m_ranges.empty() && m_ranges.back().end == at && m_ranges.back().format == f)
            m_ranges.back().end = at + 1;
        else
            m_ranges.push_back({at, at + 1, f});
    }

    struct Open {
        std::string tag;
        TextFormat format;
    };
    HtmlOptions m_opts;
    std::vector<Open> m_stack;
    std::u32string m_text;
    std::vector<FormatRange> m_ranges;
    bool m_inParagraph = false; // a <p> is open and its line not yet ended
    TextFormat m_lastClosed;    // the format inside the tag closed last
    bool m_lastWasSpace = false;
};

std::string num(double v)
{
    char buf[32];
    if (v == double(int64_t(v)))
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string colorText(uint32_t c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
    return buf;
}

std::string escapeText(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s) {
        switch (c) {
        case U'<': out += "&lt;"; break;
        case U'>': out += "&gt;"; break;
        case U'&': out += "&amp;"; break;
        case U'"': out += "&quot;"; break;
        case U'\'': out += "&apos;"; break;
        default: out += utf32ToUtf8(std::u32string(1, c));
        }
    }
    return out;
}

std::string escapeAttr(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

const char* alignName(Align a)
{
    switch (a) {
    case Align::Right: return "RIGHT";
    case Align::Center: return "CENTER";
    case Align::Justify: return "JUSTIFY";
    default: return "LEFT";
    }
}

// The FONT attributes of `f` that differ from `outer` (all of them when outer is null).
std::string fontAttributes(const TextFormat& f, const TextFormat* outer)
{
    std::string s;
    auto differs = [&](auto member) { return !outer || f.*member != outer->*member; };
    if (differs(&TextFormat::font)) s += " FACE=\"" + escapeAttr(f.font.value_or("")) + "\"";
    if (differs(&TextFormat::size)) s += " SIZE=\"" + num(f.size.value_or(12)) + "\"";
    if (differs(&TextFormat::color)) s += " COLOR=\"" + colorText(f.color.value_or(0)) + "\"";
    if (differs(&TextFormat::letterSpacing)) s += " LETTERSPACING=\"" + num(f.letterSpacing.value_or(0)) + "\"";
    if (differs(&TextFormat::kerning)) s += std::string(" KERNING=\"") + (f.kerning.value_or(false) ? "1" : "0") + "\"";
    return s;
}

} // namespace

StyledText parseHtml(const std::string& html, const TextFormat& base, const HtmlOptions& options)
{
    Parser p(base, options);
    std::string pending;
    size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            Tag t;
            size_t at = i;
            if (readTag(html, at, t)) {
                p.text(pending);
                pending.clear();
                p.tag(t);
                i = at;
                continue;
            }
            pending += c;
            ++i;
        } else if (c == '&') {
            readEntity(html, i, pending);
        } else {
            pending += c;
            ++i;
        }
    }
    p.text(pending);
    return p.finish();
}

std::string toHtml(const StyledText& t)
{
    // Paragraphs are the pieces ended by '\r'; a text that ends with '\r' has no
    // further empty paragraph, and an empty text has no html at all.
    if (t.text.empty())
        return {};
    std::vector<std::pair<size_t, size_t>> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i < t.text.size(); ++i) {
        if (t.text[i] == U'\r') {
            paragraphs.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (start < t.text.size() || paragraphs.empty())
        paragraphs.emplace_back(start, t.text.size());

    std::string out;
    for (const auto& [b, e] : paragraphs) {
        const TextFormat& pf = t.formatAt(b);
        std::string tf;
        auto addNum = [&](const char* name, const std::optional<double>& v) {
            if (v && *v != 0)
                tf += std::string(" ") + name + "=\"" + num(*v) + "\"";
        };
        addNum("LEFTMARGIN", pf.leftMargin);
        addNum("RIGHTMARGIN", pf.rightMargin);
        addNum("INDENT", pf.indent);
        addNum("BLOCKINDENT", pf.blockIndent);
        addNum("LEADING", pf.leading);
        if (pf.tabStops && !pf.tabStops->empty()) {
            tf += " TABSTOPS=\"";
            for (size_t k = 0; k < pf.tabStops->size(); ++k)
                tf += (k ? "," : "") + std::to_string((*pf.tabStops)[k]);
            tf += "\"";
        }
        if (!tf.empty())
            out += "<TEXTFORMAT" + tf + ">";
        const bool bullet = pf.bullet.value_or(false);
        out += bullet ? std::string("<LI>") : std::string("<P ALIGN=\"") + alignName(pf.align.value_or(Align::Left)) + "\">";
        out += "<FONT" + fontAttributes(pf, nullptr) + ">";

        // Runs of equal format inside the paragraph. FONT tags nest: a run
        // whose font attributes equal those of an open level closes the
        // levels above it; any other run opens a level with what differs
        // from the innermost one.
        std::vector<TextFormat> levels{pf};
        auto sameFont = [](const TextFormat& a, const TextFormat& b) {
            return a.font == b.font && a.size == b.size && a.color == b.color && a.letterSpacing == b.letterSpacing
                && a.kerning == b.kerning;
        };
        // The paragraph's end counts as a run too: where its format differs
        // it shows as empty tags.
        const size_t pe = e < t.text.size() ? e + 1 : e;
        // Runs part where a character's format changes; what the paragraph
        // shows once (alignment, margins, bullet, ...) does not part them.
        auto sameRun = [](const TextFormat& a, const TextFormat& b) {
            return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold
                && a.italic == b.italic && a.underline == b.underline && a.url == b.url && a.target == b.target
                && a.letterSpacing == b.letterSpacing && a.kerning == b.kerning;
        };
        size_t i = b;
        while (i < pe) {
            const TextFormat& f = t.formatAt(i);
            size_t j = i + 1;
            while (j < pe && sameRun(t.formatAt(j), f))
                ++j;
            size_t match = levels.size();
            for (size_t k = levels.size(); k-- > 0;)
                if (sameFont(levels[k], f)) {
                    match = k;
                    break;
                }
            if (match < levels.size()) {
                for (size_t k = levels.size() - 1; k > match; --k)
                    out += "</FONT>";
                levels.resize(match + 1);
            } else {
                out += "<FONT" + fontAttributes(f, &levels.back()) + ">";
                levels.push_back(f);
            }
            std::string open, close;
            if (!f.url.value_or("").empty()) {
                open += "<A HREF=\"" + escapeAttr(*f.url) + "\" TARGET=\"" + escapeAttr(f.target.value_or("")) + "\">";
                close = "</A>" + close;
            }
            if (f.bold.value_or(false)) { open += "<B>"; close = "</B>" + close; }
            if (f.italic.value_or(false)) { open += "<I>"; close = "</I>" + close; }
            if (f.underline.value_or(false)) { open += "<U>"; close = "</U>" + close; }
            out += open + escapeText(t.text.substr(i, std::min(j, e) - std::min(i, e))) + close;
            i = j;
        }
        for (size_t k = levels.size() - 1; k > 0; --k)
            out += "</FONT>";
        out += "</FONT>";
        out += bullet ? "</LI>" : "</P>";
        if (!tf.empty())
            out += "</TEXTFORMAT>";
    }
    return out;
}

} // namespace rt::text

/*
 * Holds one edit field's styled text and turns it into a layout, a glyph shape and drawing
 * commands, while keys, mouse and clipboard edit it. An edit replaces characters in m_text, places
 * the caret and calls changed(), which marks the layout stale, drops the cached shape and refits
 * an auto-sized box. layout() rebuilds on demand, and scrolling, hit tests, caret moves and draw()
 * read its result. ensureCaretVisible() therefore comes after changed(), since it needs the lines
 * of the new text. Caret and anchor are positions between characters, from 0 to the text's length,
 * and the selection is the span between them.
 */
#include "runtime/text/TextField.h"

#include "runtime/text/HtmlText.h"
#include "runtime/text/TextShape.h"

#include <algorithm>
#include <cmath>

namespace rt::text {

namespace {
// Twips per pixel: the box divides by it on the way into layout, and pixel results multiply by it
// on the way out.
constexpr double kTwips = 20.0;

gfx::ShapeRef rectShape(const gfx::Rect& r, gfx::Rgba fill)
{
    auto s = std::make_shared<gfx::Shape>();
    gfx::Path p;
    p.addRect(r.x0, r.y0, r.x1, r.y1);
    s->addFill(std::move(p), gfx::FillStyle::solid(fill));
    return s;
}

} // namespace

// Order matters here: the flags come first because the text setters read them, then initFormats(),
// which empties the text and sets the format that new text takes, and the initial text last. Text
// set before initFormats() would be lost.
TextField::TextField(const swf::DefineEditText& def, FontProvider& fonts, int version) : m_fonts(fonts)
{
    swfVersion = version;
    m_box = {double(def.bounds.xMin), double(def.bounds.yMin), double(def.bounds.xMax), double(def.bounds.yMax)};
    wordWrap = def.wordWrap;
    multiline = def.multiline;
    password = def.password;
    input = !def.readOnly;
    selectable = !def.noSelect;
    border = def.border;
    background = def.border; // a bordered field has a white background too
    html = def.html;
    embedFonts = def.useOutlines;
    variable = def.variableName;
    if (def.maxLength)
        maxChars = *def.maxLength;

    TextFormat base = TextFormat::fieldDefaults();
    if (def.fontId) {
        if (const EmbeddedFont* f = fonts.embeddedFont(*def.fontId)) {
            if (!f->name().empty())
                base.font = f->name();
            // The font's style is the text's, except in HTML, where only
            // the tags make text bold or italic.
            if (!def.html) {
                base.bold = f->bold();
                base.italic = f->italic();
            }
        }
    } else if (def.fontClass) {
        base.font = *def.fontClass;
    }
    // The font height is stored in twips, formats hold pixels: 240 becomes size 12. Without a font
    // in the definition the default size stays.
    if (def.fontId || def.fontClass)
        base.size = double(def.fontHeight) / kTwips;
    // Packs the channels as 0xRRGGBB and leaves alpha out: r 255, g 128, b 0 gives 0xFF8000.
    if (def.textColor)
        base.color = (uint32_t(def.textColor->r) << 16) | (uint32_t(def.textColor->g) << 8) | def.textColor->b;
    if (def.layout) {
        // The table follows the order of the stored codes, so code 2 is Center. The mask keeps the
        // index within the four entries whatever the definition holds.
        static const Align kAligns[] = {Align::Left, Align::Right, Align::Center, Align::Justify};
        base.align = kAligns[def.layout->align & 3];
        base.leftMargin = def.layout->leftMargin / kTwips;
        base.rightMargin = def.layout->rightMargin / kTwips;
        base.indent = def.layout->indent / kTwips;
        base.leading = def.layout->leading / kTwips;
    }
    initFormats(base);
    // Set after initFormats() so that the still empty text does not shrink the box; the text
    // setters below fit it through changed().
    if (def.autoSize)
        m_autoSize = AutoSize::Left;
    if (html)
        setHtmlText(def.initialText.value_or(std::string()));
    else if (def.initialText)
        setText(*def.initialText);
}

TextField::TextField(double x, double y, double width, double height, FontProvider& fonts) : m_fonts(fonts)
{
    m_box = {x, y, x + width, y + height};
    input = false;
    initFormats(TextFormat::fieldDefaults());
}

// Replaces the new-text format outright, where setNewTextFormat() merges into it, and empties the
// text.
void TextField::initFormats(const TextFormat& base)
{
    m_newFormat = base;
    m_text = StyledText{};
    changed();
}

// Must follow every change to m_text or to the box. Clamping caret and anchor here keeps them
// valid as indexes after the text got shorter; an editor that wants the caret elsewhere sets it
// before the call.
void TextField::changed()
{
    m_dirty = true;
    m_textShape.reset();
    m_caret = std::min(m_caret, m_text.text.size());
    m_selAnchor = std::min(m_selAnchor, m_text.text.size());
    applyAutoSize();
}

// Decodes to one element per code point and makes '\r' the one paragraph mark. "a\r\nb" becomes
// "a\r\rb" by default; with joinCrLf the '\r' is skipped and the '\n' turns into it, giving
// "a\rb".
std::u32string TextField::normalizeInput(const std::string& utf8, bool joinCrLf) const
{
    std::u32string in = utf8ToUtf32(utf8), out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // A script's CR LF ends two paragraphs; a pasted one ends one.
        if (joinCrLf && in[i] == U'\r' && i + 1 < in.size() && in[i + 1] == U'\n')
            continue;
        out.push_back(in[i] == U'\n' ? U'\r' : in[i]);
    }
    return out;
}

std::string TextField::text() const
{
    return utf32ToUtf8(m_text.text);
}

void TextField::setText(const std::string& utf8)
{
    // A field with a style sheet takes any text as HTML.
    if (m_styled) {
        // This cannot loop: setHtmlText() hands back to setText() only when m_styled is false.
        setHtmlText(utf8);
        return;
    }
    const std::u32string t = normalizeInput(utf8);
    m_text = StyledText{};
    m_text.replace(0, 0, t, m_newFormat);
    // A cheap cap by character count, which needs no layout: scroll 5 with a text of 3 characters
    // becomes 3, and an empty text gives 1. Drawing and hit tests clamp again to the real number
    // of lines.
    m_scroll = std::min(m_scroll, std::max(1, int(m_text.text.size())));
    changed();
}

std::string TextField::htmlText() const
{
    // Until markup has been set under the style sheet there is no source to return, so the text is
    // written out as HTML instead.
    if (m_styled)
        return m_htmlSource ? *m_htmlSource : toHtml(m_text);
    return html ? toHtml(m_text) : text();
}

// Attaching does not parse the present text again; it changes how the next text is taken.
// Detaching forgets the source, so htmlText() goes back to following the `html` flag.
void TextField::setStyleSheet(bool attached)
{
    m_styled = attached;
    if (!attached)
        m_htmlSource.reset();
}

void TextField::setHtmlText(const std::string& utf8)
{
    if (!html && !m_styled) {
        setText(utf8);
        return;
    }
    HtmlOptions o;
    o.condenseWhite = condenseWhite;
    o.multiline = multiline;
    o.swfVersion = swfVersion;
    // Paragraphs without an ALIGN are left-aligned before SWF 8; later ones
    // keep the field's alignment. Either way an HTML text that makes no
    // paragraph at all leaves the new text left-aligned.
    TextFormat base = m_newFormat;
    // Changes the local copy alone, so the parse starts left-aligned while the field's own format
    // is still untouched.
    if (swfVersion < 8)
        base.align = Align::Left;
    m_text = parseHtml(utf8, base, o);
    // Runs after the parse because it depends on whether any text came out. A centred SWF 8 field
    // keeps its alignment for "abc" but loses it for an empty string.
    if (swfVersion < 8 || m_text.text.empty())
        m_newFormat.align = Align::Left;
    if (m_styled)
        m_htmlSource = utf8;
    changed();
}

// Replaces a range by index, whatever is selected. The new text takes the format of the first
// character at `begin`, or the new-text format at the end of the text. The caret is not moved,
// just clamped by changed().
void TextField::replaceText(size_t begin, size_t end, const std::string& utf8)
{
    // `begin` is clamped first because it is the lower bound for `end`, and std::clamp needs its
    // bounds in order. With 5 characters, (9, 2) becomes (5, 5), which appends.
    begin = std::min(begin, m_text.text.size());
    end = std::clamp(end, begin, m_text.text.size());
    const TextFormat f = begin < m_text.text.size() ? m_text.formatAt(begin) : m_newFormat;
    const std::u32string t = normalizeInput(utf8);
    m_text.replace(begin, end, t, f);
    changed();
}

// The script's way to replace the selection: restrict and maxChars are not consulted, m_userEdited
// stays as it was, and the text takes the new-text format rather than its neighbour's.
void TextField::replaceSel(const std::string& utf8)
{
    const size_t b = selectionBegin(), e = selectionEnd();
    const std::u32string t = normalizeInput(utf8);
    m_text.replace(b, e, t, m_newFormat);
    // Counts the converted code points, not the UTF-8 bytes, since the caret indexes the former.
    m_caret = m_selAnchor = b + t.size();
    changed();
}

TextFormat TextField::getTextFormat(std::optional<size_t> begin, std::optional<size_t> end) const
{
    const size_t n = m_text.text.size();
    size_t b = begin.value_or(0);
    // With no `end`, a given `begin` means that one character, so 3 gives [3, 4); with neither,
    // the range is the whole text.
    size_t e = end.value_or(begin ? *begin + 1 : n);
    b = std::min(b, n);
    e = std::clamp(e, b, n);
    // An empty range (an empty text too) has no format: every field unset.
    if (n == 0 || b == e)
        return TextFormat{};
    // Starts from the first character's format and narrows it by each format range that overlaps
    // [b, e), so what remains is what they agree on.
    TextFormat f = m_text.formatAt(b);
    for (const FormatRange& r : m_text.ranges)
        if (r.end > b && r.begin < e)
            f.intersectWith(r.format);
    return f;
}

// Formats existing characters and leaves the new-text format alone. The range defaults are those
// of getTextFormat(). The whole of `f` goes to the range itself, then its paragraph attributes go
// once more to the full paragraphs around it.
void TextField::setTextFormat(const TextFormat& f, std::optional<size_t> begin, std::optional<size_t> end)
{
    const size_t n = m_text.text.size();
    const size_t b = std::min(begin.value_or(0), n);
    const size_t e = std::clamp(end.value_or(begin ? *begin + 1 : n), b, n);
    // Paragraph attributes apply to whole paragraphs.
    TextFormat charPart = f, paraPart;
    paraPart.align = f.align;
    paraPart.leftMargin = f.leftMargin;
    paraPart.rightMargin = f.rightMargin;
    paraPart.indent = f.indent;
    paraPart.blockIndent = f.blockIndent;
    paraPart.leading = f.leading;
    paraPart.bullet = f.bullet;
    paraPart.tabStops = f.tabStops;
    m_text.applyFormat(b, e, charPart);
    // Widens the range to paragraph borders, with the closing '\r' included. In "ab\rcd\ref" the
    // range [4, 5) grows to [3, 6), which is "cd\r".
    if (paraPart != TextFormat{} && n > 0) {
        size_t pb = b;
        while (pb > 0 && m_text.text[pb - 1] != U'\r')
            --pb;
        // Taking at least b + 1 lets an empty range find the end of its own paragraph and keeps pe
        // - 1 from wrapping below zero. At the end of the text this is n + 1, which the min below
        // brings back.
        size_t pe = std::max(e, b + 1);
        while (pe < n && m_text.text[pe - 1] != U'\r')
            ++pe;
        m_text.applyFormat(pb, std::min(pe, n), paraPart);
    }
    changed();
}

void TextField::setTextColor(uint32_t rgb)
{
    TextFormat f;
    // Keeps the low 24 bits, so 0xFF112233 becomes 0x112233. Colour is the one field set in `f`,
    // so the other attributes of the text survive.
    f.color = rgb & 0xFFFFFF;
    m_newFormat.mergeFrom(f);
    m_text.applyFormat(0, m_text.text.size(), f);
    changed();
}

// changed() refits the box at once. Going back to None leaves the box at the size it last had.
void TextField::setAutoSize(AutoSize a)
{
    m_autoSize = a;
    changed();
}

// Each source is made on first use and then kept, so switching embedFonts back and forth does not
// build it again.
GlyphSource& TextField::glyphSource()
{
    if (embedFonts) {
        // The lambda holds `this`, so the field must stay at its address once the source exists.
        if (!m_embedded)
            m_embedded.emplace([this](const TextFormat& f) {
                return m_fonts.embeddedFontByName(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false));
            });
        return *m_embedded;
    }
    if (!m_device)
        m_device.emplace(m_fonts.deviceFonts());
    return *m_device;
}

// The reference is to m_layout, which the next rebuild overwrites, so do not read it across a
// changed(). The public flags are plain members: a new value shows in the layout after the next
// change.
const TextLayoutResult& TextField::layout()
{
    if (m_dirty) {
        LayoutBox box;
        box.width = m_box.width() / kTwips;
        box.height = m_box.height() / kTwips;
        box.wordWrap = wordWrap;
        box.multiline = multiline;
        box.password = password;
        box.swfVersion = swfVersion;
        m_layout = layoutText(m_text, box, glyphSource());
        m_dirty = false;
    }
    return m_layout;
}

// Makes a layout of its own to measure the text, then resizes the box. The result is not kept in
// m_layout, as that one has to be made for the final box.
void TextField::applyAutoSize()
{
    if (m_autoSize == AutoSize::None)
        return;
    m_dirty = true;
    // Lay out at the current width first: a wrapping field keeps its width.
    LayoutBox box;
    // Without wrapping the width is set so large that it does not limit a line, and textWidth
    // comes out as the text's natural width.
    box.width = wordWrap ? m_box.width() / kTwips : 1e6;
    box.height = m_box.height() / kTwips;
    box.wordWrap = wordWrap;
    box.multiline = multiline;
    box.password = password;
    box.swfVersion = swfVersion;
    const TextLayoutResult l = layoutText(m_text, box, glyphSource());
    // The box fits the text to the twip, with the gutter on either side.
    const double h = std::round(l.textHeight * kTwips) + 2 * kGutter * kTwips;
    m_box.y1 = m_box.y0 + h;
    if (!wordWrap) {
        const double w = std::round(l.textWidth * kTwips) + 2 * kGutter * kTwips;
        // The mode names the edge that stays put. A box from 100 to 300 with w = 100 becomes 100
        // to 200 for Left, 200 to 300 for Right and 150 to 250 for Center.
        switch (m_autoSize) {
        case AutoSize::Left: m_box.x1 = m_box.x0 + w; break;
        case AutoSize::Right: m_box.x0 = m_box.x1 - w; break;
        case AutoSize::Center: {
            const double c = (m_box.x0 + m_box.x1) / 2;
            m_box.x0 = c - w / 2;
            m_box.x1 = c + w / 2;
            break;
        }
        case AutoSize::None: break;
        }
    }
}

gfx::Rect TextField::bounds() const
{
    return m_box;
}

// Negative sizes count as zero. With autoSize on, changed() replaces the height right away, and
// the width too unless the field wraps.
void TextField::setSize(double w, double h)
{
    m_box.x1 = m_box.x0 + std::max(0.0, w);
    m_box.y1 = m_box.y0 + std::max(0.0, h);
    changed();
}

float TextField::textWidth()
{
    return layout().textWidth;
}

float TextField::textHeight()
{
    return layout().textHeight;
}

void TextField::setScroll(int line)
{
    m_scroll = std::clamp(line, 1, maxScroll());
    m_textShape.reset();
}

int TextField::maxScroll()
{
    return layout().maxScroll(m_box.height() / kTwips);
}

int TextField::bottomScroll()
{
    return layout().bottomScroll(m_scroll, m_box.height() / kTwips);
}

void TextField::setHscroll(int px)
{
    m_hscroll = std::clamp(px, 0, maxHscroll());
}

// How far the text reaches past the space between the gutters, rounded up so that its last part
// can be scrolled in: 130.2 pixels of text in 96 visible ones gives 35. Text that fits gives 0.
int TextField::maxHscroll()
{
    const float visible = float(m_box.width() / kTwips) - 2 * kGutter;
    return std::max(0, int(std::ceil(layout().textWidth - visible)));
}

void TextField::setFocus(bool f)
{
    m_focused = f;
}

// `begin` becomes the anchor and `end` the caret, and they may be in reverse order: (7, 3) selects
// [3, 7) with the caret at 3.
void TextField::setSelection(size_t begin, size_t end)
{
    const size_t n = m_text.text.size();
    m_selAnchor = std::min(begin, n);
    m_caret = std::min(end, n);
    ensureCaretVisible();
}

std::string TextField::selectedText() const
{
    return utf32ToUtf8(m_text.text.substr(selectionBegin(), selectionEnd() - selectionBegin()));
}

namespace {

// Whether the restrict text lets ch in. The text lists characters and ranges
// ("A-Z"); "^" switches between listing what is let in and what is kept out,
// and a text that starts with "^" lets everything else in. "\" takes the
// next character literally. A "-" spans from the character before it (from
// the lowest character when none stands there, as after a range), runs of
// "-" count once, a "-" at the end is ignored, and a backward range holds its
// first character only. The last entry that holds ch decides.
bool restrictAllows(const std::u32string& r, char32_t ch)
{
    // With a leading "^" everything starts out allowed; the loop then meets the same "^" and turns
    // `including` off, so the entries after it take characters away.
    bool allowed = !r.empty() && r[0] == U'^';
    bool including = true;
    std::optional<char32_t> last;
    // Overwrites the verdict instead of adding to it, which is why the last match wins: in "A-Z^Q"
    // the range lets Q in and the later entry keeps it out.
    auto entry = [&](char32_t lo, char32_t hi) {
        if (ch >= lo && ch <= hi)
            allowed = including;
    };
    size_t i = 0;
    while (i < r.size()) {
        char32_t c = r[i];
        if (c == U'^') {
            including = !including;
            last.reset();
            ++i;
            continue;
        }
        // In "A-Z" the A has already been entered alone and remembered in `last`; this branch
        // reads the Z and enters the whole span. The end character is taken as it stands, so a "^"
        // here is literal.
        if (c == U'-') {
            while (i < r.size() && r[i] == U'-')
                ++i;
            if (i >= r.size())
                break;
            char32_t to = r[i++];
            if (to == U'\\') {
                if (i >= r.size())
                    break;
                to = r[i++];
            }
            // In "A-C-E" the first range cleared `last`, so the second runs from 0 up to E. For
            // the backward "Z-A" the entry holds just Z.
            const char32_t from = last.value_or(0);
            entry(from, to >= from ? to : from);
            last.reset();
            continue;
        }
        ++i;
        if (c == U'\\') {
            // A lone backslash at the end has nothing to escape, so the verdict so far stands.
            if (i >= r.size())
                break;
            c = r[i++];
        }
        entry(c, c);
        last = c;
    }
    return allowed;
}

} // namespace

// With restrict "A-Z" a typed 'b' comes back as 'B', while '7' gives nothing. The typed case is
// tried first, so a letter changes only when its own form is kept out.
std::optional<char32_t> TextField::restrictedChar(char32_t ch) const
{
    if (restrict.empty())
        return ch;
    const std::u32string r = utf8ToUtf32(restrict);
    if (restrictAllows(r, ch))
        return ch;
    // A letter kept out in one case goes in in the other (ASCII letters only).
    char32_t other = ch;
    if (ch >= U'a' && ch <= U'z')
        other = ch - 32;
    else if (ch >= U'A' && ch <= U'Z')
        other = ch + 32;
    if (other != ch && restrictAllows(r, other))
        return other;
    return std::nullopt;
}

bool TextField::accepts(char32_t ch) const
{
    // Selected characters do not count, as typing replaces them: with maxChars 10 and a full text,
    // 3 selected ones leave 7 and the character goes in. The selection lies within the text, so
    // the subtraction cannot wrap.
    if (maxChars > 0 && m_text.text.size() - (selectionEnd() - selectionBegin()) >= size_t(maxChars))
        return false;
    return restrictedChar(ch).has_value();
}

std::optional<std::string> TextField::copyableText() const
{
    if (password || selectionBegin() == selectionEnd())
        return std::nullopt;
    return selectedText();
}

// Going through copyableText() also refuses a password field. The caller has to fetch the text to
// copy before this call, since the selection is gone afterwards.
bool TextField::cutSelection()
{
    if (!input || !copyableText())
        return false;
    const size_t b = selectionBegin();
    m_text.replace(b, selectionEnd(), U"", m_newFormat);
    m_caret = m_selAnchor = b;
    m_userEdited = true;
    changed();
    ensureCaretVisible();
    return true;
}

bool TextField::paste(const std::string& utf8)
{
    if (!input)
        return false;
    const std::u32string in = normalizeInput(utf8, true);
    if (in.empty())
        return false;
    const size_t b = selectionBegin(), e = selectionEnd();
    // Characters are taken one by one, so maxChars counts what was let in
    // already; the selection they replace is gone first.
    const TextFormat f = b > 0 && b <= m_text.text.size() ? m_text.formatAt(b - 1) : m_newFormat;
    m_text.replace(b, e, U"", f);
    m_caret = m_selAnchor = b;
    std::u32string kept;
    for (char32_t ch : in) {
        // Carriage returns pass without the restrict check, control characters other than tab are
        // dropped and do not count towards maxChars, and a character that restrict keeps out is
        // skipped without ending the paste.
        if (ch == U'\r' && !multiline)
            break; // a single-line field takes the first line
        if (ch != U'\r' && ch < 0x20 && ch != U'\t')
            continue;
        // The selection is already out of m_text here. With maxChars 5, a text of 4 and 2 of them
        // selected, 2 remain and 3 pasted characters fit.
        if (maxChars > 0 && m_text.text.size() + kept.size() >= size_t(maxChars))
            break;
        if (ch == U'\r')
            kept.push_back(ch);
        else if (auto in = restrictedChar(ch))
            kept.push_back(*in);
    }
    m_text.replace(b, b, kept, f);
    m_caret = m_selAnchor = b + kept.size();
    // Or-ing keeps an earlier edit that takeUserEdit() has not collected yet. Removing the
    // selection counts as a change even if no pasted character was let in.
    m_userEdited = m_userEdited || e > b || !kept.empty();
    changed();
    ensureCaretVisible();
    return e > b || !kept.empty();
}

bool TextField::typeChar(char32_t ch)
{
    if (!input)
        return false;
    if (ch == U'\r' || ch == U'\n') {
        if (!multiline)
            return false;
        ch = U'\r';
    } else if (ch < 0x20 || !accepts(ch)) {
        return false;
    } else {
        // The dereference is valid because accepts() has just found a value for this character; it
        // may be the other case of what was typed.
        ch = *restrictedChar(ch);
    }
    const size_t b = selectionBegin(), e = selectionEnd();
    // Typed text continues the format of the character before it; at the very start of the text
    // the new-text format applies.
    const TextFormat f = b > 0 && b <= m_text.text.size() ? m_text.formatAt(b - 1) : m_newFormat;
    m_text.replace(b, e, std::u32string(1, ch), f);
    m_caret = m_selAnchor = b + 1;
    m_userEdited = true;
    changed();
    ensureCaretVisible();
    return true;
}

// The result tells whether the text changed, so caret moves and SelectAll return false even though
// they alter the selection.
bool TextField::pressKey(EditKey key, bool shift)
{
    const size_t n = m_text.text.size();
    // Moves the caret, clamped to the text. Without shift the anchor follows and the selection
    // closes; with shift it stays and the selection grows or shrinks.
    auto move = [&](size_t to) {
        m_caret = std::min(to, n);
        if (!shift)
            m_selAnchor = m_caret;
        ensureCaretVisible();
        return false;
    };
    const TextLayoutResult& l = layout();
    switch (key) {
    case EditKey::Backspace:
    case EditKey::Delete: {
        if (!input)
            return false;
        size_t b = selectionBegin(), e = selectionEnd();
        // With nothing selected, the range grows by the one character before or after the caret.
        // At the start or end of the text there is none, so the range stays empty and nothing
        // happens.
        if (b == e) {
            if (key == EditKey::Backspace && b > 0)
                --b;
            else if (key == EditKey::Delete && e < n)
                ++e;
        }
        if (b == e)
            return false;
        m_text.replace(b, e, U"", m_newFormat);
        m_caret = m_selAnchor = b;
        m_userEdited = true;
        changed();
        ensureCaretVisible();
        return true;
    }
    case EditKey::Left:
        // An unshifted arrow closes a selection at its near edge instead of stepping on from the
        // caret.
        if (!shift && selectionBegin() != selectionEnd())
            return move(selectionBegin());
        return move(m_caret > 0 ? m_caret - 1 : 0);
    case EditKey::Right:
        if (!shift && selectionBegin() != selectionEnd())
            return move(selectionEnd());
        return move(m_caret + 1);
    case EditKey::Home: {
        const uint32_t line = l.charLine.empty() ? 0 : l.charLine[m_caret];
        return move(line < l.lines.size() ? l.lines[line].begin : 0);
    }
    case EditKey::End: {
        const uint32_t line = l.charLine.empty() ? 0 : l.charLine[m_caret];
        return move(line < l.lines.size() ? l.lines[line].end : n);
    }
    case EditKey::Up:
    case EditKey::Down: {
        if (l.lines.empty())
            return false;
        const uint32_t line = l.charLine[m_caret];
        // Up on the first line goes to the start of the text, Down on the last line to its end.
        if ((key == EditKey::Up && line == 0) || (key == EditKey::Down && line + 1 >= l.lines.size()))
            return move(key == EditKey::Up ? 0 : n);
        const LayoutLine& target = l.lines[key == EditKey::Up ? line - 1 : line + 1];
        const float x = l.caretX[m_caret];
        // Finds the position in the target line whose x is nearest to the caret's. The strict
        // comparison lets the earlier position win a tie.
        size_t best = target.begin;
        for (size_t i = target.begin; i <= target.end && i <= n; ++i)
            if (std::abs(l.caretX[i] - x) < std::abs(l.caretX[best] - x))
                best = i;
        return move(best);
    }
    case EditKey::Enter:
        return typeChar(U'\r');
    case EditKey::SelectAll:
        m_selAnchor = 0;
        m_caret = n;
        return false;
    }
    return false;
}

size_t TextField::charIndexAt(float x, float y)
{
    const TextLayoutResult& l = layout();
    if (l.lines.empty())
        return 0;
    // Layout y at the top of the box: the first visible line's top less the gutter. Adding it to
    // the point's y, and m_hscroll to its x, turns box coordinates into layout ones.
    const float top = l.lines[size_t(std::clamp(m_scroll, 1, int(l.lines.size())) - 1)].top - kGutter;
    const float yy = y + top;
    size_t line = 0;
    // Picks the last line whose top is not below the point, so a point above the text falls on the
    // first line and one below it on the last.
    while (line + 1 < l.lines.size() && yy >= l.lines[line + 1].top)
        ++line;
    const LayoutLine& ln = l.lines[line];
    const float xx = x + float(m_hscroll);
    // For a character from x 10 to 18 the middle is 14: a point at 13 puts the caret before it,
    // one at 14 after it.
    size_t best = ln.begin;
    for (size_t i = ln.begin; i <= ln.end && i < l.caretX.size(); ++i) {
        // The caret goes before the character whose middle is right of the point.
        if (i < ln.end && (l.caretX[i] + l.caretX[i + 1]) / 2 <= xx)
            best = i + 1;
    }
    return best;
}

std::string TextField::linkAt(float x, float y, std::string* target)
{
    const TextLayoutResult& l = layout();
    if (l.lines.empty())
        return {};
    const float top = l.lines[size_t(std::clamp(m_scroll, 1, int(l.lines.size())) - 1)].top - kGutter;
    const float yy = y + top;
    if (yy < l.lines.front().top)
        return {};
    size_t line = 0;
    while (line + 1 < l.lines.size() && yy >= l.lines[line + 1].top)
        ++line;
    const LayoutLine& ln = l.lines[line];
    const float xx = x + float(m_hscroll);
    // The character whose box holds the point, if any.
    for (size_t i = ln.begin; i < ln.end && i + 1 < l.caretX.size(); ++i) {
        // Half-open, so a point on the border of two characters belongs to the right one. Left of
        // the line or past its end nothing matches, where charIndexAt() would give the nearest
        // position.
        if (l.caretX[i] <= xx && xx < l.caretX[i + 1]) {
            TextFormat f = getTextFormat(i, i + 1);
            if (!f.url || f.url->empty())
                return {};
            // `target` is written only when a link is found; otherwise the caller's string stays
            // as it was.
            if (target)
                *target = f.target.value_or(std::string());
            return *f.url;
        }
    }
    return {};
}

void TextField::mouseDown(float x, float y, bool shift)
{
    if (!selectable && !input)
        return;
    // Without shift the anchor is dropped here too, and mouseDrag() then moves the caret alone,
    // which spans the selection.
    m_caret = charIndexAt(x, y);
    if (!shift)
        m_selAnchor = m_caret;
}

void TextField::mouseDrag(float x, float y)
{
    if (!selectable && !input)
        return;
    m_caret = charIndexAt(x, y);
}

void TextField::ensureCaretVisible()
{
    const TextLayoutResult& l = layout();
    if (l.lines.empty() || m_caret >= l.charLine.size())
        return;
    // Layout lines count from 0, scroll positions from 1.
    const int line = int(l.charLine[m_caret]) + 1;
    if (line < m_scroll)
        m_scroll = line;
    // Steps line by line because bottomScroll() depends on m_scroll. Stopping at `line` ends the
    // loop even when the box is too low to show one whole line.
    while (m_scroll < line && bottomScroll() < line)
        ++m_scroll;
    const float visible = float(m_box.width() / kTwips) - 2 * kGutter;
    // Scrolls just far enough to bring the caret to the nearer edge: at 120.5 with 96 visible
    // pixels, m_hscroll becomes 25.
    const float cx = l.caretX[m_caret] - kGutter;
    if (cx < float(m_hscroll))
        m_hscroll = int(std::floor(cx));
    else if (cx > float(m_hscroll) + visible)
        m_hscroll = int(std::ceil(cx - visible));
    m_hscroll = std::max(0, m_hscroll);
    m_textShape.reset();
}

void TextField::drawSelection(gfx::DisplayList& out, const gfx::Matrix& toDevice, double dx, double dy)
{
    // The selected characters of each line, as one box per line from the top
    // of the line to its descent; a selected paragraph end adds a space's
    // worth after the last character so an empty selected line still shows.
    const TextLayoutResult& l = layout();
    const size_t b = selectionBegin(), e = selectionEnd();
    gfx::Path boxes;
    for (const LayoutLine& ln : l.lines) {
        const size_t from = std::max(b, ln.begin), to = std::min(e, ln.end);
        // True when the line's closing '\r' is itself selected. A line that ends by wrapping has
        // no '\r' there and gets no extra width.
        const bool selectsEnd = ln.end < e && ln.end >= b && ln.end < m_text.text.size() && m_text.text[ln.end] == U'\r';
        if (from >= to && !selectsEnd)
            continue;
        if (to >= l.caretX.size() || from >= l.caretX.size())
            continue;
        // On an empty selected line both x are equal, and the ascent alone gives the box its
        // width: 12 pixels of ascent make it 4 wide.
        double x0 = l.caretX[std::min(from, to)], x1 = l.caretX[to];
        if (selectsEnd)
            x1 += ln.ascent / 3;
        const double y0 = ln.top, y1 = ln.top + ln.ascent + ln.descent;
        // Field twips, cut to the box (scrolled-away parts do not show).
        const gfx::Rect r{std::max(m_box.x0, dx + x0 * kTwips), std::max(m_box.y0, dy + y0 * kTwips),
                          std::min(m_box.x1, dx + x1 * kTwips), std::min(m_box.y1, dy + y1 * kTwips)};
        if (!r.isEmpty())
            boxes.addRect(r.x0, r.y0, r.x1, r.y1);
    }
    if (boxes.verbs().empty())
        return;
    // Flash shows a selection by inverting what lies under it: the background
    // turns dark and the text light.
    auto s = std::make_shared<gfx::Shape>();
    s->addFill(std::move(boxes), gfx::FillStyle::solid(gfx::Rgba(255, 255, 255)));
    out.beginLayer(gfx::BlendMode::Invert);
    out.drawShape(s, toDevice);
    out.endLayer();
}

// Paints from back to front: background, then text and caret inside a mask of the box, then the
// inverted selection, and the border last so that nothing covers it.
void TextField::draw(gfx::DisplayList& out, const gfx::Matrix& toDevice, const gfx::ColorTransform& cxform)
{
    if (background)
        out.drawShape(rectShape(m_box, gfx::Rgba::fromRgb(backgroundColor)), toDevice, cxform);
    const TextLayoutResult& l = layout();

    // The visible part of the text: scrolled, clipped to the box.
    if (!m_textShape)
        m_textShape = textToShape(l);
    const float scrollTop = l.lines.empty() ? 0 : l.lines[size_t(std::clamp(m_scroll, 1, int(l.lines.size())) - 1)].top - kGutter;
    // Places the text's origin at the box corner, shifted by the scroll offsets in twips: an
    // m_hscroll of 10 moves it 200 twips left.
    const gfx::Matrix textMatrix = toDevice * gfx::Matrix::translate(m_box.x0 - m_hscroll * kTwips, m_box.y0 - scrollTop * kTwips);
    const bool hasText = !m_textShape->isEmpty();
    const bool showCaret = m_focused && input && selectionBegin() == selectionEnd();
    const bool showSelection = m_focused && selectionBegin() != selectionEnd();
    // The caret has to open the mask as well, or an empty focused input field would show none.
    if (hasText || showCaret || showSelection) {
        out.beginMask();
        out.drawShape(rectShape(m_box, gfx::Rgba(0, 0, 0)), toDevice);
        out.beginMasked();
        if (hasText)
            out.drawShape(m_textShape, textMatrix, cxform);
        if (showCaret && m_caret < l.caretX.size()) {
            const uint32_t line = l.charLine[m_caret];
            if (line < l.lines.size()) {
                const LayoutLine& ln = l.lines[line];
                const double x = l.caretX[m_caret];
                // One pixel wide and as high as the line's ascent and descent. It uses the text's
                // matrix, so it scrolls along and the mask cuts it.
                gfx::Rect caret{x * kTwips, ln.top * kTwips, (x + 1) * kTwips, (ln.top + ln.ascent + ln.descent) * kTwips};
                out.drawShape(rectShape(caret, gfx::Rgba::fromRgb(m_newFormat.color.value_or(0))), textMatrix, cxform);
            }
        }
        out.endMask();
    }
    // Outside the text's mask: the inversion needs what lies under the field.
    if (showSelection)
        drawSelection(out, toDevice, m_box.x0 - m_hscroll * kTwips, m_box.y0 - scrollTop * kTwips);
    if (border) {
        auto s = std::make_shared<gfx::Shape>();
        gfx::Path p;
        p.addRect(m_box.x0, m_box.y0, m_box.x1, m_box.y1);
        gfx::LineStyle ls;
        ls.hairline = true;
        ls.color = gfx::Rgba::fromRgb(borderColor);
        s->addStroke(std::move(p), ls);
        out.drawShape(s, toDevice, cxform);
    }
}

} // namespace rt::text

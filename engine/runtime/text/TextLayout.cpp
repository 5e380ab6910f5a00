#include "runtime/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace rt::text {

int DeviceGlyphSource::faceOf(const TextFormat& f)
{
    return m_fonts.face(f.font.value_or("_sans"), f.bold.value_or(false), f.italic.value_or(false));
}

const GlyphOutline* DeviceGlyphSource::glyph(const TextFormat& format, char32_t ch)
{
    return &m_fonts.glyph(faceOf(format), ch);
}

FaceMetrics DeviceGlyphSource::metrics(const TextFormat& format)
{
    return m_fonts.metrics(faceOf(format));
}

float DeviceGlyphSource::kerning(const TextFormat& format, char32_t left, char32_t right)
{
    return m_fonts.kerning(faceOf(format), left, right);
}

int TextLayoutResult::maxScroll(double boxHeight) const
{
    // Flash counts the lines that fit the box from the top and lets the
    // scroll go that many short of the end: with mixed line heights the last
    // page may show fewer lines than would fit.
    // The empty line after a text's last paragraph end is not scrolled to.
    if (lines.empty())
        return 1;
    size_t count = lines.size();
    if (count > 1 && lines.back().begin == lines.back().end && lines.back().begin == caretX.size() - 1
        && lines[count - 2].end < lines.back().begin)
        --count;
    const int fromTop = bottomScroll(1, boxHeight);
    return std::max(1, int(count) - fromTop + 1);
}

int TextLayoutResult::bottomScroll(int scroll, double boxHeight) const
{
    if (lines.empty())
        return 1;
    const size_t first = size_t(std::clamp(scroll, 1, int(lines.size())) - 1);
    const float origin = lines[first].top;
    const double visible = boxHeight - 2 * kGutter;
    size_t last = first;
    for (size_t i = first; i < lines.size(); ++i) {
        if (lines[i].top - origin + lines[i].ascent + lines[i].descent > visible + 0.01 && i > first)
            break;
        last = i;
    }
    return int(last) + 1;
}

namespace {

struct Measured {
    char32_t ch;
    size_t index;
    const TextFormat* format;
    const GlyphOutline* glyph;
    float advance; // pixels, with letter spacing and kerning to the next
};

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0xA0; }

// Glyph advances and line metrics are kept in whole twips, the fraction
// dropped (pixels in, pixels out).
float toTwips(float px) { return std::floor(px * 20.f + 1e-3f) / 20.f; }

} // namespace

TextLayoutResult layoutText(const StyledText& text, const LayoutBox& box, GlyphSource& glyphs)
{
    TextLayoutResult out;
    const std::u32string& s = text.text;
    out.caretX.assign(s.size() + 1, kGutter);
    out.charLine.assign(s.size() + 1, 0);
    float y = kGutter;
    size_t paraStart = 0;

    while (paraStart <= s.size()) {
        size_t paraEnd = s.find(U'\r', paraStart);
        const bool lastParagraph = paraEnd == std::u32string::npos;
        if (lastParagraph)
            paraEnd = s.size();
        const TextFormat& pf = text.formatAt(paraStart);
        const float left = kGutter + float(pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0));
        const float right = float(box.width) - kGutter - float(pf.rightMargin.value_or(0));
        const float indent = float(pf.indent.value_or(0));

        // Measure the paragraph.
        std::vector<Measured> m;
        m.reserve(paraEnd - paraStart);
        for (size_t i = paraStart; i < paraEnd; ++i) {
            const TextFormat& f = text.formatAt(i);
            const char32_t ch = box.password ? U'*' : s[i];
            const float size = float(f.size.value_or(12));
            const GlyphOutline* g = glyphs.glyph(f, ch);
            float adv = g ? toTwips(g->advance * size) : 0;
            if (ch == U'\t') {
                // Tabs go to the next stop: the field's stops, else every 40 pixels.
                adv = 0;
            }
            adv += float(f.letterSpacing.value_or(0));
            if (f.kerning.value_or(false) && i + 1 < paraEnd)
                adv += glyphs.kerning(f, ch, box.password ? U'*' : s[i + 1]) * size;
            m.push_back({ch, i, &f, g, adv});
        }

        // Break into lines.
        size_t k = 0;
        bool firstLine = true;
        do {
            const float lineLeft = left + (firstLine ? indent : 0);
            const float avail = std::max(1.f, right - lineLeft);
            size_t lineEnd = k;
            size_t lastBreak = std::u32string::npos;
            float pen = 0;
            while (lineEnd < m.size()) {
                float adv = m[lineEnd].advance;
                if (m[lineEnd].ch == U'\t') {
                    const auto& stops = m[lineEnd].format->tabStops;
                    float next = 0;
                    bool found = false;
                    if (stops)
                        for (int st : *stops)
                            if (float(st) > pen + 0.01f) { next = float(st); found = true; break; }
                    if (!found)
                        next = (std::floor(pen / 40.f) + 1) * 40.f;
                    adv = next - pen;
                    m[lineEnd].advance = adv;
                }
                if (box.wordWrap && pen + adv > avail && lineEnd > k && !isSpace(m[lineEnd].ch))
                    break;
                if (isSpace(m[lineEnd].ch))
                    lastBreak = lineEnd;
                pen += adv;
                ++lineEnd;
            }
            size_t next = lineEnd;
            if (lineEnd < m.size()) {
                // Wrap at the last space when there is one; the space stays on the line.
                if (lastBreak != std::u32string::npos && lastBreak >= k) {
                    lineEnd = lastBreak + 1;
                    next = lineEnd;
                }
            }
            float width = 0;
            float ascent = 0, descent = 0, leading = 0;
            for (size_t i = k; i < lineEnd; ++i)
                width += m[i].advance;
            // Trailing spaces do not count for alignment.
            float visibleWidth = width;
            for (size_t i = lineEnd; i > k && isSpace(m[i - 1].ch); --i)
                visibleWidth -= m[i - 1].advance;
            // Line metrics from the largest format on the line (or the paragraph's when empty).
            auto takeMetrics = [&](const TextFormat& f) {
                const FaceMetrics fm = glyphs.metrics(f);
                const float size = float(f.size.value_or(12));
                ascent = std::max(ascent, toTwips(fm.ascent * size));
                descent = std::max(descent, toTwips(fm.descent * size));
                leading = std::max(leading, float(f.leading.value_or(0)));
            };
            if (k == lineEnd)
                takeMetrics(text.formatAt(std::min(paraStart + k, s.empty() ? 0 : s.size() - 1)));
            for (size_t i = k; i < lineEnd; ++i)
                takeMetrics(*m[i].format);

            float x = lineLeft;
            float extraPerSpace = 0;
            const Align align = pf.align.value_or(Align::Left);
            if (align == Align::Right)
                x += std::max(0.f, avail - visibleWidth);
            else if (align == Align::Center)
                x += std::max(0.f, (avail - visibleWidth) / 2);
            else if (align == Align::Justify && next < m.size()) {
                int spaces = 0;
                for (size_t i = k; i + 1 < lineEnd; ++i)
                    spaces += isSpace(m[i].ch) ? 1 : 0;
                if (spaces > 0)
                    extraPerSpace = std::max(0.f, avail - visibleWidth) / float(spaces);
            }

            LayoutLine line;
            line.begin = paraStart + k;
            line.end = paraStart + lineEnd;
            line.x = x;
            line.top = y;
            line.ascent = ascent;
            line.descent = descent;
            line.leading = leading;
            line.width = visibleWidth;
            const float baseline = y + ascent;
            float penX = x;
            const uint32_t lineNo = uint32_t(out.lines.size());
            for (size_t i = k; i < lineEnd; ++i)
                out.charLine[paraStart + i] = lineNo;
            if (lineEnd == m.size()) // the paragraph end belongs to its last line
                out.charLine[paraStart + lineEnd] = lineNo;
            for (size_t i = k; i < lineEnd; ++i) {
                const Measured& g = m[i];
                out.caretX[g.index] = penX;
                const TextFormat& f = *g.format;
                if (g.glyph && !g.glyph->empty())
                    out.glyphs.push_back({g.glyph, penX, baseline, float(f.size.value_or(12)), f.color.value_or(0), g.index});
                float adv = g.advance;
                if (isSpace(g.ch) && i + 1 < lineEnd)
                    adv += extraPerSpace;
                if (f.underline.value_or(false)) {
                    const float size = float(f.size.value_or(12));
                    out.underlines.push_back({penX, penX + adv, baseline + std::max(1.f, size * 0.1f),
                                              std::max(1.f, size / 16.f), f.color.value_or(0)});
                }
                penX += adv;
            }
            if (paraStart + lineEnd <= s.size())
                out.caretX[paraStart + lineEnd] = penX;
            // The text's width counts a line's trailing spaces, except (from
            // SWF 8 on) on a line aligned right or centred.
            const bool trimmed = box.swfVersion >= 8 && (align == Align::Right || align == Align::Center);
            out.textWidth = std::max(out.textWidth, trimmed ? visibleWidth : width);
            out.lines.push_back(line);
            y += ascent + descent + leading;
            k = next;
            firstLine = false;
        } while (k < m.size());

        if (lastParagraph)
            break;
        paraStart = paraEnd + 1;
        if (paraStart == s.size() && !s.empty()) {
            // A text ending with a paragraph end shows one more, empty line.
            const TextFormat& f = text.formatAt(s.size() - 1);
            const FaceMetrics fm = glyphs.metrics(f);
            const float size = float(f.size.value_or(12));
            LayoutLine line;
            line.begin = line.end = s.size();
            line.x = left;
            line.top = y;
            line.ascent = toTwips(fm.ascent * size);
            line.descent = toTwips(fm.descent * size);
            line.leading = float(f.leading.value_or(0));
            out.caretX[s.size()] = left;
            out.charLine[s.size()] = uint32_t(out.lines.size());
            out.lines.push_back(line);
            y += line.ascent + line.descent + line.leading;
            break;
        }
    }
    // The last line's leading is not part of the height of several lines;
    // a single line counts its own. An empty text has no height at all.
    if (!out.lines.empty() && !s.empty())
        out.textHeight = y - kGutter - (out.lines.size() > 1 ? out.lines.back().leading : 0);
    return out;
}

} // namespace rt::text

/*
 * Edits and queries the formats of styled text, and converts strings between UTF-8 and UTF-32.
 * StyledText keeps its characters and a sorted list of format ranges that must change together:
 * replace rebuilds both, while applyFormat touches only the ranges. Both build a new list from the
 * old one and finish in normalize, which drops empty ranges and joins equal neighbours. formatAt
 * relies on that order for its binary search. Partly set formats enter through mergeFrom, so
 * ranges that were fully resolved stay so.
 */
#include "runtime/text/TextFormat.h"
#include "base/Utf8.h"

#include <algorithm>

namespace rt::text {

void TextFormat::mergeFrom(const TextFormat& o)
{
// Tests whether the field is present, not its value: a bold of false in `o` still overrides true
// here. Fields unset in `o` stay as they are.
#define VELLUMO_MERGE(f) if (o.f) f = o.f;
    VELLUMO_MERGE(font) VELLUMO_MERGE(size) VELLUMO_MERGE(color) VELLUMO_MERGE(bold) VELLUMO_MERGE(italic)
    VELLUMO_MERGE(underline) VELLUMO_MERGE(url) VELLUMO_MERGE(target) VELLUMO_MERGE(align)
    VELLUMO_MERGE(leftMargin) VELLUMO_MERGE(rightMargin) VELLUMO_MERGE(indent) VELLUMO_MERGE(blockIndent)
    VELLUMO_MERGE(leading) VELLUMO_MERGE(letterSpacing) VELLUMO_MERGE(bullet) VELLUMO_MERGE(kerning)
    VELLUMO_MERGE(tabStops)
#undef VELLUMO_MERGE
}

// Fields unset on both sides count as equal and stay unset; a field set on one side only is
// cleared. Folding a range's formats together this way leaves what they share. A new TextFormat
// field has to be added to this list and to mergeFrom's, whereas the defaulted operator== picks it
// up by itself.
void TextFormat::intersectWith(const TextFormat& o)
{
#define VELLUMO_KEEP(f) if (f != o.f) f.reset();
    VELLUMO_KEEP(font) VELLUMO_KEEP(size) VELLUMO_KEEP(color) VELLUMO_KEEP(bold) VELLUMO_KEEP(italic)
    VELLUMO_KEEP(underline) VELLUMO_KEEP(url) VELLUMO_KEEP(target) VELLUMO_KEEP(align)
    VELLUMO_KEEP(leftMargin) VELLUMO_KEEP(rightMargin) VELLUMO_KEEP(indent) VELLUMO_KEEP(blockIndent)
    VELLUMO_KEEP(leading) VELLUMO_KEEP(letterSpacing) VELLUMO_KEEP(bullet) VELLUMO_KEEP(kerning)
    VELLUMO_KEEP(tabStops)
#undef VELLUMO_KEEP
}

TextFormat TextFormat::fieldDefaults()
{
    TextFormat f;
    f.font = "Times New Roman";
    f.size = 12;
    f.color = 0x000000;
    f.bold = false;
    f.italic = false;
    f.underline = false;
    f.url = "";
    f.target = "";
    f.align = Align::Left;
    f.leftMargin = 0;
    f.rightMargin = 0;
    f.indent = 0;
    f.blockIndent = 0;
    f.leading = 0;
    f.letterSpacing = 0;
    f.bullet = false;
    f.kerning = false;
    // Present but empty, which comparison treats as different from an unset field.
    f.tabStops = std::vector<int>{};
    return f;
}

const TextFormat& StyledText::formatAt(size_t index) const
{
    // Static because a reference is returned; it must outlive the call.
    static const TextFormat kDefaults = TextFormat::fieldDefaults();
    if (ranges.empty())
        return kDefaults;
    // The ranges are sorted and contiguous: the one holding `index` is the
    // last that begins at or before it (layout and htmlText ask for every
    // character, so a linear scan would make long styled texts quadratic).
    auto it = std::upper_bound(ranges.begin(), ranges.end(), index,
                               [](size_t i, const FormatRange& r) { return i < r.begin; });
    // The first test must come first, since `it - 1` is invalid at the beginning. An index at or
    // past the end gets the last range's format, which is what a caret after the text needs.
    if (it == ranges.begin() || index >= (it - 1)->end)
        return ranges.back().format;
    return (it - 1)->format;
}

void StyledText::replace(size_t begin, size_t end, const std::u32string& inserted, const TextFormat& format)
{
    // Clamping makes an `end` below `begin` a pure insertion at `begin`.
    begin = std::min(begin, text.size());
    end = std::clamp(end, begin, text.size());
    text.replace(begin, end - begin, inserted);
    const size_t removed = end - begin;
    std::vector<FormatRange> out;
    for (const auto& r : ranges) {
        // The parts of r before `begin` and after `end`, shifted.
        if (r.begin < begin)
            out.push_back({r.begin, std::min(r.end, begin), r.format});
        // With [0,10) in one range, replacing [2,5) by four characters leaves [0,2) and moves the
        // tail to [5-3+4, 10-3+4) = [6,11). Adding the new [2,6) closes the gap.
        if (r.end > end)
            out.push_back({std::max(r.begin, end) - removed + inserted.size(), r.end - removed + inserted.size(), r.format});
    }
    // The format is stored as given, with no unset fields filled in, so callers should pass a
    // resolved one.
    if (!inserted.empty())
        out.push_back({begin, begin + inserted.size(), format});
    // The new range was appended last, and tails may precede it, so order is restored before
    // normalize compares neighbours.
    std::sort(out.begin(), out.end(), [](const FormatRange& a, const FormatRange& b) { return a.begin < b.begin; });
    ranges = std::move(out);
    normalize();
}

void StyledText::applyFormat(size_t begin, size_t end, const TextFormat& format)
{
    end = std::min(end, text.size());
    if (begin >= end)
        return;
    std::vector<FormatRange> out;
    for (const auto& r : ranges) {
        if (r.end <= begin || r.begin >= end) {
            out.push_back(r);
            continue;
        }
        if (r.begin < begin)
            out.push_back({r.begin, begin, r.format});
        // Only the overlap takes the new fields: applying to [3,6) inside [0,10) gives [0,3),
        // [3,6) and [6,10), the outer two unchanged.
        FormatRange mid{std::max(r.begin, begin), std::min(r.end, end), r.format};
        mid.format.mergeFrom(format);
        out.push_back(mid);
        if (r.end > end)
            out.push_back({end, r.end, r.format});
    }
    ranges = std::move(out);
    normalize();
}

void StyledText::normalize()
{
    std::vector<FormatRange> out;
    for (auto& r : ranges) {
        if (r.begin >= r.end)
            continue;
        // For example [0,3) A, [3,3) B, [3,7) A becomes [0,7) A, because the empty range is
        // skipped before the comparison.
        if (!out.empty() && out.back().end == r.begin && out.back().format == r.format)
            out.back().end = r.end;
        else
            out.push_back(r);
    }
    ranges = std::move(out);
}

std::u32string utf8ToUtf32(const std::string& s)
{
    std::u32string out;
    // Each step consumes at least one byte per character written, so the byte count is an upper
    // bound.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        for (int k = 1; k <= extra; ++k) {
            if (i + size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        }
        // Only the lead byte is skipped after a broken or cut-off sequence, so decoding resumes at
        // the very next byte and a valid character there survives.
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string utf32ToUtf8(const std::u32string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        base::appendUtf8(out, c);
    return out;
}

} // namespace rt::text

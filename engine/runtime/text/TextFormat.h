#pragma once
// TextFormat: the character and paragraph attributes of a text field's text, as
// ActionScript's TextFormat object and the HTML subset of text fields set them.
// Every field is optional: a format applied to a range changes only what it
// sets; a fully resolved format (every field present) describes one character.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rt::text {

enum class Align : uint8_t { Left, Right, Center, Justify };

struct TextFormat {
    std::optional<std::string> font;
    std::optional<double> size;  // pixels (Flash's points are stage pixels)
    std::optional<uint32_t> color; // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<std::string> url;
    std::optional<std::string> target;
    std::optional<Align> align;
    std::optional<double> leftMargin;  // pixels
    std::optional<double> rightMargin; // pixels
    std::optional<double> indent;      // pixels, first line of a paragraph
    std::optional<double> blockIndent; // pixels, the whole paragraph
    std::optional<double> leading;     // pixels between lines
    std::optional<double> letterSpacing; // pixels between characters
    std::optional<bool> bullet;
    std::optional<bool> kerning;
    std::optional<std::vector<int>> tabStops; // pixels

    // Sets every field that `other` has.
    void mergeFrom(const TextFormat& other);
    // Keeps only the fields on which this format and `other` agree (as
    // getTextFormat reports a range of mixed formats).
    void intersectWith(const TextFormat& other);
    bool operator==(const TextFormat&) const = default;

    // The defaults of a new text field: Times New Roman 12, black, left.
    static TextFormat fieldDefaults();
};

// One character's format index into a table, so a long text does not carry a
// format per character.
struct FormatRange {
    size_t begin = 0, end = 0; // character indices, end exclusive
    TextFormat format;         // resolved
};

// Text with formats, as a text field keeps it. Paragraphs end with '\r'.
struct StyledText {
    std::u32string text;
    std::vector<FormatRange> ranges; // cover [0, text.size()) without gaps, in order

    // The resolved format of one character (the last range's for the end).
    const TextFormat& formatAt(size_t index) const;
    // Replaces [begin, end) with `inserted`, all in `format`.
    void replace(size_t begin, size_t end, const std::u32string& inserted, const TextFormat& format);
    // Applies the set fields of `format` to [begin, end).
    void applyFormat(size_t begin, size_t end, const TextFormat& format);
    // Joins neighbouring ranges whose formats are equal.
    void normalize();
};

std::u32string utf8ToUtf32(const std::string& s);
std::string utf32ToUtf8(const std::u32string& s);

} // namespace rt::text

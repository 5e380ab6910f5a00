#pragma once
// The shared building blocks of SWF records: rectangles, colours, matrices,
// colour transforms, gradients, fill and line styles, shapes, filters, clip
// and button actions, sound info, text records. They are plain values with
// defaulted comparison, so a parsed movie can be compared with a re-parsed one.
// Fields keep the raw integers of the file (twips, 8.8 and 16.16 fixed point)
// so that writing a record back loses nothing; the bit widths the file used
// are not kept: the writer chooses the smallest that hold the values.

#include "base/Arena.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace swf {

// The lists that a shape-heavy movie holds by the thousand (edges, style
// changes, fill and line styles, gradient stops) are vectors whose memory a
// parsed movie takes from its own arena (Movie::arena); built by hand they
// live on the heap like any vector. Either way they are vectors: index them,
// walk them, assign them with assign().
template <typename T> using RecordVector = std::vector<T, base::ArenaAllocator<T>>;

// Float fields compare by their bits, so that a NaN read from a file equals
// itself after a round trip.
inline bool sameFloatBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool sameFloatBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Rectangle in twips.
struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool operator==(const Rect&) const = default;
    int32_t width() const { return xMax - xMin; }
    int32_t height() const { return yMax - yMin; }
};

// Colour with straight (not premultiplied) alpha; RGB records read alpha 255.
struct RGBA {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const RGBA&) const = default;
};

// 2x3 affine matrix. Scales and skews in 16.16 fixed point, translation in twips.
// x' = x * scaleX + y * rotateSkew1 + translateX; y' = x * rotateSkew0 + y * scaleY + translateY.
struct Matrix {
    int32_t scaleX = 65536, scaleY = 65536;
    int32_t rotateSkew0 = 0, rotateSkew1 = 0;
    int32_t translateX = 0, translateY = 0;
    bool operator==(const Matrix&) const = default;
    static Matrix translate(int32_t x, int32_t y) { Matrix m; m.translateX = x; m.translateY = y; return m; }
};

// Colour transform: c' = c * mult / 256 + add, per channel. Multipliers 8.8 fixed point.
// Records without alpha leave the alpha terms at their identity.
struct CXForm {
    int16_t redMult = 256, greenMult = 256, blueMult = 256, alphaMult = 256;
    int16_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;
    bool operator==(const CXForm&) const = default;
};

struct GradRecord {
    uint8_t ratio = 0; // 0..255 along the gradient
    RGBA color;
    bool operator==(const GradRecord&) const = default;
};

struct Gradient {
    uint8_t spreadMode = 0;        // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolationMode = 0; // 0 normal RGB, 1 linear RGB
    RecordVector<GradRecord> records;
    int16_t focalPoint = 0;        // 8.8, -1..1; focal radial gradients only
    bool operator==(const Gradient&) const = default;
};

namespace FillType {
constexpr uint8_t Solid = 0x00;
constexpr uint8_t LinearGradient = 0x10;
constexpr uint8_t RadialGradient = 0x12;
constexpr uint8_t FocalRadialGradient = 0x13;
constexpr uint8_t RepeatingBitmap = 0x40;
constexpr uint8_t ClippedBitmap = 0x41;
constexpr uint8_t NonSmoothedRepeatingBitmap = 0x42;
constexpr uint8_t NonSmoothedClippedBitmap = 0x43;
inline bool isGradient(uint8_t t) { return t == LinearGradient || t == RadialGradient || t == FocalRadialGradient; }
inline bool isBitmap(uint8_t t) { return t >= RepeatingBitmap && t <= NonSmoothedClippedBitmap; }
} // namespace FillType

struct FillStyle {
    uint8_t type = FillType::Solid; // a FillType value
    RGBA color;                     // solid fills
    Matrix matrix;                  // gradient or bitmap matrix
    Gradient gradient;              // gradient fills
    uint16_t bitmapId = 0;          // bitmap fills; 0xFFFF means none
    bool operator==(const FillStyle&) const = default;
};

// Line style of shapes 1-3 (width and colour) and of DefineShape4 (all fields).
struct LineStyle {
    uint16_t width = 20; // twips
    RGBA color;
    // DefineShape4 only:
    uint8_t startCapStyle = 0; // 0 round, 1 none, 2 square
    uint8_t joinStyle = 0;     // 0 round, 1 bevel, 2 miter
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    uint8_t endCapStyle = 0;
    uint16_t miterLimitFactor = 0; // 8.8, miter joins only
    bool hasFill = false;          // stroke painted with `fill` instead of `color`
    FillStyle fill;
    bool operator==(const LineStyle&) const = default;
};

struct ShapeStyles {
    RecordVector<FillStyle> fills;
    RecordVector<LineStyle> lines;
    bool operator==(const ShapeStyles&) const = default;
};

// Shape records come in two kinds, kept apart: the edges, which are most of
// a shape, as small plain records in one vector, and the style changes (pen
// moves, style switches, new style sets) in a second one, each knowing the
// edge it comes before. Together they are the records in file order.

// A straight edge moves the pen by (deltaX, deltaY); a curved edge has its
// control point at (deltaX, deltaY) from the pen and its anchor at
// (anchorDeltaX, anchorDeltaY) from the control point. Deltas in twips.
struct ShapeEdge {
    int32_t deltaX = 0, deltaY = 0;
    int32_t anchorDeltaX = 0, anchorDeltaY = 0; // curved edges only
    bool curved = false;
    bool operator==(const ShapeEdge&) const = default;

    static ShapeEdge straight(int32_t dx, int32_t dy) { return {dx, dy, 0, 0, false}; }
    static ShapeEdge curve(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) { return {cdx, cdy, adx, ady, true}; }
};

// A style change record; the flags say which of its fields are present.
struct StyleChange {
    uint32_t edge = 0; // comes before Shape::edges[edge] (== edges.size(): after the last edge)
    bool hasMove = false, hasFill0 = false, hasFill1 = false, hasLine = false, hasNewStyles = false;
    int32_t moveX = 0, moveY = 0;            // absolute, twips
    uint32_t fill0 = 0, fill1 = 0, line = 0; // 1-based style indices, 0 = none
    uint32_t newStylesIndex = 0;             // into Shape::newStyles when hasNewStyles
    bool operator==(const StyleChange&) const = default;
};

// Shape records (the end record is implied) and the style sets that style
// changes with new styles bring in, in order.
struct Shape {
    RecordVector<ShapeEdge> edges;
    RecordVector<StyleChange> changes; // in file order: `edge` never decreases
    std::vector<ShapeStyles> newStyles;
    bool operator==(const Shape&) const = default;

    size_t recordCount() const { return edges.size() + changes.size(); }

    // Appending in file order: a style change goes before the next edge.
    StyleChange& addChange(StyleChange c = {})
    {
        c.edge = uint32_t(edges.size());
        changes.push_back(c);
        return changes.back();
    }
    void addEdge(const ShapeEdge& e) { edges.push_back(e); }

    // Walks the records in file order, calling onChange(const StyleChange&)
    // and onEdge(const ShapeEdge&).
    template <typename OnChange, typename OnEdge> void forEachRecord(OnChange&& onChange, OnEdge&& onEdge) const
    {
        size_t e = 0;
        for (const StyleChange& c : changes) {
            for (const size_t stop = std::min<size_t>(c.edge, edges.size()); e < stop; ++e)
                onEdge(edges[e]);
            onChange(c);
        }
        for (; e < edges.size(); ++e)
            onEdge(edges[e]);
    }
};

struct ShapeWithStyle {
    ShapeStyles styles; // the initial style set
    Shape shape;
    bool operator==(const ShapeWithStyle&) const = default;
};

// Morph shapes: each value has a start and an end state.
struct MorphGradRecord {
    uint8_t startRatio = 0; RGBA startColor;
    uint8_t endRatio = 0; RGBA endColor;
    bool operator==(const MorphGradRecord&) const = default;
};

struct MorphFillStyle {
    uint8_t type = FillType::Solid;
    RGBA startColor, endColor;
    Matrix startMatrix, endMatrix;
    uint8_t spreadMode = 0, interpolationMode = 0;
    std::vector<MorphGradRecord> gradient;
    int16_t startFocalPoint = 0, endFocalPoint = 0; // 8.8, focal gradients only
    uint16_t bitmapId = 0;
    bool operator==(const MorphFillStyle&) const = default;
};

struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20; // twips
    RGBA startColor, endColor;
    // DefineMorphShape2 only:
    uint8_t startCapStyle = 0, joinStyle = 0;
    bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
    uint8_t endCapStyle = 0;
    uint16_t miterLimitFactor = 0; // 8.8
    bool hasFill = false;
    MorphFillStyle fill;
    bool operator==(const MorphLineStyle&) const = default;
};

// Filters of PlaceObject3 and DefineButton2 records, one struct for all kinds.
namespace FilterType {
constexpr uint8_t DropShadow = 0, Blur = 1, Glow = 2, Bevel = 3, GradientGlow = 4, Convolution = 5, ColorMatrix = 6, GradientBevel = 7;
}

struct Filter {
    uint8_t type = FilterType::Blur; // a FilterType value
    RGBA color;                      // drop shadow, glow; the shadow colour of a bevel
    RGBA highlightColor;             // bevel
    std::vector<GradRecord> gradient; // gradient glow and bevel
    int32_t blurX = 0, blurY = 0;    // 16.16
    int32_t angle = 0;               // 16.16 radians
    int32_t distance = 0;            // 16.16 pixels
    int16_t strength = 0;            // 8.8
    bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
    uint8_t passes = 1;              // 5 bits (4 for bevels)
    // Convolution:
    uint8_t matrixX = 0, matrixY = 0;
    float divisor = 1, bias = 0;
    std::vector<float> matrix;       // convolution (matrixX * matrixY) or colour matrix (20)
    RGBA defaultColor;
    bool clamp = false, preserveAlpha = false;
    bool operator==(const Filter& o) const
    {
        return type == o.type && color == o.color && highlightColor == o.highlightColor && gradient == o.gradient &&
               blurX == o.blurX && blurY == o.blurY && angle == o.angle && distance == o.distance && strength == o.strength &&
               innerShadow == o.innerShadow && knockout == o.knockout && compositeSource == o.compositeSource && onTop == o.onTop &&
               passes == o.passes && matrixX == o.matrixX && matrixY == o.matrixY && sameFloatBits(divisor, o.divisor) &&
               sameFloatBits(bias, o.bias) && sameFloatBits(matrix, o.matrix) && defaultColor == o.defaultColor &&
               clamp == o.clamp && preserveAlpha == o.preserveAlpha;
    }
};

// Clip event flags of PlaceObject2/3 clip actions, in the 32-bit layout of
// SWF 6 and later; SWF 5's 16 bits are the upper half.
namespace ClipEvent {
constexpr uint32_t KeyUp = 1u << 31, KeyDown = 1u << 30, MouseUp = 1u << 29, MouseDown = 1u << 28;
constexpr uint32_t MouseMove = 1u << 27, Unload = 1u << 26, EnterFrame = 1u << 25, Load = 1u << 24;
constexpr uint32_t DragOver = 1u << 23, RollOut = 1u << 22, RollOver = 1u << 21, ReleaseOutside = 1u << 20;
constexpr uint32_t Release = 1u << 19, Press = 1u << 18, Initialize = 1u << 17, Data = 1u << 16;
constexpr uint32_t Construct = 1u << 10, KeyPress = 1u << 9, DragOut = 1u << 8;
} // namespace ClipEvent

// Action bytes are kept as they stand in the file (the AVM1 codec decodes them);
// `actionsOffset` is where they start in the uncompressed file.
struct ClipActionRecord {
    uint32_t events = 0; // ClipEvent flags
    uint8_t keyCode = 0; // with ClipEvent::KeyPress
    std::vector<uint8_t> actions;
    uint32_t actionsOffset = 0;
    bool operator==(const ClipActionRecord& o) const { return events == o.events && keyCode == o.keyCode && actions == o.actions; }
};

struct ClipActions {
    uint32_t allEvents = 0; // union of the records' events, as the file stores it
    std::vector<ClipActionRecord> records;
    bool operator==(const ClipActions&) const = default;
};

// Blend modes of PlaceObject3 and button records (0 and 1 both mean normal).
namespace BlendMode {
constexpr uint8_t Normal = 1, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6, Difference = 7;
constexpr uint8_t Add = 8, Subtract = 9, Invert = 10, Alpha = 11, Erase = 12, Overlay = 13, HardLight = 14;
} // namespace BlendMode

namespace ButtonState {
constexpr uint8_t Up = 1, Over = 2, Down = 4, HitTest = 8;
}

struct ButtonRecord {
    uint8_t states = 0; // ButtonState flags
    uint16_t characterId = 0;
    uint16_t placeDepth = 0;
    Matrix matrix;
    CXForm cxform;               // DefineButton2 only
    std::vector<Filter> filters; // DefineButton2 only
    uint8_t blendMode = 0;       // DefineButton2 only; 0 = not given
    bool operator==(const ButtonRecord&) const = default;
};

// Transition flags of a DefineButton2 condition action; the key code is
// bits 9..15 of `conditions`.
namespace ButtonCondition {
constexpr uint16_t IdleToOverDown = 1u << 15, OutDownToIdle = 1u << 14, OutDownToOverDown = 1u << 13;
constexpr uint16_t OverDownToOutDown = 1u << 12, OverDownToOverUp = 1u << 11, OverUpToOverDown = 1u << 10;
constexpr uint16_t OverUpToIdle = 1u << 9, IdleToOverUp = 1u << 8, OverDownToIdle = 1u << 0;
inline uint8_t keyCode(uint16_t conditions) { return uint8_t((conditions >> 1) & 0x7f); }
} // namespace ButtonCondition

struct ButtonCondAction {
    // The 16 condition bits in file order: IdleToOverDown is the top bit,
    // then ... IdleToOverUp, KeyPress (7 bits), OverDownToIdle.
    uint16_t conditions = 0;
    std::vector<uint8_t> actions;
    uint32_t actionsOffset = 0;
    bool operator==(const ButtonCondAction& o) const { return conditions == o.conditions && actions == o.actions; }
};

struct SoundEnvelope {
    uint32_t pos44 = 0; // position in 44 kHz samples
    uint16_t leftLevel = 0, rightLevel = 0; // 0..32768
    bool operator==(const SoundEnvelope&) const = default;
};

struct SoundInfo {
    bool syncStop = false, syncNoMultiple = false;
    std::optional<uint32_t> inPoint, outPoint; // 44 kHz samples
    std::optional<uint16_t> loopCount;
    std::vector<SoundEnvelope> envelope;
    bool operator==(const SoundInfo&) const = default;
};

struct GlyphEntry {
    uint32_t index = 0;  // into the font's glyph table
    int32_t advance = 0; // twips
    bool operator==(const GlyphEntry&) const = default;
};

// A run of glyphs of DefineText/DefineText2 with the style changes before it.
struct TextRecord {
    std::optional<uint16_t> fontId; // with textHeight
    std::optional<RGBA> color;
    std::optional<int16_t> xOffset, yOffset; // twips
    uint16_t textHeight = 0;                 // twips, when fontId is given
    std::vector<GlyphEntry> glyphs;
    bool operator==(const TextRecord&) const = default;
};

struct KerningRecord {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0; // font units
    bool operator==(const KerningRecord&) const = default;
};

// Metrics of DefineFont2/3 (font units: 1024 per em for DefineFont2, 20480 for DefineFont3).
struct FontLayout {
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<int16_t> advances; // one per glyph
    std::vector<Rect> bounds;      // one per glyph
    std::vector<KerningRecord> kerning;
    bool operator==(const FontLayout&) const = default;
};

struct ZoneData {
    uint16_t alignmentCoordinate = 0; // float16 bits
    uint16_t range = 0;               // float16 bits
    bool operator==(const ZoneData&) const = default;
};

// One glyph's zones: `count` entries of DefineFontAlignZones::zoneData from
// `first` (the tag keeps all glyphs' entries in one vector).
struct ZoneRecord {
    uint32_t first = 0;
    uint8_t count = 0; // writers put 2 (one zone for x, one for y)
    bool maskX = false, maskY = false;
    bool operator==(const ZoneRecord&) const = default;
};

struct AssetName {
    uint16_t id = 0;
    std::string name;
    bool operator==(const AssetName&) const = default;
};

} // namespace swf

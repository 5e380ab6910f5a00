#pragma once
// One record struct per tag code of TagCodes.h, named as the format names the
// tag. Tags of one family share a base (`ShapeDefinition`, `PlaceObjectRecord`,
// ...) so code that does not care about the version handles the base; the
// derived structs only tell the versions apart. Byte payloads (JPEG, PNG,
// zlib'd pixels, sound samples, action bytes) stay as the file stores them.
//
// Strings are UTF-8: SWF 6 and later store UTF-8; older movies' 8-bit strings
// were decoded with the code page the parser was given, and the writer
// encodes them back with it.

#include "swf/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swf {

struct Tag;

// A tag whose code nobody parses, or one kept raw on purpose: its body bytes.
struct UnknownTag {
    std::vector<uint8_t> data;
    bool operator==(const UnknownTag&) const = default;
};

struct End { bool operator==(const End&) const = default; };
struct ShowFrame { bool operator==(const ShowFrame&) const = default; };

// --- Shapes -----------------------------------------------------------------

// DefineShape 1-4. Version 1 has no alpha and at most 255 styles a set; 2
// allows more styles; 3 brings alpha; 4 brings edge bounds and line styles
// with caps, joins and fills.
struct ShapeDefinition {
    uint16_t shapeId = 0;
    Rect bounds;
    Rect edgeBounds; // DefineShape4: bounds without the strokes
    bool usesFillWindingRule = false, usesNonScalingStrokes = false, usesScalingStrokes = false; // DefineShape4
    ShapeWithStyle shape;
    bool operator==(const ShapeDefinition&) const = default;
};
struct DefineShape : ShapeDefinition { bool operator==(const DefineShape&) const = default; };
struct DefineShape2 : ShapeDefinition { bool operator==(const DefineShape2&) const = default; };
struct DefineShape3 : ShapeDefinition { bool operator==(const DefineShape3&) const = default; };
struct DefineShape4 : ShapeDefinition { bool operator==(const DefineShape4&) const = default; };

struct MorphShapeDefinition {
    uint16_t characterId = 0;
    Rect startBounds, endBounds;
    Rect startEdgeBounds, endEdgeBounds; // DefineMorphShape2
    bool usesNonScalingStrokes = false, usesScalingStrokes = false; // DefineMorphShape2
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    Shape startEdges, endEdges; // the end edges carry no styles
    bool operator==(const MorphShapeDefinition&) const = default;
};
struct DefineMorphShape : MorphShapeDefinition { bool operator==(const DefineMorphShape&) const = default; };
struct DefineMorphShape2 : MorphShapeDefinition { bool operator==(const DefineMorphShape2&) const = default; };

// --- Display list -------------------------------------------------------------

struct PlaceObject {
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    std::optional<CXForm> cxform; // without alpha
    bool operator==(const PlaceObject&) const = default;
};

// PlaceObject2, and the common part of PlaceObject3.
struct PlaceObjectRecord {
    bool move = false; // modifies the character at `depth`
    uint16_t depth = 0;
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<CXForm> cxform; // with alpha
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<ClipActions> clipActions;
    bool operator==(const PlaceObjectRecord&) const = default;
};
struct PlaceObject2 : PlaceObjectRecord { bool operator==(const PlaceObject2&) const = default; };
struct PlaceObject3 : PlaceObjectRecord {
    std::optional<std::string> className;
    bool hasImage = false;
    std::vector<Filter> filters;
    std::optional<uint8_t> blendMode;   // a BlendMode value
    std::optional<uint8_t> bitmapCache; // cache as bitmap when non-zero
    std::optional<uint8_t> visible;     // SWF 11 field, read where present
    std::optional<RGBA> backgroundColor; // SWF 11 opaque background
    bool operator==(const PlaceObject3&) const = default;
};

struct RemoveObject {
    uint16_t characterId = 0;
    uint16_t depth = 0;
    bool operator==(const RemoveObject&) const = default;
};
struct RemoveObject2 {
    uint16_t depth = 0;
    bool operator==(const RemoveObject2&) const = default;
};

struct FrameLabel {
    std::string name;
    bool namedAnchor = false; // SWF 6+
    bool operator==(const FrameLabel&) const = default;
};

struct SetBackgroundColor {
    RGBA color; // alpha stays 255
    bool operator==(const SetBackgroundColor&) const = default;
};

struct DefineSprite {
    uint16_t spriteId = 0;
    uint16_t frameCount = 0;
    RecordVector<Tag> tags; // the sprite's own timeline, ending with End
    bool operator==(const DefineSprite&) const;
};

// --- Actions ------------------------------------------------------------------

// Action bytes of a parsed movie live in its arena (see RecordVector).
struct DoAction {
    RecordVector<uint8_t> actions; // the action records, ending with the 0 action
    uint32_t actionsOffset = 0;   // where they start in the uncompressed file
    bool operator==(const DoAction& o) const { return actions == o.actions; }
};
struct DoInitAction {
    uint16_t spriteId = 0;
    RecordVector<uint8_t> actions;
    uint32_t actionsOffset = 0;
    bool operator==(const DoInitAction& o) const { return spriteId == o.spriteId && actions == o.actions; }
};
struct DoABC {
    uint32_t flags = 0; // 1 = lazy initialise
    std::string name;
    std::vector<uint8_t> abcData;
    bool operator==(const DoABC&) const = default;
};

// --- Buttons ------------------------------------------------------------------

struct DefineButton {
    uint16_t buttonId = 0;
    std::vector<ButtonRecord> characters;
    std::vector<uint8_t> actions; // run on release inside
    uint32_t actionsOffset = 0;
    bool operator==(const DefineButton& o) const { return buttonId == o.buttonId && characters == o.characters && actions == o.actions; }
};
struct DefineButton2 {
    uint16_t buttonId = 0;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> characters;
    std::vector<ButtonCondAction> conditions;
    bool operator==(const DefineButton2&) const = default;
};
struct DefineButtonCxform {
    uint16_t buttonId = 0;
    CXForm cxform; // without alpha
    bool operator==(const DefineButtonCxform&) const = default;
};
struct DefineButtonSound {
    uint16_t buttonId = 0;
    // Sounds for OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp; id 0 = none.
    std::array<uint16_t, 4> soundIds {};
    std::array<SoundInfo, 4> soundInfos {};
    bool operator==(const DefineButtonSound&) const = default;
};

// --- Bitmaps ------------------------------------------------------------------

// JPEG data that needs the movie's JPEGTables.
struct DefineBits {
    uint16_t characterId = 0;
    std::vector<uint8_t> jpegData;
    bool operator==(const DefineBits&) const = default;
};
struct JPEGTables {
    std::vector<uint8_t> data;
    bool operator==(const JPEGTables&) const = default;
};
// A complete JPEG, PNG or GIF image (see imageFormatOf).
struct DefineBitsJPEG2 {
    uint16_t characterId = 0;
    std::vector<uint8_t> imageData;
    bool operator==(const DefineBitsJPEG2&) const = default;
};
// DefineBitsJPEG2's image with a zlib'd alpha plane (JPEG only; one byte a pixel).
struct DefineBitsJPEG3 {
    uint16_t characterId = 0;
    std::vector<uint8_t> imageData;
    std::vector<uint8_t> alphaData;
    bool operator==(const DefineBitsJPEG3&) const = default;
};
struct DefineBitsJPEG4 {
    uint16_t characterId = 0;
    uint16_t deblockParam = 0; // 8.8
    std::vector<uint8_t> imageData;
    std::vector<uint8_t> alphaData;
    bool operator==(const DefineBitsJPEG4&) const = default;
};

namespace BitmapFormat {
constexpr uint8_t ColorMapped8 = 3, Rgb15 = 4, Rgb24 = 5;
}

// Lossless bitmaps: zlib'd pixels. Format 3 is a colour table of
// `colorTableSize + 1` entries then 8-bit indices, rows padded to 4 bytes;
// format 4 is 15-bit RGB (DefineBitsLossless only), rows padded to 4 bytes;
// format 5 is 32-bit XRGB (DefineBitsLossless) or premultiplied ARGB (Lossless2).
struct LosslessBitmap {
    uint16_t characterId = 0;
    uint8_t format = BitmapFormat::Rgb24;
    uint16_t width = 0, height = 0; // pixels
    uint8_t colorTableSize = 0;     // format 3: entries - 1
    std::vector<uint8_t> zlibData;
    bool operator==(const LosslessBitmap&) const = default;
};
struct DefineBitsLossless : LosslessBitmap { bool operator==(const DefineBitsLossless&) const = default; };
struct DefineBitsLossless2 : LosslessBitmap { bool operator==(const DefineBitsLossless2&) const = default; };

// --- Fonts and text -------------------------------------------------------------

struct DefineFont {
    uint16_t fontId = 0;
    std::vector<Shape> glyphs;
    bool operator==(const DefineFont&) const = default;
};

struct FontInfo {
    uint16_t fontId = 0;
    std::string name;
    bool smallText = false, shiftJIS = false, ansi = false, italic = false, bold = false;
    bool wideCodes = false; // codes are 16-bit (always in DefineFontInfo2)
    uint8_t languageCode = 0; // DefineFontInfo2
    std::vector<uint16_t> codes; // one per glyph of the font
    bool operator==(const FontInfo&) const = default;
};
struct DefineFontInfo : FontInfo { bool operator==(const DefineFontInfo&) const = default; };
struct DefineFontInfo2 : FontInfo { bool operator==(const DefineFontInfo2&) const = default; };

// DefineFont2 and DefineFont3 (glyphs at 20 times the resolution).
struct FontDefinition {
    uint16_t fontId = 0;
    bool shiftJIS = false, smallText = false, ansi = false, italic = false, bold = false;
    bool wideCodes = true;   // 16-bit codes; DefineFont3 always
    uint8_t languageCode = 0;
    std::string name;
    std::vector<Shape> glyphs;
    std::vector<uint16_t> codes; // one per glyph, ascending
    std::optional<FontLayout> layout;
    bool operator==(const FontDefinition&) const = default;
};
struct DefineFont2 : FontDefinition { bool operator==(const DefineFont2&) const = default; };
struct DefineFont3 : FontDefinition { bool operator==(const DefineFont3&) const = default; };

// An embedded CFF font.
struct DefineFont4 {
    uint16_t fontId = 0;
    bool italic = false, bold = false;
    std::string name;
    std::vector<uint8_t> fontData; // empty when the tag only names a device font
    bool operator==(const DefineFont4&) const = default;
};

struct DefineFontAlignZones {
    uint16_t fontId = 0;
    uint8_t csmTableHint = 0; // 0 thin, 1 medium, 2 thick
    std::vector<ZoneRecord> zones; // one per glyph
    std::vector<ZoneData> zoneData; // the records' entries, in order
    bool operator==(const DefineFontAlignZones&) const = default;

    // Appends a glyph's record with its entries.
    void addZone(std::initializer_list<ZoneData> data, bool maskX, bool maskY)
    {
        zones.push_back({uint32_t(zoneData.size()), uint8_t(std::min<size_t>(data.size(), 255)), maskX, maskY});
        zoneData.insert(zoneData.end(), data.begin(), data.begin() + zones.back().count);
    }
};

struct DefineFontName {
    uint16_t fontId = 0;
    std::string name, copyright;
    bool operator==(const DefineFontName&) const = default;
};

struct TextDefinition {
    uint16_t characterId = 0;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    bool operator==(const TextDefinition&) const = default;
};
struct DefineText : TextDefinition { bool operator==(const DefineText&) const = default; };
// As DefineText, colours with alpha.
struct DefineText2 : TextDefinition { bool operator==(const DefineText2&) const = default; };

struct EditTextLayout {
    uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0; // twips
    int16_t leading = 0;                                  // twips
    bool operator==(const EditTextLayout&) const = default;
};

struct DefineEditText {
    uint16_t characterId = 0;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false, useOutlines = false;
    std::optional<uint16_t> fontId;
    std::optional<std::string> fontClass;
    uint16_t fontHeight = 0; // twips, with fontId or fontClass
    std::optional<RGBA> textColor;
    std::optional<uint16_t> maxLength;
    std::optional<EditTextLayout> layout;
    std::string variableName;
    std::optional<std::string> initialText;
    bool operator==(const DefineEditText&) const = default;
};

struct CSMTextSettings {
    uint16_t textId = 0;
    uint8_t useFlashType = 0; // 0 normal renderer, 1 advanced
    uint8_t gridFit = 0;      // 0 none, 1 pixel, 2 subpixel
    float thickness = 0, sharpness = 0;
    bool operator==(const CSMTextSettings& o) const
    {
        return textId == o.textId && useFlashType == o.useFlashType && gridFit == o.gridFit &&
               sameFloatBits(thickness, o.thickness) && sameFloatBits(sharpness, o.sharpness);
    }
};

// --- Sounds and video -------------------------------------------------------------

namespace SoundFormat {
constexpr uint8_t UncompressedNative = 0, Adpcm = 1, Mp3 = 2, UncompressedLE = 3;
constexpr uint8_t Nellymoser16k = 4, Nellymoser8k = 5, Nellymoser = 6, Speex = 11;
}

struct DefineSound {
    uint16_t soundId = 0;
    uint8_t format = 0; // SoundFormat
    uint8_t rate = 0;   // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    bool is16Bit = false, stereo = false;
    uint32_t sampleCount = 0; // per channel
    std::vector<uint8_t> data; // MP3 data begins with a 16-bit seek sample count
    bool operator==(const DefineSound&) const = default;
};

struct StartSound {
    uint16_t soundId = 0;
    SoundInfo info;
    bool operator==(const StartSound&) const = default;
};
struct StartSound2 {
    std::string soundClassName;
    SoundInfo info;
    bool operator==(const StartSound2&) const = default;
};

struct SoundStreamHeadRecord {
    uint8_t playbackRate = 0; // as DefineSound::rate
    bool playback16Bit = true, playbackStereo = false;
    uint8_t compression = 0;  // SoundFormat
    uint8_t streamRate = 0;
    bool stream16Bit = true, streamStereo = false;
    uint16_t sampleCount = 0; // average samples a frame
    int16_t latencySeek = 0;  // MP3 only
    bool operator==(const SoundStreamHeadRecord&) const = default;
};
struct SoundStreamHead : SoundStreamHeadRecord { bool operator==(const SoundStreamHead&) const = default; };
struct SoundStreamHead2 : SoundStreamHeadRecord { bool operator==(const SoundStreamHead2&) const = default; };

struct SoundStreamBlock {
    std::vector<uint8_t> data;
    bool operator==(const SoundStreamBlock&) const = default;
};

struct DefineVideoStream {
    uint16_t characterId = 0;
    uint16_t numFrames = 0;
    uint16_t width = 0, height = 0; // pixels
    uint8_t deblocking = 0;         // 3 bits
    bool smoothing = false;
    uint8_t codecId = 0;            // 2 H.263, 3 screen video, 4 VP6, 5 VP6 with alpha, 6 screen video 2
    bool operator==(const DefineVideoStream&) const = default;
};
struct VideoFrame {
    uint16_t streamId = 0;
    uint16_t frameNum = 0;
    std::vector<uint8_t> videoData;
    bool operator==(const VideoFrame&) const = default;
};

// --- Movie-level tags ---------------------------------------------------------------

struct ExportAssets {
    std::vector<AssetName> assets;
    bool operator==(const ExportAssets&) const = default;
};
struct ImportAssets {
    std::string url;
    std::vector<AssetName> assets;
    bool operator==(const ImportAssets&) const = default;
};
struct ImportAssets2 {
    std::string url;
    std::vector<AssetName> assets;
    bool operator==(const ImportAssets2&) const = default;
};
struct SymbolClass {
    std::vector<AssetName> symbols; // id 0 is the main timeline
    bool operator==(const SymbolClass&) const = default;
};

// Protect: an empty body, or an MD5 password hash (possibly after two reserved bytes).
struct Protect {
    std::vector<uint8_t> data;
    bool operator==(const Protect&) const = default;
};
struct EnableDebugger {
    std::string passwordMd5;
    bool operator==(const EnableDebugger&) const = default;
};
struct EnableDebugger2 {
    uint16_t reserved = 0;
    std::string passwordMd5;
    bool operator==(const EnableDebugger2&) const = default;
};
struct EnableTelemetry {
    std::vector<uint8_t> passwordHash; // empty or 32 bytes of SHA-256
    bool operator==(const EnableTelemetry&) const = default;
};

struct ScriptLimits {
    uint16_t maxRecursionDepth = 256;
    uint16_t scriptTimeoutSeconds = 15;
    bool operator==(const ScriptLimits&) const = default;
};
struct SetTabIndex {
    uint16_t depth = 0;
    uint16_t tabIndex = 0;
    bool operator==(const SetTabIndex&) const = default;
};

struct FileAttributes {
    bool useDirectBlit = false, useGPU = false, hasMetadata = false, actionScript3 = false, useNetwork = false;
    bool operator==(const FileAttributes&) const = default;
};
struct Metadata {
    std::string xml;
    bool operator==(const Metadata&) const = default;
};

struct DefineScalingGrid {
    uint16_t characterId = 0;
    Rect splitter; // twips
    bool operator==(const DefineScalingGrid&) const = default;
};

struct SceneRecord {
    uint32_t frameOffset = 0;
    std::string name;
    bool operator==(const SceneRecord&) const = default;
};
struct FrameLabelRecord {
    uint32_t frameNum = 0;
    std::string label;
    bool operator==(const FrameLabelRecord&) const = default;
};
struct DefineSceneAndFrameLabelData {
    std::vector<SceneRecord> scenes;
    std::vector<FrameLabelRecord> frameLabels;
    bool operator==(const DefineSceneAndFrameLabelData&) const = default;
};

struct DefineBinaryData {
    uint16_t tag = 0;
    std::vector<uint8_t> data;
    bool operator==(const DefineBinaryData&) const = default;
};

} // namespace swf

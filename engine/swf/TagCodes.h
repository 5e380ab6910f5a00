#pragma once
// The table of tag codes: code, record name (the format's spelling) and the
// first SWF version that has the tag. One list drives the decoder's dispatch,
// the writer, the TagBody variant and the names that info and dump print.
// Each name is also a record struct of Tags.h.

#include <cstdint>

#define VELLUMO_SWF_TAGS(X)                 \
    X(0, End, 1)                            \
    X(1, ShowFrame, 1)                      \
    X(2, DefineShape, 1)                    \
    X(4, PlaceObject, 1)                    \
    X(5, RemoveObject, 1)                   \
    X(6, DefineBits, 1)                     \
    X(7, DefineButton, 1)                   \
    X(8, JPEGTables, 1)                     \
    X(9, SetBackgroundColor, 1)             \
    X(10, DefineFont, 1)                    \
    X(11, DefineText, 1)                    \
    X(12, DoAction, 3)                      \
    X(13, DefineFontInfo, 1)                \
    X(14, DefineSound, 1)                   \
    X(15, StartSound, 1)                    \
    X(17, DefineButtonSound, 2)             \
    X(18, SoundStreamHead, 1)               \
    X(19, SoundStreamBlock, 1)              \
    X(20, DefineBitsLossless, 2)            \
    X(21, DefineBitsJPEG2, 2)               \
    X(22, DefineShape2, 2)                  \
    X(23, DefineButtonCxform, 2)            \
    X(24, Protect, 2)                       \
    X(26, PlaceObject2, 3)                  \
    X(28, RemoveObject2, 3)                 \
    X(32, DefineShape3, 3)                  \
    X(33, DefineText2, 3)                   \
    X(34, DefineButton2, 3)                 \
    X(35, DefineBitsJPEG3, 3)               \
    X(36, DefineBitsLossless2, 3)           \
    X(37, DefineEditText, 4)                \
    X(39, DefineSprite, 3)                  \
    X(43, FrameLabel, 3)                    \
    X(45, SoundStreamHead2, 3)              \
    X(46, DefineMorphShape, 3)              \
    X(48, DefineFont2, 3)                   \
    X(56, ExportAssets, 5)                  \
    X(57, ImportAssets, 5)                  \
    X(58, EnableDebugger, 5)                \
    X(59, DoInitAction, 6)                  \
    X(60, DefineVideoStream, 6)             \
    X(61, VideoFrame, 6)                    \
    X(62, DefineFontInfo2, 6)               \
    X(64, EnableDebugger2, 6)               \
    X(65, ScriptLimits, 7)                  \
    X(66, SetTabIndex, 7)                   \
    X(69, FileAttributes, 8)                \
    X(70, PlaceObject3, 8)                  \
    X(71, ImportAssets2, 8)                 \
    X(73, DefineFontAlignZones, 8)          \
    X(74, CSMTextSettings, 8)               \
    X(75, DefineFont3, 8)                   \
    X(76, SymbolClass, 9)                   \
    X(77, Metadata, 1)                      \
    X(78, DefineScalingGrid, 8)             \
    X(82, DoABC, 9)                         \
    X(83, DefineShape4, 8)                  \
    X(84, DefineMorphShape2, 8)             \
    X(86, DefineSceneAndFrameLabelData, 9)  \
    X(87, DefineBinaryData, 9)              \
    X(88, DefineFontName, 9)                \
    X(89, StartSound2, 9)                   \
    X(90, DefineBitsJPEG4, 10)              \
    X(91, DefineFont4, 10)                  \
    X(93, EnableTelemetry, 19)

// Codes that authoring tools or old players used but that carry nothing a
// player needs; they are named in listings and kept as raw bytes.
#define VELLUMO_SWF_RAW_TAGS(X)      \
    X(3, FreeCharacter)              \
    X(16, StopSound)                 \
    X(25, PathsArePostscript)        \
    X(29, SyncFrame)                 \
    X(31, FreeAll)                   \
    X(38, DefineVideo)               \
    X(40, NameCharacter)             \
    X(41, ProductInfo)               \
    X(42, DefineTextFormat)          \
    X(44, DefineBehavior)            \
    X(47, FrameTag)                  \
    X(49, GeneratorCommand)          \
    X(50, DefineCommandObject)       \
    X(51, CharacterSet)              \
    X(52, ExternalFont)              \
    X(63, DebugID)                   \
    X(72, DoABCDefine)               \
    X(253, AmayetaEncryption)        \
    X(255, Reflex)

namespace swf {

enum class TagCode : uint16_t {
#define VELLUMO_SWF_TAG_ENUM(code, name, version) name = code,
    VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_ENUM)
#undef VELLUMO_SWF_TAG_ENUM
};

// Name of a tag code: the parsed tags' record names, then the raw ones;
// nullptr for codes nobody named.
const char* tagName(uint16_t code);
// First SWF version with the tag, 0 for codes that are not parsed.
int tagMinimumVersion(uint16_t code);
// True for the codes that have a record struct of their own.
bool isParsedTag(uint16_t code);

} // namespace swf

#pragma once
// What the VM's headless timeline needs from a SWF file: the header, the
// frames of the root and of every DefineSprite (display-list changes, frame
// labels, DoAction blocks), DoInitAction blocks, exported symbol names and the
// kind of each character. Parsed once per file; every clip of the movie
// shares it.
//
// FIXME: this reads only what scripts observe; the swf colleague's full tag
// parser replaces it once rt::Player drives the machine through ScriptHooks.

#include "base/Error.h"
#include "runtime/avm1/Vm.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt::avm1 {

// One onClipEvent handler of a PlaceObject: its event bits and code.
struct ClipAction {
    uint32_t events = 0; // the SWF 6 32-bit event mask
    uint8_t keyCode = 0;
    std::shared_ptr<Program> program;
};

enum ClipEventBits : uint32_t {
    kEvLoad = 1u << 0, kEvEnterFrame = 1u << 1, kEvUnload = 1u << 2, kEvMouseMove = 1u << 3,
    kEvMouseDown = 1u << 4, kEvMouseUp = 1u << 5, kEvKeyDown = 1u << 6, kEvKeyUp = 1u << 7,
    kEvData = 1u << 8, kEvInitialize = 1u << 9, kEvPress = 1u << 10, kEvRelease = 1u << 11,
    kEvReleaseOutside = 1u << 12, kEvRollOver = 1u << 13, kEvRollOut = 1u << 14,
    kEvDragOver = 1u << 15, kEvDragOut = 1u << 16, kEvKeyPress = 1u << 17, kEvConstruct = 1u << 18,
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1; // scale/rotate-skew
    double tx = 0, ty = 0;             // twips
};

// A display-list change of a frame.
struct PlaceCommand {
    bool remove = false;
    int depth = 0;
    int charId = -1;     // -1: modify what is at the depth
    bool move = false;
    bool hasMatrix = false;
    Matrix matrix;
    bool hasName = false;
    std::string name;
    bool hasAlpha = false;
    double alphaMul = 1;
    int ratio = -1;
    std::vector<ClipAction> actions;
};

struct FrameDef {
    std::vector<PlaceCommand> commands;
    std::vector<std::shared_ptr<Program>> actions;     // DoAction in tag order
    std::vector<std::pair<int, std::shared_ptr<Program>>> initActions; // DoInitAction: sprite id, code
    std::vector<std::string> labels;
};

struct SpriteDef {
    std::vector<FrameDef> frames;
    int frameCount = 1;
};

enum class CharType : uint8_t { Sprite, Shape, Button, Text, EditText, Bitmap, Other };

struct CharDef {
    CharType type = CharType::Other;
    std::shared_ptr<SpriteDef> sprite; // Sprite only
    double width = 0, height = 0;      // twips, from the bounds where the record has them
    double xMin = 0, yMin = 0;
    std::string variableName;          // EditText
    std::string initialText;           // EditText
};

struct MovieDef {
    int version = 0;
    double frameRate = 12;
    double width = 550, height = 400; // pixels
    std::shared_ptr<SpriteDef> root;
    std::map<int, CharDef> characters;
    std::map<std::string, int> exports; // case-folded export name -> id
    std::string url;
};

// Parses a whole SWF file (FWS or CWS). Truncated tag lists keep what was read.
base::Expected<std::shared_ptr<MovieDef>> parseMovie(const std::vector<uint8_t>& file);

} // namespace rt::avm1

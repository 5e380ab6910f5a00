#pragma once
// A timeline as the runtime plays it: the frames of the root movie or of a
// sprite, each with its display-list changes in tag order, its action blocks,
// its sounds and its label. MovieLibrary builds it once from the swf tag list;
// MovieClip instances share it read-only. Pointers refer into the swf::Movie
// the library keeps alive.

#include "swf/Movie.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace rt {

// Depths as the timeline stores them: SWF depth 1 is the lowest timeline
// depth; scripts see depth - kTimelineDepthOffset (so timeline objects have
// negative AS depths, script-created ones start at AS depth 0).
constexpr int32_t kTimelineDepthOffset = 16384;

// PlaceObject, PlaceObject2 and PlaceObject3 in one form.
struct PlaceCommand {
    int32_t depth = 0;              // SWF depth
    bool move = false;              // modify what is at depth (PlaceObject2 "move")
    uint16_t characterId = 0;       // 0: no character given
    const swf::Matrix* matrix = nullptr;
    const swf::CXForm* cxform = nullptr;
    std::optional<uint16_t> ratio;  // morph ratio 0..65535, or a clip's "ratio" stamp
    const std::string* name = nullptr;
    std::optional<uint16_t> clipDepth;            // this object masks depths up to clipDepth
    const swf::ClipActions* clipActions = nullptr;
    std::optional<uint8_t> blendMode;             // PlaceObject3
    const std::vector<swf::Filter>* filters = nullptr; // PlaceObject3
    const std::string* className = nullptr;       // PlaceObject3
    std::optional<bool> visible;                  // PlaceObject3 (SWF 11)
};

struct RemoveCommand {
    int32_t depth = 0; // SWF depth
};

using DisplayCommand = std::variant<PlaceCommand, RemoveCommand>;

struct InitActionRef {
    uint16_t spriteId = 0;
    const swf::RecordVector<uint8_t>* actions = nullptr;
};

struct FrameDef {
    std::vector<DisplayCommand> commands;           // in tag order
    std::vector<const swf::RecordVector<uint8_t>*> actions; // DoAction blocks in tag order
    // For each DoAction block, how many of the frame's display commands come
    // before it: a clip placed between two blocks runs its first frame
    // between them.
    std::vector<size_t> actionCommandsBefore;
    std::vector<InitActionRef> initActions;          // DoInitAction blocks
    std::vector<const std::string*> imports;         // ImportAssets(2) URLs in tag order
    std::vector<const swf::StartSound*> sounds;
    std::vector<const swf::StartSound2*> sounds2;
    const swf::SoundStreamBlock* streamBlock = nullptr;
    std::string label;                               // empty when none
};

struct SceneDef {
    std::string name;
    int firstFrame = 0; // counted from 0
};

struct TimelineDef {
    std::vector<FrameDef> frames;  // never empty once built: a timeline has at least one frame
    const swf::SoundStreamHeadRecord* streamHead = nullptr;
    std::vector<SceneDef> scenes;  // from DefineSceneAndFrameLabelData, or one scene "Scene 1"
    std::map<std::string, int> labels; // lower-case label -> frame from 0
    // Whether the playhead goes back to frame 0 after the last frame: only a
    // timeline that ends with its End tag and shows more than one frame
    // does. Tags after the last ShowFrame still play once, as a frame.
    bool loops = true;

    // Frame of a label (case-insensitive as AVM1 compares them), -1 if none.
    int frameOfLabel(const std::string& label) const;
    int frameCount() const { return int(frames.size()); }
};

// Builds a timeline from a tag list (the movie's or a sprite's): one frame per
// ShowFrame (and one for trailing tags that change anything). declaredFrames,
// the header's count, does not add frames: Flash plays the frames there are.
TimelineDef buildTimeline(std::span<const swf::Tag> tags, int declaredFrames);

} // namespace rt

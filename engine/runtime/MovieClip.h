#pragma once
// A movie clip: a sprite instance or a level's root. It owns its children
// (by SWF depth) and plays its timeline: each frame it applies the frame's
// PlaceObject/RemoveObject commands, queues the frame's scripts with the
// Player and hands its sounds to the SoundHooks. Going back in the timeline
// rebuilds the display list the way Flash does: objects that the target frame
// still has, placed by the same PlaceObject, stay the same objects; the rest
// is removed or created anew. Objects scripts created (AS depth >= 0) are left
// alone by the timeline.
//
// The public methods below are the API the VM builds ActionScript's
// MovieClip on. Frames are counted from 0 here; AS counts from 1. Depths are
// SWF depths (AS depth + kTimelineDepthOffset). Only the Player's thread calls
// them.

#include "runtime/DisplayObject.h"
#include "runtime/Drawing.h"

#include <functional>
#include <map>
#include <span>
#include <vector>

namespace rt {

class Bitmap;
class EditText;
class ScriptBitmap;

class MovieClip : public DisplayObject {
public:
    // A clip of `sprite` (null for a level root, which plays the movie's main
    // timeline, and for createEmptyMovieClip, which passes `empty`),
    // belonging to `player`.
    MovieClip(std::shared_ptr<const MovieLibrary> library, const Character* sprite, Player* player, bool empty = false);
    ~MovieClip() override;

    Player* owner() const { return m_player; }
    const TimelineDef& timeline() const { return *m_timeline; }
    bool isLevelRoot() const { return m_levelNumber >= 0; }
    int levelNumber() const { return m_levelNumber; } // -1 unless a level root
    void setLevelNumber(int n) { m_levelNumber = n; }

    // --- timeline control --------------------------------------------------
    int currentFrame() const { return m_currentFrame; } // from 0; -1 before the first frame ran
    // Made by createEmptyMovieClip and not loaded into since: one frame it
    // never enters, no bytes of a file.
    bool isScriptEmpty() const;
    int totalFrames() const { return m_timeline->frameCount(); }
    int framesLoaded() const { return totalFrames(); } // whole files load at once
    bool isPlaying() const { return m_playing; }
    void play() { m_playing = true; }
    void stop();
    // Jumps to frame (from 0, clamped to the timeline) and plays or stops
    // there. The target frame's display changes happen now; its scripts are
    // queued (not for a frame past the end). Skipped frames' scripts do not run.
    void gotoFrame(int frame, bool andPlay);
    // Label (case-insensitive); false when the clip has no such label.
    bool gotoLabel(const std::string& label, bool andPlay);
    // frameInScene from 0 within the named scene (empty: the current scene).
    bool gotoScene(const std::string& scene, int frameInScene, bool andPlay);
    void nextFrame() { gotoFrame(m_currentFrame + 1, false); }
    void prevFrame() { gotoFrame(m_currentFrame - 1, false); }
    const std::string& currentLabel() const; // the last label at or before the current frame
    const SceneDef& currentScene() const;

    // --- children ------------------------------------------------------------
    const std::map<int32_t, std::shared_ptr<DisplayObject>>& children() const { return m_children; }
    DisplayObject* childAtDepth(int32_t depth) const;
    // First child with this instance name; AVM1 before SWF 7 compares without case.
    DisplayObject* childByName(const std::string& name, bool caseSensitive) const;
    // Puts child at depth, swapping places with whatever is there.
    bool swapDepths(DisplayObject& child, int32_t depth);
    // One above the highest child depth, at least kTimelineDepthOffset (AS 0).
    int32_t nextHighestDepth() const;
    // createEmptyMovieClip: replaces whatever is at depth.
    MovieClip* createEmptyClip(const std::string& name, int32_t depth);
    // attachMovie: an exported character of this clip's library under a new
    // name at depth; null when nothing is exported under exportName.
    DisplayObject* attach(const std::string& exportName, const std::string& newName, int32_t depth);
    // createTextField: an empty dynamic text field with a box in pixels,
    // replacing whatever is at depth; null for a depth out of range.
    EditText* createTextField(const std::string& name, int32_t depth, double x, double y, double width, double height);
    // attachBitmap: shows a script's bitmap at depth (replacing what is
    // there), as its pixels are at each frame. Null when refused.
    Bitmap* attachBitmap(std::shared_ptr<ScriptBitmap> pixels, int32_t depth, bool smoothing);
    // duplicateMovieClip of a text field of this clip: a fresh field of its
    // definition, with its transform, at a script depth.
    EditText* duplicateField(const EditText& source, const std::string& name, int32_t depth);
    // duplicateMovieClip of this clip into its parent (same character,
    // transform, clip actions); null for a level root.
    MovieClip* duplicate(const std::string& newName, int32_t depth);
    // removeMovieClip of a child: only script-range depths (AS 0..2130690031) are
    // removable, as in Flash. True when removed.
    bool removeChildByScript(DisplayObject& child);
    // Removes the child at depth for any reason (timeline, replacement).
    // With mayDelay (RemoveObject, removeMovieClip) a clip with unload
    // handlers stays, at a negative depth, until the next frame.
    void removeChildAt(int32_t depth, bool mayDelay = false);

    // --- the drawing API ---------------------------------------------------------
    // What scripts drew into the clip, made on first use.
    Drawing& drawing();
    // Null when nothing was ever drawn.
    const Drawing* drawingIfAny() const { return m_drawing.get(); }

    // --- properties ----------------------------------------------------------
    std::string dropTarget; // _droptarget: target path of what a drag ends over
    bool enabled = true;    // button behaviour of clips
    gfx::Rect localBounds() const override;
    gfx::Rect boundsUnder(const gfx::Matrix& m) const override;
    bool hitTestLocal(gfx::Point local) const override;
    // False when a mask child covers `depth` and misses the point (local
    // twips): what a mask hides cannot be hit there either.
    bool maskAllows(int32_t depth, gfx::Point local) const;

    // --- driven by the Player ------------------------------------------------
    // Runs frame 0 of a fresh clip (its display changes; its scripts queued).
    void enterFirstFrame();
    // One tick of the timeline: moves on a frame if playing.
    void advance();
    // Removes every child, firing unload for clips (level replaced).
    void clearChildren();
    // loadMovie into this clip: its children go (unloading), its clip events
    // and timeline are the new movie's main timeline; the clip keeps its
    // name, depth and transform. The new first frame runs at the next advance.
    void replaceContent(std::shared_ptr<const MovieLibrary> library);
    // True until the first frame of new content has run (after replaceContent,
    // or for a level a script loaded).
    bool awaitsFirstFrame() const { return m_currentFrame < 0; }
    // _lockroot: _root inside this clip means this clip.
    bool lockRoot = false;
    // A clip shown inside a button state: it counts against the player's
    // object budget but runs no scripts or sounds and is not in the
    // execution list; its button advances it each frame.
    void setDetached(bool d) { m_detached = d; }
    // A detached clip a button's state shows still runs its frame scripts
    // (it gets no sounds, clip events or player bookkeeping).
    void setRunsScriptsDetached(bool on) { m_detachedScripts = on; }
    bool isDetached() const { return m_detached; }

private:
    friend class Player;

    // What the timeline says stands at a depth at some frame.
    struct PlacedState {
        uint16_t characterId = 0;
        int placedFrame = -1;
        gfx::Matrix matrix;
        gfx::ColorTransform cxform;
        uint16_t ratio = 0;
        std::string name;
        int32_t clipDepth = 0;
        uint8_t blendMode = 0;
        bool hasVisible = false, visible = true;
        const swf::ClipActions* clipActions = nullptr;
        const std::vector<swf::Filter>* filters = nullptr;
    };

    Player* m_player;
    const TimelineDef* m_timeline;
    std::map<int32_t, std::shared_ptr<DisplayObject>> m_children;
    int m_currentFrame = -1;
    bool m_playing = true;
    int m_levelNumber = -1;
    bool m_detached = false;
    bool m_detachedScripts = false;
    std::unique_ptr<Drawing> m_drawing;
    std::vector<bool> m_initActionsDone; // per frame
    // The movie content a load replaced, kept until the next advance: a
    // script of that movie may be what asked for the replacement, and its
    // frame and code stay readable until it returns.
    std::vector<std::shared_ptr<const MovieLibrary>> m_retiredLibraries;

    // Applies one frame's commands; with runScripts its actions, sounds and
    // init actions are delivered.
    void runFrame(int frame, bool runScripts);
    // The display commands of one frame alone.
    void applyCommands(int frame);
    void applyCommand(const DisplayCommand& cmd, int frame);
    void runInitAction(const InitActionRef& ia);
    // The init actions of the movies a frame's ImportAssets tags name.
    void runImports(const FrameDef& f);
    void queueFrameAction(std::span<const uint8_t> actions);
    void deliverFrameSounds(int frame);
    // Lays out frame 0 of a clip just made, before its first frame runs.
    void placeFirstFrame();
    bool m_firstFramePlaced = false;
    void applyPlace(const PlaceCommand& c, int frame);
    void rebuildTo(int frame);
    void insertChild(int32_t depth, std::shared_ptr<DisplayObject> child);
    std::shared_ptr<DisplayObject> instantiate(const Character* c);
    void applyState(DisplayObject& o, const PlacedState& s);
    void nameByDefault(DisplayObject& o);
    void deliverFrameScripts(int frame);
    // Children created while a frame ran, whose first frames run right after.
    std::vector<std::shared_ptr<MovieClip>> m_newClips;
    void runNewClips();
};

} // namespace rt

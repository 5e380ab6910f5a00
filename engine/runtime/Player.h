#pragma once
// The Flash player control as a plain C++ object: it loads movies into levels,
// runs their timelines at the movie's frame rate, queues and runs their
// scripts through ScriptHooks, hands sounds to SoundHooks and offers every
// member the program uses (Play, Stop, ... FlashVersion and the two events).
// The host (the Qt control, the CLI, a test) owns the Player, injects a Host,
// and calls tick() from its timer; drawing is a separate step
// (Stage::buildDisplayList) so the headless uses need no renderer. One thread:
// the one that created it.
//
// Frames are counted from 0 in this API (FrameNum, GotoFrame), as the
// control counts them.

#include "runtime/Clipboard.h"
#include "runtime/Host.h"
#include "runtime/Interaction.h"
#include "runtime/MovieClip.h"
#include "runtime/ScriptHooks.h"
#include "runtime/SoundHooks.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

namespace rt {

// Render quality as the control names it.
enum class QualityLevel : uint8_t { Low, Medium, High, AutoLow, AutoHigh };
// Stage scaling: the control's ScaleMode values 0..2, and no scale for scripts.
enum class StageScale : uint8_t { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };

class Player {
public:
    explicit Player(Host& host);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The VM and the mixer; either may be null (scripts ignored, silence).
    // Set them before loading a movie.
    // Variables SetVariable kept while no VM was there reach it now.
    void setScriptHooks(ScriptHooks* hooks);
    void setSoundHooks(SoundHooks* hooks)
    {
        m_sounds = hooks;
        if (m_sounds)
            m_sounds->setVolume(m_volume, m_pan);
    }
    ScriptHooks* scriptHooks() const { return m_scripts; }
    SoundHooks* soundHooks() const { return m_sounds; }
    Host& host() const { return m_host; }

    // --- the control's members ---------------------------------------------
    void Play();
    void Stop();
    void Rewind();  // to frame 0, stopped
    void Forward(); // one frame on, stopped
    void Back();    // one frame back, stopped
    void GotoFrame(int frame); // from 0; keeps playing or stopped as it was
    // Loads a file path with an optional "?query" (split at the last "?", as
    // LoadFlash splits it) into a layer (level): 0
    // replaces the movie, higher layers lie over it; "| no |" empties layer
    // 0. Relative paths resolve against the root movie's folder. On failure
    // the error says why and the levels stay as they were.
    base::Status LoadMovie(int layer, const std::string& url);
    // A movie already in memory (tests, the CLI): url names it for relative
    // loads and may carry a query string.
    base::Status loadMovieBytes(int layer, std::vector<uint8_t> bytes, const std::string& url);
    // A movie parsed already (tests build them with swf::MovieBuilder).
    // fileBytes is the size of the file it came from (0: unknown).
    base::Status loadParsedMovie(int layer, std::shared_ptr<const swf::Movie> movie, const std::string& url,
                                 uint64_t fileBytes = 0);
    // The address scripts see for content read from `path` (a clip's _url):
    // one with a scheme ("http://...") stays as it is; a local file becomes a
    // file URL, counted from the URL root when it lies in that folder (a
    // relative path counts from the root as well).
    std::string urlOfPath(const std::string& path) const;
    // The folder whose files show as file:///NAME (empty: the file system's
    // root). A headless run gives the movie's own folder, so that a movie
    // sees the same addresses wherever its folder lies.
    void setUrlRoot(std::string folder) { m_urlRoot = std::move(folder); }
    // A level a script loads (loadMovieNum, a MovieClipLoader): like
    // loadParsedMovie, but the new root's first frame runs with the next
    // frame, as content arriving from a load does. Level 0 replaces every
    // level. `query` becomes root variables. Returns the new root.
    MovieClip* loadLevelFromScript(int layer, std::shared_ptr<const MovieLibrary> library, const std::string& query);
    // unloadMovieNum: the level goes now (level 0 takes every level with it).
    void unloadLevel(int layer);
    // Sets a variable or property of level 0's root timeline. Properties
    // ("_alpha", "_x", ...) apply at once; other names go to the VM (kept
    // until a movie and a VM are there to take them).
    void SetVariable(const std::string& name, const std::string& value);
    bool Playing() const;
    void SetPlaying(bool playing);
    bool Loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    int FrameNum() const;     // level 0's frame from 0; -1 without a movie
    int TotalFrames() const;  // level 0's frames; 0 without a movie
    int Quality() const;      // 1 high (High, Medium, AutoHigh), 0 low (Low, AutoLow)
    void SetQuality(int q);   // 0 Low, 1 High, 2 AutoLow, 3 AutoHigh
    const std::string& Quality2() const { return m_qualityText; }
    // "High", "Medium", "Low", "AutoHigh", "AutoLow" (any case); other texts
    // are refused and Quality2 keeps the text set before.
    bool SetQuality2(const std::string& text);
    int ScaleMode() const { return int(m_scale == StageScale::NoScale ? StageScale::ShowAll : m_scale); }
    void SetScaleMode(int mode); // 0..2; other values are ignored
    // Six hexadecimal digits, red first ("FF8000"), optionally after "#" or
    // "0x"; a bad text is ignored. Overrides the movie's background colour.
    bool SetBGColor(const std::string& rrggbb);
    std::string BGColor() const; // six digits, upper case
    int FlashVersion() const { return kFlashVersion; }
    int ReadyState() const { return m_readyState; } // 4 when a movie is completely loaded, 0 without one

    // Events. FSCommand fires before Host::fsCommand; OnReadyStateChange
    // fires with 4 after a movie is loaded into layer 0 (and 0 when emptied).
    std::function<void(const std::string& command, const std::string& args)> FSCommand;
    std::function<void(int state)> OnReadyStateChange;

    // The version FlashVersion reports: 8.0 (major << 16 | minor).
    static constexpr int kFlashVersion = 8 << 16;

    // --- driving -------------------------------------------------------------
    // Advances by ms of wall time: runs as many frames as the movie's rate
    // asks (at most a few per call so a stalled host does not spin).
    void tick(double ms);
    // One whole frame: enterFrame events, timelines, scripts.
    void advanceFrame();
    double frameRate() const;          // of level 0, frames a second; 12 without a movie
    double frameIntervalMs() const { return 1000.0 / frameRate(); }

    // --- input (stage coordinates in twips: invert stageMatrix of Stage.h) ---
    void mouseMove(double xTwips, double yTwips) { m_input.mouseMove(xTwips, yTwips); }
    void mouseDown() { m_input.mouseDown(); }
    void mouseUp() { m_input.mouseUp(); }
    void mouseLeave() { m_input.mouseLeave(); }
    // Flash key codes (runtime/input/Keys.h) and the typed character (0: none).
    void keyDown(uint16_t keyCode, uint32_t charCode) { m_input.keyDown(keyCode, charCode); }
    void keyUp(uint16_t keyCode, uint32_t charCode) { m_input.keyUp(keyCode, charCode); }
    Interaction& input() { return m_input; }
    // The clipboard text fields copy to and paste from: the host's (it must
    // outlive the Player; null goes back to the Player's own).
    void setClipboard(Clipboard* clipboard) { m_clipboard = clipboard; }
    Clipboard& clipboard() { return m_clipboard ? *m_clipboard : m_ownClipboard; }
    const Interaction& input() const { return m_input; }

    // Sound state the program sets (SetSound): volume 0..100, pan -100..100;
    // handed to the SoundHooks at once and whenever they change.
    void setVolume(int volume, int pan);
    int volume() const { return m_volume; }
    int pan() const { return m_pan; }

    // --- levels ----------------------------------------------------------------
    MovieClip* level(int n) const;
    const std::map<int, std::shared_ptr<MovieClip>>& levels() const { return m_levels; }
    // The query string a level was loaded with ("a=1&b=2"), without the "?".
    std::string queryString(int level) const;
    // Stage facts of level 0 (twips) and its background.
    swf::Rect stageRect() const;
    gfx::Rgba backgroundColor() const;
    QualityLevel qualityLevel() const { return m_quality; }
    StageScale stageScale() const { return m_scale; }
    void setStageScale(StageScale s) { m_scale = s; } // Stage.scaleMode from scripts
    // The size of the area the stage is shown in, pixels (the host sets it
    // when its window changes; Stage.width/height under no-scale read it).
    void setViewportSize(int w, int h)
    {
        m_viewportW = w;
        m_viewportH = h;
    }
    int viewportWidth() const { return m_viewportW > 0 ? m_viewportW : stageRect().width() / 20; }
    int viewportHeight() const { return m_viewportH > 0 ? m_viewportH : stageRect().height() / 20; }
    // The size of the screen the movie plays on, pixels, as
    // System.capabilities reports it (the host sets it; 1024x768 else).
    // An object a button's state showed went with a change of state or the
    // button: it is removed, and input forgets it (and what a button among
    // them showed).
    void objectLeftButton(DisplayObject& object);
    void setScreenSize(int w, int h)
    {
        m_screenW = w;
        m_screenH = h;
    }
    int screenWidth() const { return m_screenW; }
    // Device pixels per stage pixel of a scaled screen (2 on a screen scaled
    // to 200 %): positions the movie reports are computed in device pixels.
    void setDevicePixelRatio(double r) { m_pixelRatio = r > 0 && r < 100 ? r : 1; }
    double devicePixelRatio() const { return m_pixelRatio; }
    int screenHeight() const { return m_screenH; }

    // --- the script side -----------------------------------------------------
    // fscommand / getURL from a script: routes "FSCommand:" urls to the
    // FSCommand event and the host, the rest to Host::getUrl.
    void scriptGetUrl(const std::string& url, const std::string& target, const std::string& method);
    // The same with the variables a method sends along (Host::getUrlWithVariables).
    void scriptGetUrl(const std::string& url, const std::string& target, const std::string& method,
                      const Host::FormVariables& variables);
    void trace(const std::string& line) { m_host.trace(line); }
    // stopAllSounds() of a script.
    void stopAllSounds()
    {
        if (m_sounds)
            m_sounds->stopAllSounds();
    }
    // Queues a script call to run after what is queued (used for frame
    // scripts and events, and by the VM for its own deferred work).
    void queueAction(std::shared_ptr<DisplayObject> target, std::function<void()> run);
    // Runs the queue until it is empty (bounded, so a script that keeps
    // queueing cannot hang the player).
    void runActionQueue();
    // Every live clip, oldest first (AVM1's execution order is newest first).
    std::vector<std::shared_ptr<MovieClip>> clipsInOrder() const;
    // "instanceN" for the next unnamed clip, button or text field the
    // timeline places, counted over the whole player.
    std::string nextInstanceName() { return "instance" + std::to_string(++m_instanceNames); }
    // Called by MovieClip when it creates a child; assigns its instance id.
    void registerObject(const std::shared_ptr<DisplayObject>& object);
    // A clip whose content was replaced by a load runs as the newest clip.
    void moveToNewest(MovieClip& clip);
    // Called for an object that leaves the display list: unload, hooks.
    // `top` is the object its parent let go (its children go with it).
    void objectRemoved(DisplayObject& object, bool top = true, bool unloaded = false);
    // A clip its parent keeps, at a negative depth, until the next frame
    // begins: its unload handlers are queued now, and then it goes without
    // further events.
    void removeLater(DisplayObject& object);
    uint64_t frameCounter() const { return m_frameCounter; }
    // Counts an object about to be created; false once the budget of one
    // frame (or one load, goto or input event) is spent.
    bool allowNewObject() { return m_createdInStep++ < kMaxNewObjectsPerStep; }
    static constexpr int kMaxNewObjectsPerStep = 20000;
    int objectsMadeInStep() const { return m_createdInStep; }
    // True the first time a sprite's DoInitAction of a library is reached.
    bool markInitActionsDone(const MovieLibrary* library, uint16_t spriteId);
    // The movie an ImportAssets tag of `importer` names, read once and kept
    // for the player's life; nullptr when it cannot be read.
    std::shared_ptr<const MovieLibrary> importedLibrary(const std::string& url, const MovieLibrary& importer);

    // Hands a movie's sound characters and their export names to the sound
    // hooks; every movie loaded (a level, or a movie loaded into a clip) once.
    void registerSounds(const MovieLibrary& lib);
    // The content of `clip` goes (the clip is removed, or another movie is
    // loaded into it): when the clip holds a movie of its own (a level, a
    // movie loaded into a clip), that movie's sounds stop and are dropped.
    void contentUnloaded(const MovieClip& clip);

private:
    Host& m_host;
    ScriptHooks* m_scripts = nullptr;
    SoundHooks* m_sounds = nullptr;
    std::map<int, std::shared_ptr<MovieClip>> m_levels;
    std::map<int, std::string> m_queries;
    std::string m_baseFolder; // folder of the root movie, ending in "/"
    std::string m_urlRoot;    // see setUrlRoot; ends in "/" unless empty
    std::vector<std::pair<std::string, std::string>> m_pendingVariables;

    struct QueuedAction {
        std::shared_ptr<DisplayObject> target;
        std::function<void()> run;
    };
    std::deque<QueuedAction> m_queue;
    bool m_runningQueue = false;

    std::vector<std::weak_ptr<MovieClip>> m_clips; // creation order
    // See removeLater; held until the next frame begins, so the addresses
    // in m_leaving stay theirs.
    std::vector<std::shared_ptr<DisplayObject>> m_removeLater;
    std::unordered_set<const DisplayObject*> m_leaving;
    void finishRemovals();
    bool leaving(const DisplayObject& object) const; // it or a parent waits in m_removeLater
    void queueUnloads(DisplayObject& object);
    std::set<std::pair<const MovieLibrary*, uint16_t>> m_initDone;
    std::map<std::string, std::shared_ptr<const MovieLibrary>> m_imports; // by resolved path
    uint64_t m_nextInstanceId = 1;
    int m_instanceNames = 0;
    uint64_t m_frameCounter = 0;

    bool m_loop = true;
    bool m_playing = true; // Playing as set while no movie is loaded
    QualityLevel m_quality = QualityLevel::Medium;
    std::string m_qualityText = "Medium";
    StageScale m_scale = StageScale::ExactFit;
    bool m_hasBgOverride = false;
    gfx::Rgba m_bgOverride{255, 255, 255, 255};
    int m_readyState = 0;
    double m_pendingMs = 0; // time not yet spent on frames
    Interaction m_input{*this};
    Clipboard* m_clipboard = nullptr;
    MemoryClipboard m_ownClipboard;
    int m_volume = 100, m_pan = 0;
    int m_createdInStep = 0;
    int m_viewportW = 0, m_viewportH = 0; // pixels; 0: the stage size
    int m_screenW = 1024, m_screenH = 768; // pixels
    double m_pixelRatio = 1;

    void setReadyState(int s);
    void keepVariable(const std::string& name, const std::string& value);
    void installLevel(int layer, std::shared_ptr<MovieClip> root, std::string query, bool enterNow = true);
    void removeLevel(int layer);
    bool setRootProperty(MovieClip& root, const std::string& name, const std::string& value);
    void compactClipList();
};

// Splits "a=1&b=%41" into decoded pairs ("+" is a space, %XX a byte).
std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& query);

} // namespace rt

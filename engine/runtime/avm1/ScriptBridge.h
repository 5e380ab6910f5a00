#pragma once
// The ActionScript machine as the runtime sees it: rt::ScriptHooks over one Vm.
// The Player decides when scripts run (frame actions, init actions, clip
// events, removal); the bridge gives each display object its script object,
// runs the code, and routes trace/fscommand/getURL back through the Player.
// Interval timers advance with advanceTimers, which the frame driver calls
// once a frame. One Player thread; the bridge lives as long as its Player.

#include "runtime/Player.h"
#include "runtime/avm1/ClipObject.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/FocusControl.h"
#include "runtime/avm1/Vm.h"

#include <deque>
#include <map>
#include <memory>

namespace rt::avm1 {

class ScriptBridge : public ScriptHooks, public VmHost {
public:
    // Hooks itself into `player`; the machine follows the SWF version of the
    // first movie loaded (case rules and conversions are per version).
    ScriptBridge(Player& player, int swfVersion);
    ~ScriptBridge() override;
    // The player this bridge serves has been destroyed (its display objects
    // went first, still able to reach their script objects): the bridge must
    // not touch it again.
    void playerDestroyed() { m_playerAlive = false; }

    Vm& vm() { return *m_vm; }
    Player& player() { return m_player; }
    // The script object of a display object, made on first use.
    ClipObject* objectFor(DisplayObject& d);
    // Keeps a field bound to a variable in step with it at every frame's end.
    void trackBoundField(EditText& field);
    // Properties attachMovie's init object gives the clip before its constructor runs.
    void setPendingInit(Object* init) { m_pendingInit = init; }
    // The keyboard focus and the tab order.
    FocusControl& focus() { return *m_focus; }
    // _quality as scripts see it (0 LOW, 1 MEDIUM, 2 HIGH, 3 BEST); setting
    // it also sets the player's rendering quality.
    int scriptQuality = 2;
    void setScriptQuality(int q);
    // Flash measures bounds across spaces in single precision once SWF 8
    // code has asked for bounds (or the first movie is SWF 8 or later); an
    // empty clip's bounds show the difference.
    bool singlePrecisionBounds = false;
    // _soundbuftime, seconds.
    int32_t soundBufferTime = 5;
    // Milliseconds of movie time: loads and timers due by then run.
    void advanceTimers(double ms);
    // Movie and variables loads into levels and clips.
    Loader& loader() { return *m_loader; }
    // A clip whose content a load replaced: its script object forgets its
    // variables, handlers and registered class.
    void resetScriptObject(DisplayObject& d);

    // ScriptHooks.
    void onConstruct(MovieClip& clip, const std::string& exportName) override;
    void clipFirstFrame(MovieClip& clip, bool built) override;
    bool delaysRemoval(DisplayObject& object) override;
    void runFrameActions(MovieClip& clip, const ActionBlock& block) override;
    void runInitActions(MovieClip& root, uint16_t spriteId, const ActionBlock& block) override;
    void clipEvent(DisplayObject& object, ClipEventKind kind, uint8_t keyCode) override;
    void buttonAction(Button& button, const ActionBlock& block) override;
    void onRemove(DisplayObject& object) override;
    void onTextFieldPlaced(EditText& field) override;
    void frameEnded(double elapsedMs) override;
    void sliceBegan() override { m_vm->beginSlice(); }
    void sliceEnded() override { m_vm->endSlice(); }
    void setVariable(MovieClip& root, const std::string& name, const std::string& value) override;
    // Input (InputEvents.cpp).
    bool isButtonLike(MovieClip& clip) override;
    bool isEnabled(DisplayObject& object) override;
    bool tracksAsMenu(DisplayObject& object, bool fromTag) override;
    void objectLeft(DisplayObject& object) override;
    void windowFocusChanged(bool focused) override;
    void textLink(EditText& field, const std::string& url, const std::string& target) override;
    void textInput(uint32_t codepoint) override;
    void textEdited(EditText& field) override;
    void inputEvent(ClipEventKind kind, uint16_t keyCode, uint32_t charCode) override;

    // VmHost.
    void trace(const std::string& line) override;
    void warn(const std::string& message) override;
    double timerMs() override { return m_timeMs; }
    void fscommand(const std::string& command, const std::string& args) override;
    void getUrl(const std::string& url, const std::string& target, int method) override;
    base::Expected<std::vector<uint8_t>> loadFile(const std::string& url) override;

private:
    std::shared_ptr<Program> program(const ActionBlock& block, const MovieLibrary* movie);
    void readScriptLimits();
    static constexpr int kMaxTimerRounds = 200; // timer calls in one frame, at most
    // Runs the onClipEvent blocks of `kind` on the object.
    void runClipActions(DisplayObject& object, ClipObject* o, ClipEventKind kind, uint8_t keyCode);
    // Construct events and class constructors of clips that built their
    // first frame, oldest first (parents before their children).
    void runPendingConstructs();
    // Object.registerClass's class for the clip's symbol becomes its
    // prototype and constructor.
    void bindRegisteredClass(MovieClip& clip, ClipObject* o);

    Player& m_player;
    bool m_playerAlive = true;
    std::unique_ptr<Vm> m_vm;
    std::vector<std::weak_ptr<DisplayObject>> m_boundFields; // text fields with a variable
    // Decoded programs by the address of their bytes (the movie keeps them alive).
    std::map<const uint8_t*, std::shared_ptr<Program>> m_programs;
    double m_timeMs = 0;
    Object* m_pendingInit = nullptr;
    std::unique_ptr<Loader> m_loader;
    const MovieLibrary* m_limitsFrom = nullptr; // the library whose ScriptLimits apply
    std::deque<std::weak_ptr<DisplayObject>> m_pendingConstructs;
    int m_firstFrameNesting = 0; // clips building their first frame inside one another
    std::unique_ptr<FocusControl> m_focus;
};

} // namespace rt::avm1

#pragma once
// The seam between the timeline and the ActionScript virtual machine. The
// runtime decides *when* script runs; the VM (rt::avm1, which implements this
// interface) decides what it means. Player holds a ScriptHooks pointer that may
// be null: a movie then plays with its scripts ignored.
//
// Order of one frame (Player::advanceFrame), as Flash Player 8 does it for
// AVM1 movies:
//   1. Timelines advance: each playing clip, newest first, moves one frame on
//      and applies that frame's display-list changes (PlaceObject/RemoveObject).
//      The DoAction blocks of the frame are queued. A clip placed during this
//      step is constructed (onConstruct, then Initialize/Construct clip
//      events), runs its own first frame right after its parent's frame, and
//      queues its Load event ahead of its first frame's actions.
//      DoInitAction blocks of a frame run first of all, before any queued
//      action, the first time that frame is reached.
//   2. enterFrame: every clip of every level that existed before step 1 and
//      was not removed by it, newest clip first (reverse instantiation
//      order), gets ClipEventKind::EnterFrame, queued ahead of the actions
//      step 1 queued.
//   3. The action queue runs in order (runFrameActions / clipEvent). Script
//      calls that move a timeline (gotoAndPlay...) run the target frame's
//      display changes at once and queue its actions at the end of the queue.
//   4. Removed objects get Unload (queued) and onRemove.
// The runtime never re-enters the hooks while a hook runs except through the
// VM's own calls into MovieClip (goto, attach...), which queue instead of
// running script recursively.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace rt {

class DisplayObject;
class MovieClip;
class Button;
class EditText;

// What a VM keeps on a display object (its AS object). The runtime only owns
// and drops it; the VM derives from it.
struct ScriptObjectLink {
    virtual ~ScriptObjectLink() = default;
};

enum class ClipEventKind : uint8_t {
    Load,
    EnterFrame,
    Unload,
    MouseMove,
    MouseDown,
    MouseUp,
    KeyDown,
    KeyUp,
    Data,
    Initialize,
    Construct,
    // Button-like events of clips (on(press), onPress...): pointer transitions.
    Press,
    Release,
    ReleaseOutside,
    RollOver,
    RollOut,
    DragOver,
    DragOut,
    KeyPress,
};

// A block of action bytes as it stands in the movie, with the SWF version of
// the movie it came from (string and conversion rules depend on it).
struct ActionBlock {
    std::span<const uint8_t> bytes;
    uint8_t swfVersion = 0;
};

class ScriptHooks {
public:
    virtual ~ScriptHooks() = default;

    // A clip was created (by the timeline, attachMovie, duplicateMovieClip,
    // createEmptyMovieClip or as a level's root), before its first frame runs.
    // exportName is the export name of its character, empty if none: the VM
    // binds a class registered with Object.registerClass here.
    virtual void onConstruct(MovieClip& clip, const std::string& exportName) = 0;

    // A clip starts its first frame (built == false: the VM binds its
    // registered class and runs its Initialize events) and has built it with
    // all its children (built == true). The VM runs Construct events and
    // constructors, parents first, before the next queued action.
    virtual void clipFirstFrame(MovieClip& clip, bool built)
    {
        (void)clip;
        (void)built;
    }

    // A DoAction block of clip's current frame (queued in step 2, run in 3).
    virtual void runFrameActions(MovieClip& clip, const ActionBlock& block) = 0;

    // A DoInitAction block for sprite spriteId, run once per movie, before the
    // frame's other actions. root is the level root the movie belongs to.
    virtual void runInitActions(MovieClip& root, uint16_t spriteId, const ActionBlock& block) = 0;

    // A clip event: the clip's own onClipEvent handlers (clip actions of its
    // PlaceObject, handed over in `placedActions`, may be empty) and its AS
    // event methods (onEnterFrame...). keyCode is set for key events.
    virtual void clipEvent(DisplayObject& object, ClipEventKind kind, uint8_t keyCode) = 0;

    // A button's condition action matched a pointer transition or key press
    // (DefineButton2), or a DefineButton was released over.
    virtual void buttonAction(Button& button, const ActionBlock& block) = 0;

    // A text field entered a clip's display list (placed by the timeline or
    // made by a script): a field bound to a variable is linked to it now.
    virtual void onTextFieldPlaced(EditText& field) { (void)field; }

    // Does removing this clip wait for its unload handlers (onClipEvent
    // (unload) or onUnload, on it or on a clip inside it)? Such a clip is
    // unloaded at once and leaves the display list with the next frame.
    virtual bool delaysRemoval(DisplayObject& object)
    {
        (void)object;
        return false;
    }

    // The object leaves the display list for good (after its Unload event).
    // Its script link is dropped right after this returns.
    virtual void onRemove(DisplayObject& object) = 0;

    // `object` and everything below it just left the display list (they are
    // marked removed; their unload handlers are queued). The VM may run script
    // here, as the removal itself does: a focused object loses the focus.
    virtual void objectLeft(DisplayObject& object) { (void)object; }

    // The frame is over (after its queue drained): script timers advance by
    // elapsedMs, the frame interval. Queued work runs right after.
    virtual void frameEnded(double elapsedMs) { (void)elapsedMs; }

    // The work of one frame or one drain of queued actions begins and ends:
    // its scripts share one time budget.
    virtual void sliceBegan() {}
    virtual void sliceEnded() {}

    // --- input (defaults do nothing, so a VM may leave them out) ---------------
    // Does the clip act as a button (on(press)... handlers or onPress-like
    // methods)? Asked by the hit test on every pointer change.
    virtual bool isButtonLike(MovieClip& clip) { (void)clip; return false; }
    // May the button or clip take pointer events (its script "enabled")?
    virtual bool isEnabled(DisplayObject& object) { (void)object; return true; }
    // Does the button or clip track the pointer as a menu item (a press
    // elsewhere slides onto it)? `fromTag` is what its DefineButton2 says
    // (false for clips); a script's trackAsMenu overrides it.
    virtual bool tracksAsMenu(DisplayObject& object, bool fromTag) { (void)object; return fromTag; }
    // Mouse and key events for the VM's listeners (Mouse.addListener,
    // Key.addListener), after the clips got theirs. kind is MouseMove,
    // MouseDown, MouseUp, KeyDown or KeyUp; keyCode is Flash's key code and
    // charCode the typed character for key events.
    virtual void inputEvent(ClipEventKind kind, uint16_t keyCode, uint32_t charCode)
    {
        (void)kind;
        (void)keyCode;
        (void)charCode;
    }

    // A character typed into the movie (after its key down), for the focused
    // text field.
    virtual void textInput(uint32_t codepoint) { (void)codepoint; }
    // The user changed a field's text other than by typing a character (an
    // editing key such as Enter or Backspace, cut, paste).
    virtual void textEdited(EditText& field) { (void)field; }

    // A click on a link of a text field: "asfunction:name,arg" calls a
    // script function; other urls go to the browser.
    virtual void textLink(EditText& field, const std::string& url, const std::string& target)
    {
        (void)field, (void)url, (void)target;
    }

    // The window lost (false) or regained the keyboard.
    virtual void windowFocusChanged(bool focused) { (void)focused; }

    // Player::SetVariable("name", "value") on the root timeline of level 0, and
    // the variables of a LoadMovie query string ("a=1&b=2") on the new level's
    // root, before its first frame runs. Values are the raw texts.
    virtual void setVariable(MovieClip& root, const std::string& name, const std::string& value) = 0;
};

} // namespace rt

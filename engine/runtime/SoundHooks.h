#pragma once
// The seam between the timeline and the sound mixer (engine/runtime/sound
// implements it over engine/audio). Player holds a SoundHooks pointer that may
// be null: the movie then plays silent. All calls come on the thread that
// drives the Player, during loading, Player::advanceFrame and goto
// processing, in the order the tags stand in the frame.
//
// Clips are named by a 64-bit id that stays the same while the object lives:
// DisplayObject::instanceId(). The root of level 0 always has id 0; the AVM1
// Sound(target) object passes the same ids.
//
// Sound characters belong to the movie that defines them: every movie
// loaded (each level, each movie loaded into a clip) numbers its own from
// 1, so the calls about characters name the movie as well, by its
// MovieLibrary's address.

#include <cstdint>
#include <string>

namespace swf {
struct DefineSound;
struct StartSound;
struct SoundInfo;
struct SoundStreamHeadRecord;
struct SoundStreamBlock;
} // namespace swf

namespace rt {

// Names one loaded movie (its MovieLibrary) while it is loaded.
using MovieKey = const void*;

class SoundHooks {
public:
    virtual ~SoundHooks() = default;

    // Every DefineSound of a movie, once, when the movie is loaded (before any
    // StartSound of it). Sounds of later levels come when those load.
    virtual void defineSound(MovieKey movie, const swf::DefineSound& tag) = 0;
    // ExportAssets names of sound characters, for attachSound; right after
    // the movie's defineSound calls.
    virtual void exportSound(MovieKey movie, const std::string& name, uint16_t soundId) = 0;
    // The movie's sounds are no longer needed: it was unloaded (voices that
    // play go on), or another movie is about to be loaded in its place.
    virtual void forgetMovie(MovieKey movie) = 0;
    // A StartSound (or a resolved StartSound2) of a clip's frame, also for
    // frames run while a goto catches up.
    virtual void startSound(MovieKey movie, uint64_t clip, const swf::StartSound& tag) = 0;
    // A button's DefineButtonSound entry fired on a state change (soundId !=
    // 0); it plays as a sound of `clip`, the clip the button is in.
    virtual void buttonSound(MovieKey movie, uint64_t clip, uint16_t soundId, const swf::SoundInfo& info) = 0;
    // The SoundStreamHead/SoundStreamHead2 of a clip's timeline, when the
    // clip is created (before its first frame's block).
    virtual void streamHead(uint64_t clip, const swf::SoundStreamHeadRecord& head) = 0;
    // The SoundStreamBlock of `frame` (from 0) of that timeline, each time
    // the frame is entered by playing or as the target of a goto.
    virtual void streamBlock(uint64_t clip, int frame, const swf::SoundStreamBlock& block) = 0;
    // The clip's stream must stop: it stopped, jumped, or was removed.
    virtual void streamStop(uint64_t clip) = 0;
    // Nesting, so a Sound object on a parent reaches its children's sounds:
    // called when a clip is created, before its first frame.
    virtual void clipParent(uint64_t clip, uint64_t parent) = 0;
    // The clip left the display list: its sounds stop.
    virtual void clipRemoved(uint64_t clip) = 0;
    // stopAllSounds from a script, and when level 0 is replaced or emptied.
    virtual void stopAllSounds() = 0;
    // After each frame the player advanced (once per advanceFrame).
    virtual void frameAdvanced(double frameRate) = 0;
    // Frame pacing, asked once per due frame in Player::tick when level 0's
    // timeline has a stream sound: 1 run the frame, n > 1 run n frames now
    // (the sound is ahead), 0 hold this frame (the sound lags).
    virtual int framesDue(uint64_t clip, double frameRate) = 0;
    // The program's volume (0..100) and pan (-100..100), over every sound
    // (Player::setVolume; also right after the hooks are set). Default: ignored.
    virtual void setVolume(int volume, int pan)
    {
        (void)volume;
        (void)pan;
    }
};

} // namespace rt

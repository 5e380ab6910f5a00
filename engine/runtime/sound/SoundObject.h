#pragma once
// The state behind one ActionScript Sound object.

#include "audio/Id3.h"
#include "runtime/sound/MovieSound.h"

#include <span>
#include <string>
#include <vector>

namespace rt {

// What `new Sound(target)` is, without the script machinery: the target
// clip (0 for the whole movie), the sound attached or loaded, and the
// voices it started. Volume, pan and transform belong to the target clip,
// so two Sound objects of one clip share them, and the movie's (target 0)
// applies to every sound. The AVM1 Sound class holds one of these; it
// dispatches onSoundComplete when MovieSound::mixer().takeCompleted()
// lists a voice that startedVoice() owns. UI thread only; the MovieSound
// must outlive it.
class SoundObject {
public:
    SoundObject(MovieSound& sound, uint64_t target, MovieKey movie = nullptr)
        : m_ms(&sound), m_target(target), m_movie(movie)
    {
    }

    // attachSound(linkage name): false (and nothing attached) when the
    // target's movie exports no sound by that name.
    bool attachSound(const std::string& exportName);
    // loadSound of a local MP3 file whose bytes the host has read: it takes
    // the place of the sound the object had, whose voices stop. A streaming
    // load starts playing at once, as the Sound object does.
    base::Status loadSound(std::span<const uint8_t> mp3FileBytes, bool streaming);
    bool hasSound() const { return m_sound != nullptr; }
    // The ID3 tags of the file loadSound read (the `id3` property; empty
    // for attached sounds and files without tags).
    const audio::Id3Tags& id3() const { return m_id3; }

    // start(secondOffset, loops): a new voice of the attached sound; each
    // loop begins again at the offset. Nothing happens without a sound.
    void start(double offsetSeconds = 0, int loops = 1);
    // stop(): every sound of the target and of the clips inside it.
    void stop();
    // stop(linkage name): that sound only, in the target and the clips inside it.
    void stop(const std::string& exportName);

    double volume() const { return transform().volume; }
    void setVolume(double volume);
    double pan() const { return transform().pan(); }
    void setPan(double pan);
    audio::SoundTransform transform() const { return m_ms->mixer().groupTransform(m_target); }
    // Fields left out of a script's object keep their values: the caller
    // merges before it calls.
    void setTransform(const audio::SoundTransform& t) { m_ms->mixer().setGroupTransform(m_target, t); }

    // duration and position, in milliseconds (0 without a sound or voice).
    uint32_t durationMs() const { return m_sound ? m_sound->durationMs() : 0; }
    uint32_t positionMs() const { return m_voice ? m_ms->mixer().positionMs(m_voice) : 0; }

    // True when `voice` was started by this object (for onSoundComplete).
    bool startedVoice(audio::VoiceId voice) const;
    // Forgets a voice whose completion was delivered; true when it was this object's.
    bool takeCompleted(audio::VoiceId voice);
    // Forgets voices that stopped without completing; true while some may still complete.
    bool pruneVoices();
    // Stops every voice this object started.
    void stopOwnVoices();
    uint64_t target() const { return m_target; }
    // The ActionScript object finds its target clip anew at each call (by
    // path): the clip it acts on now, and the movie whose library names
    // its sounds.
    void setTarget(uint64_t target, MovieKey movie)
    {
        m_target = target;
        m_movie = movie;
    }

private:
    MovieSound* m_ms;
    uint64_t m_target;
    MovieKey m_movie; // whose library attachSound and stop(name) look in
    audio::SoundRef m_sound;
    audio::Id3Tags m_id3;
    audio::VoiceId m_voice = 0;            // the latest voice, for position
    std::vector<audio::VoiceId> m_started; // voices that may still complete
};

} // namespace rt

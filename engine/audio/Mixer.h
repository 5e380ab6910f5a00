#pragma once
// The mixer: every playing sound of a movie summed into the output frames.

#include "audio/DecodedSound.h"
#include "audio/SoundInfo.h"

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace audio {

// A playing sound. 0 is no voice (a start that was refused).
using VoiceId = uint32_t;
// Who a voice belongs to, for the Sound object's transforms and stops: the
// runtime passes one id per movie clip. Group 0 is the movie as a whole,
// what `new Sound()` without a target controls; every other group lies
// under 0 unless setGroupParent says otherwise.
using GroupId = uint64_t;
inline constexpr GroupId kMovieGroup = 0;

// Sums every playing voice: event sounds (whole decoded sounds with their
// sound info), stream sounds (fed block by block by the timeline) and the
// Sound object's sounds; applies envelopes, loops, in and out points, the
// transforms of each voice's group chain and finally the player window's
// volume, balance and mute. Mixing is in float; the result is rounded and
// clipped to signed 16-bit. At unity gain a sound passes bit for bit.
//
// The mixer has no thread of its own: everything, mix() included, is called
// on the UI thread, which hands the mixed frames to the AudioSink. Voices
// that end are reported by takeCompleted() instead of a callback, so script
// handlers (onSoundComplete) never run inside mix().
class Mixer {
public:
    explicit Mixer(uint32_t outputRate = 44100);

    uint32_t outputRate() const { return m_rate; }

    // --- Event sounds -------------------------------------------------------
    // StartSound, StartSound2 and button sounds. With info.stop every voice of
    // the sound stops; with info.noMultiple nothing starts while the sound
    // already plays. Returns the new voice or 0.
    VoiceId startEvent(const SoundRef& sound, const SoundInfo& info, GroupId group = kMovieGroup);
    // Sound.start(offset, loops): plays from offsetSeconds; each loop starts
    // again at the offset. With reportCompletion the voice's natural end is
    // listed by takeCompleted() (onSoundComplete).
    VoiceId startAt(const SoundRef& sound, double offsetSeconds, int loops, GroupId group, bool reportCompletion);

    void stopVoice(VoiceId voice);
    // Every voice of one sound: in a group and the groups under it, or
    // anywhere with anyGroup.
    void stopSound(const DecodedSound* sound, GroupId group, bool anyGroup);
    // Every voice of a group and of the groups under it (Sound.stop()).
    void stopGroup(GroupId group);
    // stopAllSounds: every voice, streams included.
    void stopAll();

    bool isPlaying(VoiceId voice) const;
    bool isSoundPlaying(const DecodedSound* sound) const;
    // Where a voice is in its sound, milliseconds from the sound's start; a
    // voice that ended keeps the position where it ended.
    uint32_t positionMs(VoiceId voice) const;

    // --- Stream sounds ------------------------------------------------------
    // A voice that plays frames as the timeline supplies them. It stays
    // while starved (silent, not advancing) until endStream().
    VoiceId startStream(GroupId group = kMovieGroup);
    void feedStream(VoiceId stream, std::span<const int16_t> frames);
    // No more frames will come: the voice ends when it has played what it holds.
    void endStream(VoiceId stream);
    // Fed frames not mixed yet.
    size_t streamPendingFrames(VoiceId stream) const;
    // Frames mixed since the stream started.
    uint64_t streamMixedFrames(VoiceId stream) const;

    // --- Transforms and the player's controls ---------------------------------
    void setGroupTransform(GroupId group, const SoundTransform& t);
    SoundTransform groupTransform(GroupId group) const;
    // Makes parent's transform apply on top of child's (a clip inside a clip).
    void setGroupParent(GroupId child, GroupId parent);
    // A clip went away: its voices stop and its transform is forgotten.
    void removeGroup(GroupId group);
    // The player window's volume (0–100) and balance (−100 left only, 100 right only).
    void setMasterVolumePan(int volume, int pan);
    void setMuted(bool muted) { m_muted = muted; }
    bool muted() const { return m_muted; }
    int masterVolume() const { return m_masterVolume; }
    int masterPan() const { return m_masterPan; }

    // --- Mixing -------------------------------------------------------------
    // Fills out with `frames` interleaved stereo frames.
    void mix(int16_t* out, size_t frames);
    // Voices started with reportCompletion that ended by themselves since the last call.
    std::vector<VoiceId> takeCompleted();
    size_t voiceCount() const { return m_voices.size(); }

    // An untrusted movie may start sounds every frame; beyond this many at
    // once new ones are refused.
    static constexpr size_t kMaxVoices = 128;
    // Fed stream frames beyond this many seconds ahead of mixing are dropped, oldest first.
    static constexpr int kMaxStreamSeconds = 10;

private:
    struct EnvPoint {
        double pos;     // output frames from the start of play
        float left, right;
    };
    struct Voice {
        VoiceId id = 0;
        GroupId group = kMovieGroup;
        bool stream = false;
        bool reportCompletion = false;
        // Event voices.
        SoundRef sound;
        size_t begin = 0, end = 0, pos = 0; // output frames within the sound
        uint32_t loopsLeft = 1;
        uint64_t played = 0;                // frames played since start, for the envelope
        std::vector<EnvPoint> envelope;
        size_t envCursor = 0;
        // Stream voices.
        std::vector<int16_t> buffer;
        size_t readPos = 0; // frames of buffer already mixed
        uint64_t mixed = 0;
        bool ending = false;
    };

    VoiceId addVoice(Voice v);
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    Gains groupGains(GroupId group) const;
    bool isUnder(GroupId group, GroupId ancestor) const;
    void rememberEnd(const Voice& v);
    // Mixes one voice into acc; returns false when the voice is done.
    bool mixVoice(Voice& v, const Gains& g, float* acc, size_t frames);
    void envelopeAt(Voice& v, double pos, float& l, float& r);

    struct Group {
        SoundTransform transform;
        GroupId parent = kMovieGroup;
    };

    uint32_t m_rate;
    std::vector<Voice> m_voices;
    std::unordered_map<GroupId, Group> m_groups;
    std::unordered_map<VoiceId, uint32_t> m_endedAtMs; // recent ended voices' positions
    std::vector<VoiceId> m_endedOrder;
    std::vector<VoiceId> m_completed;
    std::vector<float> m_acc;                              // the mix before rounding, interleaved
    std::vector<std::pair<GroupId, Gains>> m_gainCache;    // per mix() call
    VoiceId m_nextId = 1;
    int m_masterVolume = 100;
    int m_masterPan = 0;
    bool m_muted = false;
};

} // namespace audio

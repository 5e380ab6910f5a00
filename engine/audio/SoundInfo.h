#pragma once
// How a sound is to be played: the sound info of StartSound, StartSound2
// and button sounds, and the Sound object's transform.

#include <cstdint>
#include <optional>
#include <vector>

namespace audio {

// One point of a sound envelope. Between points the level moves in a
// straight line; before the first and after the last it holds.
struct EnvelopePoint {
    uint32_t pos44 = 0;      // position in 44.1 kHz samples from the start of play
    uint16_t left = 32768;   // level of the left channel, 0 (silent) to 32768 (full)
    uint16_t right = 32768;  // level of the right channel
};

// A SOUNDINFO record in plain fields.
struct SoundInfo {
    bool stop = false;        // SyncStop: stop every voice of this sound instead of starting one
    bool noMultiple = false;  // SyncNoMultiple: do not start while the sound already plays
    std::optional<uint32_t> inPoint44;  // first sample to play, in 44.1 kHz samples
    std::optional<uint32_t> outPoint44; // sample to stop at, in 44.1 kHz samples
    uint16_t loops = 1;       // times to play; 0 counts as 1
    std::vector<EnvelopePoint> envelope;
};

// The Sound object's transform: how much of each input channel goes to each
// speaker, in percent, and a volume in percent over all of it. The default
// passes the sound through unchanged.
struct SoundTransform {
    double ll = 100; // left input into the left speaker
    double lr = 0;   // right input into the left speaker
    double rr = 100; // right input into the right speaker
    double rl = 0;   // left input into the right speaker
    double volume = 100; // kept as set; below 0 plays silent

    // setPan: −100 leaves only the left speaker, 100 only the right; the
    // cross terms are cleared.
    void setPan(double pan);
    // getPan: the balance read off one straight term, the left one unless it
    // is at 100 (then the right one), by its size: 100 − |ll| or |rr| − 100,
    // wrapped to 32 bits as the Sound object's integers are.
    double pan() const;

    bool operator==(const SoundTransform&) const = default;
};

// A 2×2 gain matrix: outL = a·inL + b·inR, outR = c·inL + d·inR.
struct Gains {
    float a = 1, b = 0, c = 0, d = 1;

    static Gains of(const SoundTransform& t);
    // The gains of a balance from −100 (left only) to 100 (right only) and a
    // volume in percent, as the player window's sound control applies them.
    static Gains ofVolumePan(double volume, double pan);
    // This after inner: what a sound transformed by inner, then by this, gets.
    Gains after(const Gains& inner) const;
};

} // namespace audio

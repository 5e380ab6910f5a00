#pragma once
// The sound formats a movie can carry, as its DefineSound and SoundStreamHead
// records describe them, and the fixed format of the mixer's output.

#include "base/Error.h"

#include <cstdint>

namespace audio {

// SoundFormat codes as the movie stores them in four bits.
enum class SoundCodec : uint8_t {
    UncompressedNative = 0, // PCM in the byte order of the authoring machine (little-endian in practice)
    Adpcm = 1,
    Mp3 = 2,
    UncompressedLittleEndian = 3,
    Nellymoser16k = 4,
    Nellymoser8k = 5,
    Nellymoser = 6,
    Speex = 11,
};

const char* codecName(SoundCodec codec);

// One sound's coded format. The rate is the one the record names; some codecs
// override it (Nellymoser 8/16 kHz, Speex at 16 kHz), which decodeRate() knows.
struct SoundFormat {
    SoundCodec codec = SoundCodec::UncompressedLittleEndian;
    uint32_t rateHz = 44100; // 5512, 11025, 22050 or 44100
    bool is16Bit = true;     // PCM only: 8-bit samples are unsigned
    bool stereo = false;

    // Parses the 4+2+1+1 bit layout of DefineSound's format byte and of
    // SoundStreamHead's stream format byte (codec, rate, size, type).
    static base::Expected<SoundFormat> fromFlags(uint8_t flags);
    // The inverse, for writers and tests.
    uint8_t toFlags() const;

    // The rate the decoder's samples really have.
    uint32_t decodeRate() const;
    // The channel count the decoder's samples really have.
    int decodeChannels() const;

    bool operator==(const SoundFormat&) const = default;
};

// The rates of the two-bit rate field, in Hz.
inline constexpr uint32_t kSwfRates[4] = {5512, 11025, 22050, 44100};

// Positions in sound info records (in and out points, envelopes) count
// samples at this rate whatever the sound's own rate.
inline constexpr uint32_t kPositionRate = 44100;

// The mixer always produces interleaved stereo signed 16-bit frames.
inline constexpr int kOutputChannels = 2;

} // namespace audio

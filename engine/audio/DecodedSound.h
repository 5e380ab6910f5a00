#pragma once
// Whole sounds decoded ahead of play: DefineSound data and local MP3 files.

#include "audio/SoundFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace audio {

// Frames at `rate` as whole milliseconds, halves rounded up.
inline uint32_t framesToMs(uint64_t frames, uint32_t rate)
{
    return static_cast<uint32_t>((frames * 2000 + rate) / (2ull * rate));
}

// A sound decoded once and shared by every voice that plays it: frames of
// interleaved stereo signed 16-bit at the mixer's output rate. Immutable
// after decoding, so voices hold it by shared pointer.
struct DecodedSound {
    std::vector<int16_t> samples; // interleaved L, R
    uint32_t rate = 44100;        // output rate of the samples, Hz

    size_t frames() const { return samples.size() / kOutputChannels; }
    // Length in milliseconds to the nearest, as the Sound object reports it
    // (64032 samples at 44.1 kHz are 1452 ms, 40000 are 907).
    uint32_t durationMs() const { return framesToMs(frames(), rate); }
};

using SoundRef = std::shared_ptr<const DecodedSound>;


// The longest sound decoded ahead of play. A movie's sample count is
// untrusted; this bounds the memory one DefineSound can take (about 100 MB).
inline constexpr uint32_t kMaxSoundSeconds = 600;

// Decodes a DefineSound: its format, its SoundSampleCount (samples at the
// sound's own rate) and its SoundData. MP3 data begins with the seek
// samples (SI16), the encoder's latency to drop from the start. The result
// has the length the sample count gives at the output rate, or less when
// the data runs out first or when it would pass maxFrames (the caller's
// budget of memory for all of a movie's sounds).
base::Expected<SoundRef> decodeDefineSound(const SoundFormat& format, uint32_t sampleCount,
                                           std::span<const uint8_t> data, uint32_t outputRate,
                                           size_t maxFrames = SIZE_MAX);

// Decodes an MP3 file's bytes (as Sound.loadSound reads a local file):
// an ID3v2 tag at the front is skipped, the rest is decoded to its end.
base::Expected<SoundRef> decodeMp3File(std::span<const uint8_t> bytes, uint32_t outputRate);

} // namespace audio

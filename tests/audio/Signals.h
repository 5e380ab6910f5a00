#pragma once
// Test signals and small encoders that turn them into the sound data a
// movie carries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace audio::test {

// Interleaved 16-bit samples (channels 1 or 2): a sine of `freq` Hz with
// peak `amplitude`; the right channel of a stereo sine is at half the
// amplitude, so a swapped pair shows.
std::vector<int16_t> sine(size_t frames, int channels, uint32_t rate, double freq, double amplitude);

// Root mean square of one channel of interleaved stereo frames in [from, to).
double rms(std::span<const int16_t> stereo, int channel, size_t from = 0, size_t to = SIZE_MAX);
// Largest absolute sample of one channel in [from, to).
int peak(std::span<const int16_t> stereo, int channel, size_t from = 0, size_t to = SIZE_MAX);

// Uncompressed little-endian bytes of 16-bit samples, or unsigned 8-bit ones.
std::vector<uint8_t> pcmBytes(std::span<const int16_t> samples, bool is16Bit);

// A SWF ADPCM bit stream (code size, then packets of 4096 samples per
// channel) with 2 to 5 bits per code.
std::vector<uint8_t> encodeAdpcm(std::span<const int16_t> samples, int channels, int bits);

// MP3 frames through FFmpeg's LAME encoder; `delay` gets the encoder's
// latency in samples (what a movie stores as seek samples).
struct Mp3 {
    std::vector<uint8_t> bytes;
    std::vector<size_t> frameSizes; // bytes of each MP3 frame, in order
    int delay = 0;
};
Mp3 encodeMp3(std::span<const int16_t> samples, int channels, uint32_t rate);

// Nellymoser (mono) through FFmpeg's encoder.
std::vector<uint8_t> encodeNellymoser(std::span<const int16_t> samples, uint32_t rate);

// A WAV file read back: rate and interleaved stereo samples.
struct Wav {
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};
Wav readWav(const std::string& path);

} // namespace audio::test

namespace audio::test {
// Speex (mono, 16 kHz) through FFmpeg's libspeex encoder, one frame a packet.
std::vector<uint8_t> encodeSpeex(std::span<const int16_t> samples);
}

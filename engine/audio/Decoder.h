#pragma once
// Turns a sound's coded bytes into the mixer's frames: interleaved stereo
// signed 16-bit at the output rate.

#include "audio/SoundFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace audio {

// One FFmpeg decoder (libavcodec) and one resampler (libswresample) for one
// sound or one stream. It is fed the codec's own bytes, without the movie's
// headers (the caller strips an MP3 sound's seek samples and a stream block's
// sample counts), and keeps its state between calls, so a stream's blocks
// decode as one continuous signal. Mono sources are copied into both output
// channels; when the source rate equals the output rate no resampling
// happens and PCM passes through bit for bit. Used on the UI thread only.
class Decoder {
public:
    static base::Expected<std::unique_ptr<Decoder>> create(const SoundFormat& format, uint32_t outputRate);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decodes bytes and appends the frames they give to out (interleaved
    // stereo). A damaged packet is skipped; only a failure of the decoder
    // itself is an error. Stops appending once out holds the frames setLimit() allows.
    base::Status decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out);
    // The end of the sound: appends what the parser, decoder and resampler still hold.
    base::Status finish(std::vector<int16_t>& out);

    // Drops the next n frames the decoder produces, counted at the source
    // rate (an MP3 sound's seek samples, a stream's latency).
    void skipSourceFrames(uint32_t n) { m_skip += n; }
    // Caps what decode and finish append to out, in output frames.
    void setLimit(size_t frames) { m_limit = frames; }

    const SoundFormat& format() const { return m_format; }
    uint32_t outputRate() const { return m_outRate; }

private:
    Decoder(const SoundFormat& format, uint32_t outputRate);
    base::Status parse(const uint8_t* paddedData, size_t size, std::vector<int16_t>& out);
    base::Status sendPacket(const uint8_t* data, int size, std::vector<int16_t>& out);
    base::Status drainFrames(std::vector<int16_t>& out);
    base::Status convertFrame(std::vector<int16_t>& out);
    base::Status resample(const uint8_t** planes, int frames, std::vector<int16_t>& out);
    void append(const int16_t* samples, int frames, int channels, std::vector<int16_t>& out);

    SoundFormat m_format;
    uint32_t m_outRate;
    AVCodecContext* m_ctx = nullptr;
    AVCodecParserContext* m_parser = nullptr; // MP3 only: splits bytes into frames
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_swr = nullptr;
    int m_swrRate = 0, m_swrChannels = 0, m_swrFormat = -1; // what m_swr was set up for
    uint32_t m_skip = 0;          // source frames still to drop
    size_t m_limit = SIZE_MAX;    // output frames out may hold
    std::vector<int16_t> m_tmp;   // resampler output before the mono copy
    std::vector<uint8_t> m_parseBuffer; // MP3 bytes with the parser's padding
};

} // namespace audio

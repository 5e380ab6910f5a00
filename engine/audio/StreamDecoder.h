#pragma once
// Decoding of a timeline's stream sound, block by block.

#include "audio/Decoder.h"

namespace audio {

// What a SoundStreamHead or SoundStreamHead2 record says about the stream.
struct StreamHead {
    SoundFormat playback;          // the rate the author asked to hear (advisory)
    SoundFormat stream;            // the format of the blocks' data
    uint16_t samplesPerBlock = 0;  // average samples per frame, at the stream's rate
    int16_t latencySeek = 0;       // MP3 only: encoder latency in samples to drop at the stream's start
};

// Decodes the SoundStreamBlock records of one stream as one continuous
// signal. An MP3 block begins with SampleCount (UI16) and SeekSamples
// (SI16); other codecs' blocks are codec bytes only. Owned by the runtime's
// stream of one timeline; UI thread.
class StreamDecoder {
public:
    static base::Expected<std::unique_ptr<StreamDecoder>> create(const StreamHead& head, uint32_t outputRate);

    // Decodes one block and appends its frames to out. `startsHere` says
    // playing starts with this block: an MP3 stream then drops the head's
    // latency when the block is the stream's first, or the block's seek
    // samples when playing starts in the middle (after a jump).
    base::Status decodeBlock(std::span<const uint8_t> block, bool startsHere, bool firstOfStream,
                             std::vector<int16_t>& out);

    const StreamHead& head() const { return m_head; }

private:
    StreamDecoder(const StreamHead& head, std::unique_ptr<Decoder> decoder)
        : m_head(head), m_decoder(std::move(decoder)) {}

    StreamHead m_head;
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace audio

#include "audio/StreamDecoder.h"

namespace audio {

base::Expected<std::unique_ptr<StreamDecoder>> StreamDecoder::create(const StreamHead& head, uint32_t outputRate)
{
    auto decoder = TRY(Decoder::create(head.stream, outputRate));
    return std::unique_ptr<StreamDecoder>(new StreamDecoder(head, std::move(decoder)));
}

base::Status StreamDecoder::decodeBlock(std::span<const uint8_t> block, bool startsHere, bool firstOfStream,
                                        std::vector<int16_t>& out)
{
    if (m_head.stream.codec == SoundCodec::Mp3) {
        if (block.size() < 4)
            return base::unexpected("MP3 stream block shorter than its header", 0, "SoundStreamBlock");
        const int16_t seek = static_cast<int16_t>(block[2] | (block[3] << 8));
        if (startsHere) {
            const int16_t drop = firstOfStream ? m_head.latencySeek : seek;
            if (drop > 0)
                m_decoder->skipSourceFrames(static_cast<uint32_t>(drop));
        }
        return m_decoder->decode(block.subspan(4), out);
    }
    return m_decoder->decode(block, out);
}

} // namespace audio

#pragma once
// One fuzz input played the two ways a movie's sound data is decoded; the
// fuzzer and the regression test of its findings share it. The first byte
// is a DefineSound format byte, the next three a sample count and the fifth
// a stream latency; the rest is the sound's data, decoded whole and then
// again as stream blocks of varying sizes. A first byte of 0xF0 and above
// (no sound format) makes the rest an MP3 file for Sound.loadSound instead.

#include "audio/DecodedSound.h"
#include "audio/Id3.h"
#include "audio/StreamDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace audio {

inline void playSoundDataInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    if (data[0] >= 0xF0) {
        base::ignoreError(decodeMp3File(std::span(data + 1, size - 1), 44100), "only crashes matter here");
        (void)readId3(std::span(data + 1, size - 1));
        return;
    }
    auto format = SoundFormat::fromFlags(data[0]);
    if (!format)
        return;
    // Keep the declared count modest so one input does not decode for minutes.
    const uint32_t count = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16) & 0x3FFFF;
    const std::span<const uint8_t> body(data + 5, size - 5);
    base::ignoreError(decodeDefineSound(*format, count, body, 44100), "only crashes matter here");

    StreamHead head;
    head.stream = head.playback = *format;
    head.latencySeek = int16_t(data[4] * 8);
    auto stream = StreamDecoder::create(head, 22050);
    if (!stream)
        return;
    std::vector<int16_t> out;
    size_t at = 0;
    for (int block = 0; at < body.size(); ++block) {
        const size_t len = std::min<size_t>(body.size() - at, 1 + body[at] * 7u);
        base::ignoreError((*stream)->decodeBlock(body.subspan(at, len), block == 0, block == 0, out),
                          "only crashes matter here");
        at += len;
    }
}

} // namespace audio

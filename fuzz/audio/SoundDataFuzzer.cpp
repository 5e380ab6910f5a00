// The first byte is a DefineSound format byte, the next four a sample
// count; the rest is the sound's data, decoded whole and then again as
// stream blocks of varying sizes.

#include "audio/DecodedSound.h"
#include "audio/StreamDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    auto format = audio::SoundFormat::fromFlags(data[0]);
    if (!format)
        return 0;
    // Keep the declared count modest so one input does not decode for minutes.
    const uint32_t count = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16) & 0x3FFFF;
    const std::span<const uint8_t> body(data + 5, size - 5);
    auto sound = audio::decodeDefineSound(*format, count, body, 44100);
    (void)sound;

    audio::StreamHead head;
    head.stream = head.playback = *format;
    head.latencySeek = int16_t(data[4] * 8);
    auto stream = audio::StreamDecoder::create(head, 22050);
    if (!stream)
        return 0;
    std::vector<int16_t> out;
    size_t at = 0;
    for (int block = 0; at < body.size(); ++block) {
        const size_t len = std::min<size_t>(body.size() - at, 1 + (body[at] * 7u));
        auto s = (*stream)->decodeBlock(body.subspan(at, len), block == 0, block == 0, out);
        (void)s;
        at += len;
    }
    return 0;
}

#include "audio/DecodedSound.h"

#include "audio/Decoder.h"

#include <algorithm>

namespace audio {

namespace {

size_t maxFrames(uint32_t outputRate) { return static_cast<size_t>(kMaxSoundSeconds) * outputRate; }

} // namespace

base::Expected<SoundRef> decodeDefineSound(const SoundFormat& format, uint32_t sampleCount,
                                           std::span<const uint8_t> data, uint32_t outputRate, size_t maxFramesAllowed)
{
    auto decoder = TRY(Decoder::create(format, outputRate));
    std::span<const uint8_t> coded = data;
    if (format.codec == SoundCodec::Mp3) {
        if (data.size() < 2)
            return base::unexpected("MP3 sound without seek samples", 0, "DefineSound");
        const int16_t seek = static_cast<int16_t>(data[0] | (data[1] << 8));
        if (seek > 0)
            decoder->skipSourceFrames(static_cast<uint32_t>(seek));
        coded = data.subspan(2);
    }
    // The sample count is at the sound's own rate; the frames we keep are at
    // the output rate.
    const uint64_t wanted = static_cast<uint64_t>(sampleCount) * outputRate / format.decodeRate();
    const size_t limit = std::min(static_cast<size_t>(std::min<uint64_t>(wanted, maxFrames(outputRate))), maxFramesAllowed);
    decoder->setLimit(limit);

    auto sound = std::make_shared<DecodedSound>();
    sound->rate = outputRate;
    // PCM has a known size; reserving avoids regrowing a large vector.
    sound->samples.reserve(std::min<size_t>(limit, data.size() * 8) * kOutputChannels);
    TRY_STATUS(decoder->decode(coded, sound->samples));
    TRY_STATUS(decoder->finish(sound->samples));
    sound->samples.shrink_to_fit();
    return SoundRef(std::move(sound));
}

base::Expected<SoundRef> decodeMp3File(std::span<const uint8_t> bytes, uint32_t outputRate)
{
    // ID3v2: "ID3", version, flags, then a 28-bit size in four 7-bit bytes,
    // plus a 10-byte footer when flag bit 4 is set.
    size_t start = 0;
    while (bytes.size() - start >= 10 && bytes[start] == 'I' && bytes[start + 1] == 'D' && bytes[start + 2] == '3') {
        const uint8_t* h = bytes.data() + start;
        const size_t size = (size_t(h[6] & 0x7f) << 21) | (size_t(h[7] & 0x7f) << 14) | (size_t(h[8] & 0x7f) << 7) | size_t(h[9] & 0x7f);
        const size_t total = 10 + size + ((h[5] & 0x10) ? 10 : 0);
        if (total > bytes.size() - start)
            return base::unexpected("ID3 tag runs past the end of the file", static_cast<int64_t>(start), "MP3 file");
        start += total;
    }
    SoundFormat format;
    format.codec = SoundCodec::Mp3;
    format.stereo = true;
    auto decoder = TRY(Decoder::create(format, outputRate));
    decoder->setLimit(maxFrames(outputRate));
    auto sound = std::make_shared<DecodedSound>();
    sound->rate = outputRate;
    TRY_STATUS(decoder->decode(bytes.subspan(start), sound->samples));
    TRY_STATUS(decoder->finish(sound->samples));
    if (sound->samples.empty())
        return base::unexpected("no MP3 frames found", -1, "MP3 file");
    sound->samples.shrink_to_fit();
    return SoundRef(std::move(sound));
}

} // namespace audio

#include "audio/SoundFormat.h"

namespace audio {

const char* codecName(SoundCodec codec)
{
    switch (codec) {
    case SoundCodec::UncompressedNative: return "uncompressed (native order)";
    case SoundCodec::Adpcm: return "ADPCM";
    case SoundCodec::Mp3: return "MP3";
    case SoundCodec::UncompressedLittleEndian: return "uncompressed (little-endian)";
    case SoundCodec::Nellymoser16k: return "Nellymoser 16 kHz";
    case SoundCodec::Nellymoser8k: return "Nellymoser 8 kHz";
    case SoundCodec::Nellymoser: return "Nellymoser";
    case SoundCodec::Speex: return "Speex";
    }
    return "unknown";
}

base::Expected<SoundFormat> SoundFormat::fromFlags(uint8_t flags)
{
    SoundFormat f;
    const uint8_t code = flags >> 4;
    switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 11:
        f.codec = static_cast<SoundCodec>(code);
        break;
    default:
        return base::unexpected("unknown sound format " + std::to_string(code), -1, "SoundFormat");
    }
    f.rateHz = kSwfRates[(flags >> 2) & 3];
    f.is16Bit = (flags & 2) != 0;
    f.stereo = (flags & 1) != 0;
    return f;
}

uint8_t SoundFormat::toFlags() const
{
    uint8_t rateBits = 0;
    for (uint8_t i = 0; i < 4; ++i)
        if (kSwfRates[i] == rateHz)
            rateBits = i;
    return static_cast<uint8_t>((static_cast<uint8_t>(codec) << 4) | (rateBits << 2) | (is16Bit ? 2 : 0) | (stereo ? 1 : 0));
}

uint32_t SoundFormat::decodeRate() const
{
    switch (codec) {
    case SoundCodec::Nellymoser16k: return 16000;
    case SoundCodec::Nellymoser8k: return 8000;
    case SoundCodec::Speex: return 16000;
    default: return rateHz;
    }
}

int SoundFormat::decodeChannels() const
{
    switch (codec) {
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
    case SoundCodec::Speex:
        return 1; // these codecs are mono whatever the type bit says
    default: return stereo ? 2 : 1;
    }
}

} // namespace audio

#include "audio/WavAudioSink.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace audio {

namespace {

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The 44-byte RIFF header of 16-bit stereo PCM with `dataBytes` of samples.
void makeHeader(uint8_t* h, uint32_t rate, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, kOutputChannels);
    put32(h + 24, rate);
    put32(h + 28, rate * kOutputChannels * 2);
    put16(h + 32, kOutputChannels * 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

} // namespace

base::Expected<std::unique_ptr<WavAudioSink>> WavAudioSink::create(const std::string& path, uint32_t rate)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return base::unexpected(std::string("cannot create file: ") + std::strerror(errno), -1, path);
    uint8_t header[44];
    makeHeader(header, rate, 0);
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) {
        std::fclose(f);
        return base::unexpected("cannot write WAV header", -1, path);
    }
    return std::unique_ptr<WavAudioSink>(new WavAudioSink(f, path, rate));
}

WavAudioSink::~WavAudioSink() { base::ignoreError(finish(), "a destructor cannot report; callers that care call finish()"); }

size_t WavAudioSink::write(const int16_t* frames, size_t count)
{
    if (!m_file)
        return 0;
    // The file is little-endian; so is every machine we build for, but say it.
    static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");
    // A RIFF file's sizes are 32-bit: past 4 GB the rest is dropped.
    const uint64_t room = (0xFFFFFFFFull - 44) / (kOutputChannels * 2) - m_frames;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count, room));
    if (take > 0 && std::fwrite(frames, sizeof(int16_t) * kOutputChannels, take, m_file) != take)
        m_failed = true;
    m_frames += take;
    return count;
}

base::Status WavAudioSink::finish()
{
    if (!m_file)
        return {};
    uint8_t header[44];
    makeHeader(header, m_rate, static_cast<uint32_t>(m_frames * kOutputChannels * 2));
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok || m_failed)
        return base::unexpected("cannot write WAV file", -1, m_path);
    return {};
}

} // namespace audio

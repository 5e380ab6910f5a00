#pragma once
// A sink that writes what it is given into a WAV file.

#include "audio/AudioSink.h"
#include "base/Error.h"

#include <cstdio>
#include <memory>
#include <string>

namespace audio {

// Writes a 16-bit stereo PCM WAV file. The header's sizes are patched in by
// finish() (or the destructor), so a file cut short by a crash still holds
// its data. Not real-time: the caller paces it frame by frame, which makes
// `vellumo-cli run --audio-out` write exactly what the movie's frames would
// have played. UI thread only.
class WavAudioSink final : public AudioSink {
public:
    static base::Expected<std::unique_ptr<WavAudioSink>> create(const std::string& path, uint32_t rate = 44100);
    ~WavAudioSink() override;

    const char* name() const override { return "WAV"; }
    uint32_t sampleRate() const override { return m_rate; }
    bool isRealTime() const override { return false; }
    size_t writableFrames() const override { return SIZE_MAX; }
    size_t queuedFrames() const override { return 0; }
    size_t write(const int16_t* frames, size_t count) override;

    // Completes the header and closes the file. Reports a write failure
    // (disk full) that write() could only remember.
    base::Status finish();
    uint64_t writtenFrames() const { return m_frames; }

private:
    WavAudioSink(std::FILE* f, std::string path, uint32_t rate) : m_file(f), m_path(std::move(path)), m_rate(rate) {}

    std::FILE* m_file;
    std::string m_path;
    uint32_t m_rate;
    uint64_t m_frames = 0;
    bool m_failed = false;
};

} // namespace audio

#pragma once
// A real-time sink for tests: it "plays" only when the test says how much,
// so a test decides how fast sound is heard.

#include "audio/AudioSink.h"

#include <algorithm>

namespace audio::test {

class ManualDevice final : public AudioSink {
public:
    const char* name() const override { return "manual"; }
    uint32_t sampleRate() const override { return 44100; }
    bool isRealTime() const override { return true; }
    size_t writableFrames() const override { return 1 << 20; }
    size_t queuedFrames() const override { return m_queued; }
    size_t write(const int16_t*, size_t count) override
    {
        m_queued += count;
        return count;
    }
    // Plays up to `frames`; a device that runs dry plays silence meanwhile.
    void play(size_t frames) { m_queued -= std::min(frames, m_queued); }

private:
    size_t m_queued = 0;
};

} // namespace audio::test

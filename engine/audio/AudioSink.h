#pragma once
// Where mixed sound goes: a device, a file or nowhere.

#include "audio/SoundFormat.h"

#include <cstddef>
#include <cstdint>

namespace audio {

// The output of the mixer: interleaved stereo signed 16-bit frames at a rate
// the sink fixes when it is made. Every method is called on the UI thread,
// the one that mixes; none may block for longer than a copy. A device sink
// keeps its own thread (the device's callback), which pulls from a
// lock-free ring buffer that write() fills; a file or null sink takes every
// frame at once and has no thread.
//
// Real-time sinks set the pace: the caller asks writableFrames() and mixes
// only that much ahead. Other sinks are paced by the caller, which mixes
// exactly one movie frame's share of sound per frame it advances.
class AudioSink {
public:
    virtual ~AudioSink() = default;

    // For the log: "SDL", "null", "WAV".
    virtual const char* name() const = 0;
    // Frames per second, fixed for the sink's life.
    virtual uint32_t sampleRate() const = 0;
    // True when a device consumes frames at its own pace.
    virtual bool isRealTime() const = 0;
    // How many frames write() would take now. Sinks without a limit return SIZE_MAX.
    virtual size_t writableFrames() const = 0;
    // Frames written and not heard yet (ring buffer and device buffer); 0 for
    // sinks that are not real-time.
    virtual size_t queuedFrames() const = 0;
    // Takes up to count frames (2·count samples) and returns how many it took.
    virtual size_t write(const int16_t* frames, size_t count) = 0;
    // While paused a device plays silence and keeps what it holds. Sinks
    // that are not real-time ignore it.
    virtual void setPaused(bool paused) { (void)paused; }
};

// Takes every frame and drops it: for machines without a sound device and
// for tests that only want the pacing. Not real-time: frames are "heard" as
// soon as they are written.
class NullAudioSink final : public AudioSink {
public:
    explicit NullAudioSink(uint32_t rate = 44100) : m_rate(rate) {}
    const char* name() const override { return "null"; }
    uint32_t sampleRate() const override { return m_rate; }
    bool isRealTime() const override { return false; }
    size_t writableFrames() const override { return SIZE_MAX; }
    size_t queuedFrames() const override { return 0; }
    size_t write(const int16_t*, size_t count) override
    {
        m_written += count;
        return count;
    }
    // Frames written since the sink was made.
    uint64_t writtenFrames() const { return m_written; }

private:
    uint32_t m_rate;
    uint64_t m_written = 0;
};

} // namespace audio

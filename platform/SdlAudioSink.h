#pragma once
// The sound device: SDL2's audio output, and the choice of sink at start-up.

#include "audio/AudioSink.h"
#include "audio/RingBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Plays the mixer's frames on the default audio device through SDL2 (which
// needs no sound server, unlike Qt's audio on a bare machine). The UI
// thread writes into a lock-free ring buffer; SDL's audio thread pulls from
// it in its callback and plays silence when the ring runs dry (counted as
// underruns, never waited for). Made and used on the UI thread; only the
// callback runs on SDL's thread and it touches nothing but the ring and
// the atomics.
class SdlAudioSink final : public audio::AudioSink {
public:
    // Opens the default device at about `rate` (the device may give another
    // rate; sampleRate() says which). `ringFrames` bounds how far the UI
    // thread can mix ahead. Fails when there is no device; SDL's "dummy"
    // and "disk" drivers count as none unless allowDummy is set (tests).
    static std::unique_ptr<SdlAudioSink> open(uint32_t rate, size_t ringFrames, std::string* whyNot,
                                              bool allowDummy = false);
    ~SdlAudioSink() override;

    const char* name() const override { return "SDL"; }
    uint32_t sampleRate() const override { return m_rate; }
    bool isRealTime() const override { return true; }
    size_t writableFrames() const override { return m_ring.writable(); }
    // The ring's frames plus the device buffer's, which the callback has
    // taken but the speaker has not played yet.
    size_t queuedFrames() const override { return m_ring.readable() + m_deviceFrames; }
    size_t write(const int16_t* frames, size_t count) override { return m_ring.write(frames, count); }
    void setPaused(bool paused) override { m_paused.store(paused, std::memory_order_relaxed); }

    // Frames the device has played from the ring since it opened.
    uint64_t playedFrames() const { return m_played.load(std::memory_order_relaxed); }
    // Callbacks that found the ring short and padded with silence.
    uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    // SDL's name of the driver in use ("pulseaudio", "alsa", ...).
    const std::string& driver() const { return m_driver; }

private:
    SdlAudioSink(size_t ringFrames) : m_ring(ringFrames) {}
    static void callback(void* self, uint8_t* stream, int bytes);

    audio::RingBuffer m_ring;
    uint32_t m_device = 0; // SDL_AudioDeviceID
    uint32_t m_rate = 44100;
    size_t m_deviceFrames = 0;
    std::string m_driver;
    std::atomic<bool> m_paused{false};
    std::atomic<uint64_t> m_played{0};
    std::atomic<uint64_t> m_underruns{0};
};

// What makeAudioSink() chose.
struct AudioSinkChoice {
    std::unique_ptr<audio::AudioSink> sink;
    bool device = false; // false: the null sink, because there is no device
    std::string logLine; // one line for the application log saying what was chosen
};

// The device sink when the machine has a sound device, otherwise the null
// sink; the player starts either way. Call on the UI thread.
AudioSinkChoice makeAudioSink(uint32_t rate = 44100);

} // namespace platform

/*
 * Moves the mixer's samples to SDL's audio thread and falls back to a silent sink when no device
 * can be had. makeAudioSink() calls open(), which starts the audio subsystem, opens the device and
 * unpauses it; from then on callback() drains the ring that write() fills. SDL counts subsystem
 * starts, so each successful start is matched by one quit, either on a failure path of open() or
 * in the destructor.
 */
#include "platform/SdlAudioSink.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

std::unique_ptr<SdlAudioSink> SdlAudioSink::open(uint32_t rate, size_t ringFrames, std::string* whyNot, bool allowDummy)
{
    auto fail = [&](std::string why) {
        if (whyNot)
            *whyNot = std::move(why);
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(std::string("SDL audio: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string driverName = driver ? driver : "";
    // The driver is known only once the subsystem is up, so this refusal has to undo the start
    // above.
    if (!allowDummy && (driverName.empty() || driverName == "dummy" || driverName == "disk")) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail("no audio driver");
    }
    // The sink must exist before the device, because SDL hands its address to the callback. While
    // m_device is 0 its destructor leaves SDL alone, so a failed open quits the subsystem once,
    // not twice.
    std::unique_ptr<SdlAudioSink> sink(new SdlAudioSink(ringFrames));
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = audio::kOutputChannels;
    want.samples = 1024; // about 23 ms at 44.1 kHz
    want.callback = &SdlAudioSink::callback;
    want.userdata = sink.get();
    // The device may choose its own rate; the mixer then mixes at that rate.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        // The error text is copied before the quit, which could change SDL's stored message.
        std::string why = std::string("SDL audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    sink->m_device = dev;
    sink->m_rate = static_cast<uint32_t>(have.freq);
    sink->m_deviceFrames = have.samples;
    sink->m_driver = driverName;
    // SDL opens devices paused; the callback starts pulling here.
    SDL_PauseAudioDevice(dev, 0);
    return sink;
}

SdlAudioSink::~SdlAudioSink()
{
    if (m_device) {
        // Closing waits for a running callback to return, so the ring outlives it.
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioSink::callback(void* self, uint8_t* stream, int bytes)
{
    auto* sink = static_cast<SdlAudioSink*>(self);
    const size_t frames = static_cast<size_t>(bytes) / (audio::kOutputChannels * sizeof(int16_t));
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t got = 0;
    // While paused the ring is left untouched, so its queued frames play on after resuming.
    if (!sink->m_paused.load(std::memory_order_relaxed))
        got = sink->m_ring.read(out, frames);
    if (got < frames) {
        // SDL expects the whole buffer filled. With 1024 frames asked and 1000 read, the last 24
        // are zeroed; silence while paused is not an underrun.
        std::memset(out + got * audio::kOutputChannels, 0, (frames - got) * audio::kOutputChannels * sizeof(int16_t));
        if (!sink->m_paused.load(std::memory_order_relaxed))
            sink->m_underruns.fetch_add(1, std::memory_order_relaxed);
    }
    sink->m_played.fetch_add(got, std::memory_order_relaxed);
}

AudioSinkChoice makeAudioSink(uint32_t rate)
{
    AudioSinkChoice choice;
    std::string why;
    // Half a second of ring: far more than the mixer keeps queued, so a slow
    // frame never makes write() refuse.
    if (auto sdl = SdlAudioSink::open(rate, rate / 2, &why)) {
        // Built before the move below, which leaves sdl null.
        choice.logLine = "Sound: " + sdl->driver() + " device at " + std::to_string(sdl->sampleRate()) + " Hz";
        choice.sink = std::move(sdl);
        choice.device = true;
        return choice;
    }
    choice.sink = std::make_unique<audio::NullAudioSink>(rate);
    choice.logLine = "Sound: no audio device (" + why + "), playing without sound";
    return choice;
}

} // namespace platform

#pragma once
// The mixer joined to a sink, and the clock that frame pacing asks.

#include "audio/AudioSink.h"
#include "audio/Mixer.h"

#include <vector>

namespace audio {

// Feeds a sink from a mixer and tells the timeline how to keep up with the
// sound. Owned by whoever plays the movie (the Flash control, the CLI's
// run command); UI thread only.
//
// With a real-time sink (a device) the sound sets the pace: pump() keeps
// the sink about targetLatencyMs() ahead, and a timeline that carries a
// stream sound asks streamFramesDue() at each tick how many frames to
// advance: 1 normally, more when the sound has run ahead of the picture
// (the extra frames are run but not drawn), 0 when the sound lags (the
// frame is held). So the picture follows the sound and a long cartoon ends
// with both together. With a sink that is not real-time (WAV, null) the
// picture sets the pace: advanceFrame() mixes exactly one frame's share of
// sound per frame, and N frames make round(N · rate / frameRate) frames of
// sound, whatever the machine's speed.
class AudioOutput {
public:
    explicit AudioOutput(AudioSink& sink);

    Mixer& mixer() { return m_mixer; }
    const Mixer& mixer() const { return m_mixer; }
    AudioSink& sink() { return m_sink; }

    // Tops a real-time sink up to the target latency; does nothing for other
    // sinks. Call at every tick and from a short timer (every 10–20 ms) so the
    // device never runs dry between ticks of a slow movie.
    void pump();
    // Once per frame the movie advances. Real-time sinks: pump(). Others:
    // mixes and writes this frame's share of sound at frameRate frames per second.
    void advanceFrame(double frameRate);
    // How many frames the timeline that feeds `stream` should advance at
    // this tick; at most kMaxCatchUpFrames. Always 1 without a real-time sink.
    int streamFramesDue(VoiceId stream, double frameRate) const;

    void setTargetLatencyMs(int ms);
    int targetLatencyMs() const { return m_latencyMs; }
    // Frames mixed and handed to the sink since the start.
    uint64_t mixedFrames() const { return m_mixed; }

    static constexpr int kMaxCatchUpFrames = 8;

private:
    void mixInto(size_t frames);

    AudioSink& m_sink;
    Mixer m_mixer;
    std::vector<int16_t> m_scratch;
    uint64_t m_mixed = 0;
    double m_frameDebt = 0; // non-real-time: the share of a frame not mixed yet, in output frames
    int m_latencyMs = 100;
};

} // namespace audio

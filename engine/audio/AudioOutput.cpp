#include "audio/AudioOutput.h"

#include <algorithm>
#include <cmath>

namespace audio {

AudioOutput::AudioOutput(AudioSink& sink) : m_sink(sink), m_mixer(sink.sampleRate()) {}

void AudioOutput::setTargetLatencyMs(int ms) { m_latencyMs = std::clamp(ms, 10, 2000); }

void AudioOutput::mixInto(size_t frames)
{
    constexpr size_t kChunk = 4096;
    while (frames > 0) {
        const size_t n = std::min(frames, kChunk);
        m_scratch.resize(n * kOutputChannels);
        m_mixer.mix(m_scratch.data(), n);
        m_sink.write(m_scratch.data(), n);
        m_mixed += n;
        frames -= n;
    }
}

void AudioOutput::pump()
{
    if (!m_sink.isRealTime())
        return;
    const size_t target = static_cast<size_t>(uint64_t(m_sink.sampleRate()) * m_latencyMs / 1000);
    const size_t queued = m_sink.queuedFrames();
    if (queued >= target)
        return;
    mixInto(std::min(target - queued, m_sink.writableFrames()));
}

void AudioOutput::advanceFrame(double frameRate)
{
    if (m_sink.isRealTime()) {
        pump();
        return;
    }
    if (!(frameRate > 0) || !std::isfinite(frameRate))
        return;
    // Carry the fraction over so the total stays round(N · rate / fps).
    m_frameDebt += m_sink.sampleRate() / frameRate;
    const double whole = std::floor(m_frameDebt + 0.5);
    m_frameDebt -= whole;
    mixInto(static_cast<size_t>(std::max(0.0, whole)));
}

int AudioOutput::streamFramesDue(VoiceId stream, double frameRate) const
{
    if (!m_sink.isRealTime() || !m_mixer.isPlaying(stream) || !(frameRate > 0))
        return 1;
    // Sound of this stream not heard yet: what the mixer still holds plus
    // what waits in the sink (all of it, unless the stream began more
    // recently than that).
    const double perFrame = m_sink.sampleRate() / frameRate;
    const double inSink = std::min<double>(m_sink.queuedFrames(), m_mixer.streamMixedFrames(stream));
    const double lead = m_mixer.streamPendingFrames(stream) + inSink;
    // Keep the sink's target plus one frame queued: each tick then adds the
    // frame the device played since the last one.
    const double target = m_sink.sampleRate() * (m_latencyMs / 1000.0) + perFrame;
    const long due = std::lround((target - lead) / perFrame);
    return static_cast<int>(std::clamp<long>(due, 0, kMaxCatchUpFrames));
}

} // namespace audio

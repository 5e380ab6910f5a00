#include "runtime/sound/MovieSound.h"

#include "audio/WavAudioSink.h"

namespace rt {

MovieSound::MovieSound(std::unique_ptr<audio::AudioSink> sink, size_t soundMemoryBudget)
    : m_sink(sink ? std::move(sink) : std::make_unique<audio::NullAudioSink>()), m_output(*m_sink),
      m_budget(soundMemoryBudget)
{
}

base::Expected<std::unique_ptr<MovieSound>> MovieSound::toWavFile(const std::string& path, uint32_t rate)
{
    auto sink = TRY(audio::WavAudioSink::create(path, rate));
    return std::make_unique<MovieSound>(std::move(sink));
}

base::Expected<audio::SoundFormat> MovieSound::formatOf(uint8_t codec, uint8_t rate, bool is16Bit, bool stereo)
{
    const uint8_t flags = static_cast<uint8_t>(((codec & 15) << 4) | ((rate & 3) << 2) | (is16Bit ? 2 : 0) | (stereo ? 1 : 0));
    if (codec > 15)
        return base::unexpected("sound format out of range", -1, "sound");
    return audio::SoundFormat::fromFlags(flags);
}

audio::SoundInfo MovieSound::soundInfoOf(const swf::SoundInfo& info)
{
    audio::SoundInfo out;
    out.stop = info.syncStop;
    out.noMultiple = info.syncNoMultiple;
    out.inPoint44 = info.inPoint;
    out.outPoint44 = info.outPoint;
    out.loops = info.loopCount.value_or(1);
    for (const auto& e : info.envelope)
        out.envelope.push_back(audio::EnvelopePoint{e.pos44, e.leftLevel, e.rightLevel});
    return out;
}

base::Expected<audio::StreamHead> MovieSound::streamHeadOf(const swf::SoundStreamHeadRecord& head)
{
    audio::StreamHead out;
    out.playback = TRY(formatOf(0, head.playbackRate, head.playback16Bit, head.playbackStereo));
    out.stream = TRY(formatOf(head.compression, head.streamRate, head.stream16Bit, head.streamStereo));
    out.samplesPerBlock = head.sampleCount;
    out.latencySeek = head.compression == swf::SoundFormat::Mp3 ? head.latencySeek : 0;
    return out;
}

namespace {

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

void MovieSound::warn(base::Error e)
{
    if (m_warnings.size() < kMaxWarnings)
        m_warnings.push_back(std::move(e));
}

std::vector<base::Error> MovieSound::takeWarnings()
{
    std::vector<base::Error> w;
    w.swap(m_warnings);
    return w;
}

void MovieSound::defineSound(MovieKey movie, const swf::DefineSound& tag)
{
    if (auto s = decodeSound(movie, tag); !s)
        warn(s.takeError());
}

base::Status MovieSound::decodeSound(MovieKey movie, const swf::DefineSound& tag)
{
    if (auto old = m_sounds.find({movie, tag.soundId}); old != m_sounds.end()) {
        m_decodedBytes -= old->second->samples.size() * sizeof(int16_t);
        m_sounds.erase(old);
    }
    const std::string where = "DefineSound " + std::to_string(tag.soundId);
    auto format = formatOf(tag.format, tag.rate, tag.is16Bit, tag.stereo);
    if (!format) {
        base::Error e = format.takeError();
        e.context = where;
        return base::Unexpected{std::move(e)};
    }
    const size_t frameBytes = audio::kOutputChannels * sizeof(int16_t);
    const size_t budget = (m_budget - std::min(m_decodedBytes, m_budget)) / frameBytes;
    auto sound = audio::decodeDefineSound(*format, tag.sampleCount, tag.data, m_sink->sampleRate(), budget);
    if (!sound) {
        base::Error e = sound.takeError();
        e.context = where;
        return base::Unexpected{std::move(e)};
    }
    m_decodedBytes += (*sound)->samples.size() * sizeof(int16_t);
    const uint64_t wanted = uint64_t(tag.sampleCount) * m_sink->sampleRate() / format->decodeRate();
    const bool cut = (*sound)->frames() >= budget && wanted > budget;
    m_sounds[{movie, tag.soundId}] = std::move(*sound);
    if (cut)
        return base::unexpected("sound memory budget used up: the sound is cut short", -1, where);
    return {};
}

void MovieSound::exportSound(MovieKey movie, const std::string& name, uint16_t soundId)
{
    m_exports[{movie, lowerAscii(name)}] = soundId;
}

void MovieSound::forgetMovie(MovieKey movie)
{
    for (auto it = m_sounds.lower_bound({movie, 0}); it != m_sounds.end() && it->first.first == movie;) {
        m_decodedBytes -= std::min(m_decodedBytes, it->second->samples.size() * sizeof(int16_t));
        it = m_sounds.erase(it);
    }
    std::erase_if(m_exports, [&](const auto& e) { return e.first.first == movie; });
}

audio::SoundRef MovieSound::soundById(MovieKey movie, uint16_t soundId) const
{
    auto it = m_sounds.find({movie, soundId});
    return it == m_sounds.end() ? nullptr : it->second;
}

audio::SoundRef MovieSound::soundByExportName(MovieKey movie, const std::string& name) const
{
    auto it = m_exports.find({movie, lowerAscii(name)});
    return it == m_exports.end() ? nullptr : soundById(movie, it->second);
}

base::Expected<audio::SoundRef> MovieSound::loadMp3(std::span<const uint8_t> fileBytes) const
{
    return audio::decodeMp3File(fileBytes, m_sink->sampleRate());
}

void MovieSound::startSound(MovieKey movie, uint64_t clip, const swf::StartSound& tag)
{
    if (audio::SoundRef s = soundById(movie, tag.soundId))
        mixer().startEvent(s, soundInfoOf(tag.info), clip);
}

void MovieSound::buttonSound(MovieKey movie, uint64_t clip, uint16_t soundId, const swf::SoundInfo& info)
{
    if (audio::SoundRef s = soundById(movie, soundId))
        mixer().startEvent(s, soundInfoOf(info), clip);
}

void MovieSound::streamHead(uint64_t clip, const swf::SoundStreamHeadRecord& head)
{
    Stream& st = m_streams[clip];
    auto parsed = streamHeadOf(head);
    if (st.voice)
        mixer().stopVoice(st.voice);
    st = Stream{};
    if (parsed) {
        st.head = *parsed;
        st.hasHead = true;
    } else {
        base::Error e = parsed.takeError();
        e.context = "SoundStreamHead";
        warn(std::move(e)); // its blocks will be ignored
    }
}

void MovieSound::streamBlock(uint64_t clip, int frame, const swf::SoundStreamBlock& block)
{
    if (auto s = playStreamBlock(clip, frame, block); !s) {
        base::Error e = s.takeError();
        e.context = "SoundStreamBlock of frame " + std::to_string(frame + 1);
        warn(std::move(e));
    }
}

base::Status MovieSound::playStreamBlock(uint64_t clip, int frame, const swf::SoundStreamBlock& block)
{
    auto it = m_streams.find(clip);
    if (it == m_streams.end() || !it->second.hasHead)
        return {}; // a block without a head: nothing says how to decode it
    Stream& st = it->second;
    if (st.firstFrame < 0 || frame < st.firstFrame)
        st.firstFrame = frame;
    const bool continues = st.voice && mixer().isPlaying(st.voice) && frame == st.lastFrame + 1;
    if (!continues) {
        // Start again here with a fresh decoder: the coded state of the
        // frames before a jump does not belong to what follows it.
        if (st.voice)
            mixer().stopVoice(st.voice);
        st.voice = 0;
        auto decoder = TRY(audio::StreamDecoder::create(st.head, m_sink->sampleRate()));
        st.decoder = std::move(decoder);
        st.voice = mixer().startStream(clip);
        if (!st.voice)
            return {};
    }
    st.lastFrame = frame;
    m_blockFrames.clear();
    TRY_STATUS(st.decoder->decodeBlock(block.data, !continues, frame == st.firstFrame, m_blockFrames));
    mixer().feedStream(st.voice, m_blockFrames);
    return {};
}

void MovieSound::streamStop(uint64_t clip)
{
    auto it = m_streams.find(clip);
    if (it == m_streams.end())
        return;
    if (it->second.voice)
        mixer().stopVoice(it->second.voice);
    it->second.voice = 0;
    it->second.lastFrame = -2;
}

void MovieSound::clipParent(uint64_t clip, uint64_t parent) { mixer().setGroupParent(clip, parent); }

void MovieSound::clipRemoved(uint64_t clip)
{
    mixer().removeGroup(clip);
    m_streams.erase(clip);
}

void MovieSound::stopAllSounds()
{
    mixer().stopAll();
    for (auto& [clip, st] : m_streams) {
        st.voice = 0;
        st.lastFrame = -2;
    }
}

base::Status MovieSound::finish()
{
    if (auto* wav = dynamic_cast<audio::WavAudioSink*>(m_sink.get()))
        return wav->finish();
    return {};
}

void MovieSound::frameAdvanced(double frameRate) { m_output.advanceFrame(frameRate); }

int MovieSound::framesDue(uint64_t clip, double frameRate)
{
    auto it = m_streams.find(clip);
    if (it == m_streams.end() || !it->second.voice)
        return 1;
    return m_output.streamFramesDue(it->second.voice, frameRate);
}

} // namespace rt

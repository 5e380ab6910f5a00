#include "runtime/sound/SoundObject.h"

#include <algorithm>

namespace rt {

bool SoundObject::attachSound(const std::string& exportName)
{
    audio::SoundRef s = m_ms->soundByExportName(m_movie, exportName);
    if (!s)
        return false;
    m_sound = std::move(s);
    m_id3 = {};
    return true;
}

base::Status SoundObject::loadSound(std::span<const uint8_t> mp3FileBytes, bool streaming)
{
    stopOwnVoices();
    m_sound = TRY(m_ms->loadMp3(mp3FileBytes));
    m_id3 = audio::readId3(mp3FileBytes);
    if (streaming)
        start();
    return {};
}

void SoundObject::start(double offsetSeconds, int loops)
{
    if (!m_sound)
        return;
    const audio::VoiceId v = m_ms->mixer().startAt(m_sound, offsetSeconds, loops, m_target, true);
    if (!v)
        return;
    m_voice = v;
    // Forget voices that have ended, so a sound started every frame does not
    // grow the list; but only past a margin, so a voice that ended in the
    // last mix is still known when its completion is dispatched.
    if (m_started.size() >= 64)
        std::erase_if(m_started, [&](audio::VoiceId old) { return !m_ms->mixer().isPlaying(old); });
    m_started.push_back(v);
}

void SoundObject::stop() { m_ms->mixer().stopGroup(m_target); }

void SoundObject::stop(const std::string& exportName)
{
    if (audio::SoundRef s = m_ms->soundByExportName(m_movie, exportName))
        m_ms->mixer().stopSound(s.get(), m_target, false);
}

void SoundObject::setVolume(double volume)
{
    audio::SoundTransform t = transform();
    t.volume = volume;
    setTransform(t);
}

void SoundObject::setPan(double pan)
{
    audio::SoundTransform t = transform();
    t.setPan(pan);
    setTransform(t);
}

bool SoundObject::startedVoice(audio::VoiceId voice) const
{
    return std::find(m_started.begin(), m_started.end(), voice) != m_started.end();
}

bool SoundObject::takeCompleted(audio::VoiceId voice)
{
    auto it = std::find(m_started.begin(), m_started.end(), voice);
    if (it == m_started.end())
        return false;
    m_started.erase(it);
    return true;
}

bool SoundObject::pruneVoices()
{
    std::erase_if(m_started, [&](audio::VoiceId v) { return !m_ms->mixer().isPlaying(v); });
    return !m_started.empty();
}

void SoundObject::stopOwnVoices()
{
    for (audio::VoiceId v : m_started)
        m_ms->mixer().stopVoice(v);
    m_started.clear();
}

} // namespace rt

#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

// A chain of parents longer than this is a cycle or a mistake; it is cut.
constexpr int kMaxGroupDepth = 64;
// How many ended voices keep their last position for positionMs().
constexpr size_t kEndedMemory = 256;

} // namespace

Mixer::Mixer(uint32_t outputRate) : m_rate(outputRate ? outputRate : 44100) {}

VoiceId Mixer::addVoice(Voice v)
{
    if (m_voices.size() >= kMaxVoices)
        return 0;
    v.id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    m_voices.push_back(std::move(v));
    return m_voices.back().id;
}

Mixer::Voice* Mixer::find(VoiceId id)
{
    for (auto& v : m_voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const
{
    for (const auto& v : m_voices)
        if (v.id == id)
            return &v;
    return nullptr;
}

VoiceId Mixer::startEvent(const SoundRef& sound, const SoundInfo& info, GroupId group)
{
    if (!sound)
        return 0;
    if (info.stop) {
        stopSound(sound.get(), group, true);
        return 0;
    }
    if (info.noMultiple && isSoundPlaying(sound.get()))
        return 0;
    Voice v;
    v.group = group;
    v.sound = sound;
    const size_t frames = sound->frames();
    // In and out points count 44.1 kHz samples whatever the rates.
    auto toFrames = [&](uint32_t pos44) {
        return static_cast<size_t>(static_cast<uint64_t>(pos44) * m_rate / kPositionRate);
    };
    v.begin = std::min(frames, info.inPoint44 ? toFrames(*info.inPoint44) : 0);
    v.end = std::min(frames, info.outPoint44 ? toFrames(*info.outPoint44) : frames);
    if (v.end < v.begin)
        v.end = v.begin;
    v.pos = v.begin;
    v.loopsLeft = std::max<uint32_t>(1, info.loops);
    for (const auto& p : info.envelope)
        v.envelope.push_back(EnvPoint{double(p.pos44) * m_rate / kPositionRate,
                                      std::min(p.left, uint16_t(32768)) / 32768.0f,
                                      std::min(p.right, uint16_t(32768)) / 32768.0f});
    // Points out of order would make the cursor skip; play them in order.
    std::stable_sort(v.envelope.begin(), v.envelope.end(),
                     [](const EnvPoint& a, const EnvPoint& b) { return a.pos < b.pos; });
    return addVoice(std::move(v));
}

VoiceId Mixer::startAt(const SoundRef& sound, double offsetSeconds, int loops, GroupId group, bool reportCompletion)
{
    if (!sound)
        return 0;
    Voice v;
    v.group = group;
    v.sound = sound;
    v.reportCompletion = reportCompletion;
    const size_t frames = sound->frames();
    const double offset = std::isfinite(offsetSeconds) ? std::max(0.0, offsetSeconds) : 0.0;
    v.begin = static_cast<size_t>(std::min<double>(frames, offset * m_rate));
    v.end = frames;
    v.pos = v.begin;
    v.loopsLeft = static_cast<uint32_t>(std::clamp(loops, 1, 1 << 20));
    return addVoice(std::move(v));
}

void Mixer::rememberEnd(const Voice& v)
{
    if (v.stream || !v.sound)
        return;
    if (m_endedOrder.size() >= kEndedMemory) {
        m_endedAtMs.erase(m_endedOrder.front());
        m_endedOrder.erase(m_endedOrder.begin());
    }
    m_endedAtMs[v.id] = framesToMs(v.pos, m_rate);
    m_endedOrder.push_back(v.id);
}

void Mixer::stopVoice(VoiceId voice)
{
    auto it = std::find_if(m_voices.begin(), m_voices.end(), [&](const Voice& v) { return v.id == voice; });
    if (it == m_voices.end())
        return;
    rememberEnd(*it);
    m_voices.erase(it);
}

void Mixer::stopSound(const DecodedSound* sound, GroupId group, bool anyGroup)
{
    std::erase_if(m_voices, [&](const Voice& v) {
        const bool hit = !v.stream && v.sound.get() == sound && (anyGroup || isUnder(v.group, group));
        if (hit)
            rememberEnd(v);
        return hit;
    });
}

bool Mixer::isUnder(GroupId group, GroupId ancestor) const
{
    for (int depth = 0; depth < kMaxGroupDepth; ++depth) {
        if (group == ancestor)
            return true;
        if (group == kMovieGroup)
            return false;
        auto it = m_groups.find(group);
        group = it == m_groups.end() ? kMovieGroup : it->second.parent;
    }
    return false;
}

void Mixer::stopGroup(GroupId group)
{
    std::erase_if(m_voices, [&](const Voice& v) {
        const bool hit = isUnder(v.group, group);
        if (hit)
            rememberEnd(v);
        return hit;
    });
}

void Mixer::stopAll()
{
    for (const auto& v : m_voices)
        rememberEnd(v);
    m_voices.clear();
}

bool Mixer::isPlaying(VoiceId voice) const { return find(voice) != nullptr; }

bool Mixer::isSoundPlaying(const DecodedSound* sound) const
{
    return std::any_of(m_voices.begin(), m_voices.end(), [&](const Voice& v) { return !v.stream && v.sound.get() == sound; });
}

uint32_t Mixer::positionMs(VoiceId voice) const
{
    if (const Voice* v = find(voice))
        return framesToMs(v->stream ? v->mixed : v->pos, m_rate);
    auto it = m_endedAtMs.find(voice);
    return it == m_endedAtMs.end() ? 0 : it->second;
}

VoiceId Mixer::startStream(GroupId group)
{
    Voice v;
    v.group = group;
    v.stream = true;
    return addVoice(std::move(v));
}

void Mixer::feedStream(VoiceId stream, std::span<const int16_t> frames)
{
    Voice* v = find(stream);
    if (!v || !v->stream)
        return;
    // Drop what has been mixed before growing, so a long stream does not keep its past.
    if (v->readPos > 0 && v->readPos * kOutputChannels >= v->buffer.size() / 2) {
        v->buffer.erase(v->buffer.begin(), v->buffer.begin() + static_cast<ptrdiff_t>(v->readPos * kOutputChannels));
        v->readPos = 0;
    }
    v->buffer.insert(v->buffer.end(), frames.begin(), frames.end() - (frames.size() % kOutputChannels));
    // A stream nobody plays (a timeline running with no device pulling)
    // keeps only its latest seconds.
    const size_t cap = static_cast<size_t>(kMaxStreamSeconds) * m_rate;
    const size_t pending = v->buffer.size() / kOutputChannels - v->readPos;
    if (pending > cap)
        v->readPos += pending - cap;
}

void Mixer::endStream(VoiceId stream)
{
    if (Voice* v = find(stream); v && v->stream)
        v->ending = true;
}

size_t Mixer::streamPendingFrames(VoiceId stream) const
{
    const Voice* v = find(stream);
    return v && v->stream ? v->buffer.size() / kOutputChannels - v->readPos : 0;
}

uint64_t Mixer::streamMixedFrames(VoiceId stream) const
{
    const Voice* v = find(stream);
    return v && v->stream ? v->mixed : 0;
}

void Mixer::setGroupTransform(GroupId group, const SoundTransform& t) { m_groups[group].transform = t; }

SoundTransform Mixer::groupTransform(GroupId group) const
{
    auto it = m_groups.find(group);
    return it == m_groups.end() ? SoundTransform{} : it->second.transform;
}

void Mixer::setGroupParent(GroupId child, GroupId parent)
{
    if (child != kMovieGroup && child != parent)
        m_groups[child].parent = parent;
}

void Mixer::removeGroup(GroupId group)
{
    std::erase_if(m_voices, [&](const Voice& v) { return v.group == group; });
    if (group != kMovieGroup)
        m_groups.erase(group);
    else
        m_groups[kMovieGroup].transform = SoundTransform{};
}

void Mixer::setMasterVolumePan(int volume, int pan)
{
    m_masterVolume = std::clamp(volume, 0, 100);
    m_masterPan = std::clamp(pan, -100, 100);
}

Gains Mixer::groupGains(GroupId group) const
{
    // The clip's own transform first, then each enclosing clip's, then the movie's.
    Gains g;
    for (int depth = 0; depth < kMaxGroupDepth; ++depth) {
        auto it = m_groups.find(group);
        if (it != m_groups.end())
            g = Gains::of(it->second.transform).after(g);
        if (group == kMovieGroup)
            break;
        group = it == m_groups.end() ? kMovieGroup : it->second.parent;
    }
    return g;
}

void Mixer::envelopeAt(Voice& v, double pos, float& l, float& r)
{
    const auto& e = v.envelope;
    if (pos <= e.front().pos) {
        l = e.front().left;
        r = e.front().right;
        return;
    }
    while (v.envCursor + 1 < e.size() && e[v.envCursor + 1].pos <= pos)
        ++v.envCursor;
    const EnvPoint& p = e[v.envCursor];
    if (v.envCursor + 1 >= e.size()) {
        l = p.left;
        r = p.right;
        return;
    }
    const EnvPoint& q = e[v.envCursor + 1];
    const float t = static_cast<float>((pos - p.pos) / (q.pos - p.pos));
    l = p.left + (q.left - p.left) * t;
    r = p.right + (q.right - p.right) * t;
}

bool Mixer::mixVoice(Voice& v, const Gains& g, float* acc, size_t frames)
{
    if (v.stream) {
        const size_t avail = v.buffer.size() / kOutputChannels - v.readPos;
        const size_t n = std::min(avail, frames);
        const int16_t* s = v.buffer.data() + v.readPos * kOutputChannels;
        for (size_t i = 0; i < n; ++i) {
            const float l = s[2 * i], r = s[2 * i + 1];
            acc[2 * i] += g.a * l + g.b * r;
            acc[2 * i + 1] += g.c * l + g.d * r;
        }
        v.readPos += n;
        v.mixed += n;
        return !(v.ending && v.readPos * kOutputChannels >= v.buffer.size());
    }
    const int16_t* s = v.sound->samples.data();
    size_t i = 0;
    while (i < frames) {
        if (v.pos >= v.end) {
            if (v.loopsLeft <= 1)
                return false;
            --v.loopsLeft;
            v.pos = v.begin;
            if (v.begin >= v.end)
                return false;
        }
        const size_t n = std::min(frames - i, v.end - v.pos);
        if (v.envelope.empty()) {
            for (size_t k = 0; k < n; ++k) {
                const float l = s[2 * (v.pos + k)], r = s[2 * (v.pos + k) + 1];
                acc[2 * (i + k)] += g.a * l + g.b * r;
                acc[2 * (i + k) + 1] += g.c * l + g.d * r;
            }
        } else {
            // Envelope positions run from the in point on, across loops.
            for (size_t k = 0; k < n; ++k) {
                float el, er;
                envelopeAt(v, double(v.begin + v.played + k), el, er);
                const float l = s[2 * (v.pos + k)] * el, r = s[2 * (v.pos + k) + 1] * er;
                acc[2 * (i + k)] += g.a * l + g.b * r;
                acc[2 * (i + k) + 1] += g.c * l + g.d * r;
            }
        }
        v.pos += n;
        v.played += n;
        i += n;
    }
    // A voice that ends exactly at the end of the buffer is done now, not
    // one mix later.
    return !(v.pos >= v.end && v.loopsLeft <= 1);
}

namespace {

// Rounds and clips one mixed value. A script's transform may ask for gains
// far beyond unity (or overflow to infinity): those clip, and what is not a
// number plays as silence.
int16_t toSample(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

} // namespace

void Mixer::mix(int16_t* out, size_t frames)
{
    m_acc.assign(frames * kOutputChannels, 0.0f);
    // The gains of each group once per mix; a movie has few groups playing.
    m_gainCache.clear();
    auto gainsOf = [&](GroupId group) {
        for (const auto& [g, gains] : m_gainCache)
            if (g == group)
                return gains;
        m_gainCache.emplace_back(group, groupGains(group));
        return m_gainCache.back().second;
    };
    for (size_t i = 0; i < m_voices.size();) {
        Voice& v = m_voices[i];
        if (mixVoice(v, gainsOf(v.group), m_acc.data(), frames)) {
            ++i;
            continue;
        }
        rememberEnd(v);
        if (v.reportCompletion)
            m_completed.push_back(v.id);
        m_voices.erase(m_voices.begin() + static_cast<ptrdiff_t>(i));
    }
    const Gains master = m_muted ? Gains{0, 0, 0, 0} : Gains::ofVolumePan(m_masterVolume, m_masterPan);
    for (size_t i = 0; i < frames; ++i) {
        const float l = m_acc[2 * i], r = m_acc[2 * i + 1];
        const float ol = master.a * l + master.b * r, orr = master.c * l + master.d * r;
        out[2 * i] = toSample(ol);
        out[2 * i + 1] = toSample(orr);
    }
}

std::vector<VoiceId> Mixer::takeCompleted()
{
    std::vector<VoiceId> done;
    done.swap(m_completed);
    return done;
}

} // namespace audio

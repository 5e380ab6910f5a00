#include "audio/SoundInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace audio {

void SoundTransform::setPan(double pan)
{
    pan = std::clamp(pan, -100.0, 100.0);
    ll = pan > 0 ? 100 - pan : 100;
    rr = pan < 0 ? 100 + pan : 100;
    lr = rl = 0;
}

double SoundTransform::pan() const
{
    const double p = ll != 100 ? 100 - std::fabs(ll) : std::fabs(rr) - 100;
    if (!std::isfinite(p))
        return 0;
    if (p >= -2147483648.0 && p < 2147483648.0)
        return p;
    return double(int32_t(uint32_t(int64_t(std::fmod(p, 4294967296.0)))));
}

Gains Gains::of(const SoundTransform& t)
{
    // Scripts may store any volume; below 0 (or not a number) plays silent
    // rather than inverted.
    const double v = t.volume > 0 ? t.volume / 100.0 : 0.0;
    return Gains{float(t.ll / 100.0 * v), float(t.lr / 100.0 * v), float(t.rl / 100.0 * v), float(t.rr / 100.0 * v)};
}

Gains Gains::ofVolumePan(double volume, double pan)
{
    SoundTransform t;
    t.setPan(pan);
    t.volume = std::max(0.0, volume);
    return of(t);
}

Gains Gains::after(const Gains& inner) const
{
    return Gains{a * inner.a + b * inner.c, a * inner.b + b * inner.d,
                 c * inner.a + d * inner.c, c * inner.b + d * inner.d};
}

} // namespace audio

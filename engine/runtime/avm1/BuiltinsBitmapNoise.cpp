// BitmapData.perlinNoise: fractal gradient noise, one octave after another
// at half the period and half the weight of the one before.
//
// The lattice is Perlin's: a permutation of 0..255 shuffled by the seed
// picks one of twelve gradient directions per lattice point, and a point
// between lattice points blends the four corners with the 6t^5 - 15t^4 +
// 10t^3 fade. Each colour channel reads its own slice of the lattice, so the
// channels differ; grayscale uses the red slice for all three. Fractal noise
// maps the signed sum to 0..255 around 128; turbulence sums the magnitudes.
// FIXME: Flash's own lattice and generator are not reproduced, so the
// pixels differ from Flash's (the character of the noise is the same).

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"
#include "runtime/ScriptBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rt::avm1 {

namespace {

class Lattice {
public:
    explicit Lattice(int32_t seed)
    {
        // Park and Miller's generator, as noise() uses, shuffles the table.
        uint32_t state = uint32_t(seed < 0 ? -int64_t(seed) : seed) % 2147483647u;
        if (state == 0)
            state = 1;
        for (int i = 0; i < 256; ++i)
            m_perm[size_t(i)] = uint8_t(i);
        for (int i = 255; i > 0; --i) {
            state = uint32_t((uint64_t(state) * 16807u) % 2147483647u);
            std::swap(m_perm[size_t(i)], m_perm[state % uint32_t(i + 1)]);
        }
    }

    // Noise at (x, y) in the lattice slice `z`, about -1..1. `wrapX`/`wrapY`
    // (lattice cells, 0 for none) make it repeat for stitching.
    double at(double x, double y, int z, int wrapX, int wrapY) const
    {
        double fx = std::floor(x), fy = std::floor(y);
        double tx = x - fx, ty = y - fy;
        // Cells past 2^53 have no fraction left; any cell number does there.
        auto cell = [](double f) { return std::fabs(f) < 9.0e15 ? int64_t(f) : int64_t(0); };
        int64_t ix = cell(fx), iy = cell(fy);
        auto corner = [&](int64_t cx, int64_t cy, double dx, double dy) {
            if (wrapX > 0)
                cx = ((cx % wrapX) + wrapX) % wrapX;
            if (wrapY > 0)
                cy = ((cy % wrapY) + wrapY) % wrapY;
            uint8_t h = m_perm[(m_perm[(m_perm[size_t(cx & 255)] + cy) & 255] + z) & 255];
            static constexpr double kDirs[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
                                                    {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
            const double* g = kDirs[h % 12];
            return g[0] * dx + g[1] * dy;
        };
        auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
        double u = fade(tx), v = fade(ty);
        double a = corner(ix, iy, tx, ty), b = corner(ix + 1, iy, tx - 1, ty);
        double c = corner(ix, iy + 1, tx, ty - 1), d = corner(ix + 1, iy + 1, tx - 1, ty - 1);
        double top = a + u * (b - a), bottom = c + u * (d - c);
        return top + v * (bottom - top);
    }

private:
    std::array<uint8_t, 256> m_perm{};
};

// perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise,
// channelOptions, grayScale, offsets): fills the whole bitmap. Returns -1
// for a disposed bitmap or fewer than six arguments.
Value bitmapPerlinNoise(CallInfo& c)
{
    Vm& vm = c.vm;
    std::shared_ptr<ScriptBitmap> b = scriptBitmapOf(c.thisv);
    if (!b || b->disposed || c.count() < 6)
        return Value(-1);
    double baseX = vm.toNumber(c.arg(0)), baseY = vm.toNumber(c.arg(1));
    int octaves = std::clamp(vm.toInt32(c.arg(2)), 0, 32);
    Lattice lattice(vm.toInt32(c.arg(3)));
    bool stitch = vm.toBoolean(c.arg(4));
    bool fractal = vm.toBoolean(c.arg(5));
    int channels = c.count() > 6 ? vm.toInt32(c.arg(6)) : 7;
    bool gray = c.count() > 7 && vm.toBoolean(c.arg(7));
    if (!std::isfinite(baseX) || baseX < 0)
        baseX = 0;
    if (!std::isfinite(baseY) || baseY < 0)
        baseY = 0;

    // Per octave: its period in pixels and its offset.
    struct Octave {
        double periodX, periodY, offsetX = 0, offsetY = 0, weight;
        double scaleX = 0, scaleY = 0; // lattice cells per pixel
        int wrapX = 0, wrapY = 0;      // lattice cells across the bitmap when stitched
    };
    std::vector<Octave> list;
    double px = baseX, py = baseY, weight = 1;
    for (int k = 0; k < octaves; ++k) {
        // Octaves finer than a pixel add nothing that shows.
        if (px < 0.5 && py < 0.5)
            break;
        Octave o{px, py, 0, 0, weight};
        if (Object* offs = c.arg(8).asObject()) {
            Value p = vm.get(offs, std::to_string(k));
            double ox = vm.toNumber(vm.getMember(p, "x")), oy = vm.toNumber(vm.getMember(p, "y"));
            o.offsetX = std::isfinite(ox) ? ox : 0;
            o.offsetY = std::isfinite(oy) ? oy : 0;
        }
        list.push_back(o);
        px /= 2;
        py /= 2;
        weight /= 2;
    }
    // The work is bounded (about a second at most): a huge bitmap gets fewer
    // octaves, the finest going first.
    constexpr int64_t kMaxSamples = int64_t(1) << 24;
    const int planes = (gray ? 1 : (channels & 1) + ((channels >> 1) & 1) + ((channels >> 2) & 1))
                       + ((channels & 8) && b->transparent ? 1 : 0);
    const int64_t perOctave = int64_t(b->width) * b->height * std::max(1, planes);
    while (list.size() > 1 && int64_t(list.size()) * perOctave > kMaxSamples)
        list.pop_back();
    double total = 0;
    for (Octave& o : list) {
        total += o.weight;
        o.scaleX = o.periodX > 0 ? 1 / o.periodX : 0;
        o.scaleY = o.periodY > 0 ? 1 / o.periodY : 0;
        if (stitch) {
            o.wrapX = o.periodX > 0 ? int(std::clamp(std::round(b->width / o.periodX), 1.0, 65536.0)) : 0;
            o.wrapY = o.periodY > 0 ? int(std::clamp(std::round(b->height / o.periodY), 1.0, 65536.0)) : 0;
        }
    }

    auto channel = [&](int x, int y, int z) {
        double sum = 0;
        for (const Octave& o : list) {
            double n = lattice.at((x + o.offsetX) * o.scaleX, (y + o.offsetY) * o.scaleY, z * 37, o.wrapX, o.wrapY);
            sum += o.weight * (fractal ? n : std::fabs(n));
        }
        double v = total > 0 ? sum / total : 0;
        v = fractal ? (v + 1) * 127.5 : v * 255;
        return uint32_t(std::clamp(v, 0.0, 255.0));
    };
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            uint32_t out = 0xFF000000u;
            if (gray) {
                uint32_t g = channel(x, y, 0);
                out |= (g << 16) | (g << 8) | g;
            } else {
                if (channels & 1)
                    out |= channel(x, y, 0) << 16;
                if (channels & 2)
                    out |= channel(x, y, 1) << 8;
                if (channels & 4)
                    out |= channel(x, y, 2);
            }
            if ((channels & 8) && b->transparent)
                out = (out & 0xFFFFFF) | (channel(x, y, 3) << 24);
            b->put(x, y, out);
        }
    return Value();
}

} // namespace

void installBitmapNoise(Vm& vm, Object* bitmapProto)
{
    vm.method(bitmapProto, "perlinNoise", bitmapPerlinNoise, 9);
}

} // namespace rt::avm1

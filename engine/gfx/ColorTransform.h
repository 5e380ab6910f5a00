#pragma once
// Colour transforms as SWF's CXFORM / CXFORMWITHALPHA records define them.
//
// Each channel c' = clamp(c * mult + add) on straight (not premultiplied)
// 0..255 values. The multipliers are the record's 8.8 fixed values divided
// by 256 (1.0 = unchanged); the adds are in 0..255 units, -255..255 typically.
// The runtime concatenates a display object's transform with its parents'
// and puts the result on every draw command; the renderer applies it to
// every solid colour, gradient stop and bitmap pixel.

#include "gfx/Rgba.h"

#include <algorithm>

namespace gfx {

struct ColorTransform {
    float rMult = 1, gMult = 1, bMult = 1, aMult = 1;
    float rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

    static constexpr ColorTransform identity() { return {}; }
    // Only alpha scaled: what a layer's alpha or a _alpha property gives.
    static constexpr ColorTransform alpha(float a) { return {1, 1, 1, a, 0, 0, 0, 0}; }

    bool isIdentity() const
    {
        return rMult == 1 && gMult == 1 && bMult == 1 && aMult == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
    }
    // True when colour channels are left alone and only alpha is scaled.
    bool isAlphaOnly() const
    {
        return rMult == 1 && gMult == 1 && bMult == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
    }

    Rgba apply(Rgba c) const
    {
        auto ch = [](uint8_t v, float m, float add) {
            const float x = float(v) * m + add + 0.5f;
            return uint8_t(std::clamp(x, 0.0f, 255.0f));
        };
        return Rgba(ch(c.r, rMult, rAdd), ch(c.g, gMult, gAdd), ch(c.b, bMult, bAdd), ch(c.a, aMult, aAdd));
    }

    // outer ∘ inner: the transform that applies inner first, then outer (a
    // parent's transform is the outer one). Flash clamps between the two
    // steps only when a value leaves 0..255; composition keeps full range.
    friend constexpr ColorTransform operator*(const ColorTransform& outer, const ColorTransform& inner)
    {
        return {outer.rMult * inner.rMult, outer.gMult * inner.gMult, outer.bMult * inner.bMult, outer.aMult * inner.aMult,
                outer.rMult * inner.rAdd + outer.rAdd, outer.gMult * inner.gAdd + outer.gAdd,
                outer.bMult * inner.bAdd + outer.bAdd, outer.aMult * inner.aAdd + outer.aAdd};
    }

    friend constexpr bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

} // namespace gfx

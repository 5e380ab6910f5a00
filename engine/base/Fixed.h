#pragma once
// Fixed-point and small-float conversions of the SWF format. Records keep the
// raw integers (exact round trips); these turn them into numbers and back.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace base {

// 8.8 fixed point (frame rates, colour-transform multipliers, strengths).
constexpr double fixed8ToDouble(int16_t raw) { return raw / 256.0; }
inline int16_t doubleToFixed8(double v) { return int16_t(std::lround(v * 256.0)); }
// Unsigned 8.8, as the frame rate is stored.
constexpr double ufixed8ToDouble(uint16_t raw) { return raw / 256.0; }
inline uint16_t doubleToUfixed8(double v) { return uint16_t(std::lround(v * 256.0)); }
// 16.16 fixed point (matrix scales and skews, filter sizes).
constexpr double fixed16ToDouble(int32_t raw) { return raw / 65536.0; }
inline int32_t doubleToFixed16(double v) { return int32_t(std::llround(v * 65536.0)); }

// IEEE half precision: 1 sign bit, 5 exponent bits (bias 15), 10 mantissa bits.
inline float float16ToFloat(uint16_t h)
{
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    int exp = (h >> 10) & 0x1f;
    uint32_t man = h & 0x3ff;
    uint32_t bits;
    if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise the mantissa.
            int e = -1;
            do {
                ++e;
                man <<= 1;
            } while (!(man & 0x400));
            bits = sign | uint32_t(127 - 15 - e) << 23 | (man & 0x3ff) << 13;
        }
    } else if (exp == 31) {
        bits = sign | 0x7f800000u | man << 13;
    } else {
        bits = sign | uint32_t(exp - 15 + 127) << 23 | man << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Rounds to the nearest half, ties to even; overflow becomes infinity.
inline uint16_t floatToFloat16(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    int exp = int((bits >> 23) & 0xff);
    uint32_t man = bits & 0x7fffff;
    if (exp == 255)
        return uint16_t(sign | 0x7c00 | (man ? 0x200 : 0));
    int e = exp - 127 + 15;
    if (e >= 31)
        return uint16_t(sign | 0x7c00);
    if (e <= 0) {
        if (e < -10)
            return sign;
        man |= 0x800000;
        unsigned shift = unsigned(14 - e);
        uint32_t half = man >> shift;
        uint32_t rem = man & ((1u << shift) - 1);
        uint32_t mid = 1u << (shift - 1);
        if (rem > mid || (rem == mid && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = uint32_t(e) << 10 | man >> 13;
    uint32_t rem = man & 0x1fff;
    if (rem > 0x1000 || (rem == 0x1000 && (half & 1)))
        ++half; // may carry into the exponent, which is still right
    return uint16_t(sign | half);
}

} // namespace base

#pragma once
// BitWriter builds SWF data: little-endian aligned integers and the
// bit-packed UB/SB/FB fields, into a growing byte buffer it owns. Bit fields
// are packed most significant bit first; an aligned write first pads the
// partly filled byte with zero bits. Values too wide for their field are a
// programmer's mistake (the callers size fields with bitsFor*), so they are
// asserted rather than reported.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace base {

class BitWriter {
public:
    BitWriter() = default;
    explicit BitWriter(size_t reserve) { m_out.reserve(reserve); }

    // The bytes written so far, with any partial bit byte flushed.
    const std::vector<uint8_t>& bytes()
    {
        align();
        return m_out;
    }
    std::vector<uint8_t> take()
    {
        align();
        return std::move(m_out);
    }
    size_t size() const { return m_out.size() + (m_bitCount ? 1 : 0); }
    void clear()
    {
        m_out.clear();
        m_bitCount = 0;
    }

    void align()
    {
        if (m_bitCount) {
            m_out.push_back(uint8_t(m_bitAcc << (8 - m_bitCount)));
            m_bitCount = 0;
            m_bitAcc = 0;
        }
    }

    void u8(uint8_t v)
    {
        align();
        m_out.push_back(v);
    }
    void u16(uint16_t v) { writeLE(v, 2); }
    void u24(uint32_t v) { writeLE(v, 3); }
    void u32(uint32_t v) { writeLE(v, 4); }
    void u64(uint64_t v) { writeLE(v, 8); }
    void s8(int8_t v) { u8(uint8_t(v)); }
    void s16(int16_t v) { u16(uint16_t(v)); }
    void s32(int32_t v) { u32(uint32_t(v)); }
    void fixed8(int16_t raw) { s16(raw); }
    void fixed16(int32_t raw) { s32(raw); }
    void f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void f64(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u64(bits);
    }
    void float16Bits(uint16_t bits) { u16(bits); }
    void encodedU32(uint32_t v)
    {
        align();
        do {
            uint8_t b = v & 0x7f;
            v >>= 7;
            if (v)
                b |= 0x80;
            m_out.push_back(b);
        } while (v);
    }
    void bytes(std::span<const uint8_t> b)
    {
        align();
        m_out.insert(m_out.end(), b.begin(), b.end());
    }
    void bytes(const void* p, size_t n) { bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(p), n)); }
    // The string and its NUL terminator.
    void cstring(std::string_view s)
    {
        bytes(s.data(), s.size());
        m_out.push_back(0);
    }
    // A string with a one-byte length in front; longer strings are cut at 255 bytes.
    void pstring8(std::string_view s)
    {
        size_t n = s.size() > 255 ? 255 : s.size();
        u8(uint8_t(n));
        bytes(s.data(), n);
    }

    void ub(unsigned n, uint32_t v)
    {
        assert(n <= 32);
        assert(n == 32 || (uint64_t(v) >> n) == 0);
        while (n) {
            unsigned room = 8 - m_bitCount;
            unsigned take = n < room ? n : room;
            uint32_t part = (uint64_t(v) >> (n - take)) & ((1u << take) - 1);
            m_bitAcc = uint8_t((m_bitAcc << take) | part);
            m_bitCount += take;
            n -= take;
            if (m_bitCount == 8) {
                m_out.push_back(m_bitAcc);
                m_bitAcc = 0;
                m_bitCount = 0;
            }
        }
    }
    void sb(unsigned n, int32_t v)
    {
        assert(n == 32 || n == 0 || (v >= -(int64_t(1) << (n - 1)) && v < (int64_t(1) << (n - 1))));
        if (n == 0)
            return;
        ub(n, n == 32 ? uint32_t(v) : uint32_t(v) & ((1u << n) - 1));
    }
    void fb(unsigned n, int32_t raw) { sb(n, raw); }
    void flag(bool b) { ub(1, b ? 1 : 0); }

    // Removes `count` written bytes at byte `at` (only with no bit byte pending).
    void erase(size_t at, size_t count)
    {
        assert(m_bitCount == 0 && at + count <= m_out.size());
        m_out.erase(m_out.begin() + std::ptrdiff_t(at), m_out.begin() + std::ptrdiff_t(at + count));
    }

    // Overwrites an already written little-endian u32 at byte `at`.
    void patchU32(size_t at, uint32_t v)
    {
        assert(at + 4 <= m_out.size());
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = uint8_t(v >> (8 * i));
    }
    void patchU16(size_t at, uint16_t v)
    {
        assert(at + 2 <= m_out.size());
        m_out[at] = uint8_t(v);
        m_out[at + 1] = uint8_t(v >> 8);
    }

    // Smallest unsigned field width that holds v (0 for 0).
    static unsigned bitsForUnsigned(uint32_t v)
    {
        unsigned n = 0;
        while (v) {
            ++n;
            v >>= 1;
        }
        return n;
    }
    // Smallest signed field width that holds v (0 for 0, 2 for -1 and 1).
    static unsigned bitsForSigned(int32_t v)
    {
        if (v == 0)
            return 0;
        uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
        return bitsForUnsigned(m) + 1;
    }
    static unsigned bitsForSigned(std::initializer_list<int32_t> vs)
    {
        unsigned n = 0;
        for (int32_t v : vs) {
            unsigned b = bitsForSigned(v);
            n = b > n ? b : n;
        }
        return n;
    }

private:
    void writeLE(uint64_t v, unsigned n)
    {
        align();
        for (unsigned i = 0; i < n; ++i)
            m_out.push_back(uint8_t(v >> (8 * i)));
    }

    std::vector<uint8_t> m_out;
    uint8_t m_bitAcc = 0;     // bits of the byte being filled, right-aligned
    unsigned m_bitCount = 0;  // how many of them
};

} // namespace base

#pragma once
// BitReader reads the little-endian, bit-packed fields of SWF data from a
// borrowed byte range. It serves aligned integers as well as the UB/SB/FB bit
// fields, so one reader walks a whole tag body. Every read is bounds-checked:
// a read past the end yields zero, marks the reader failed and remembers where
// and why, so a parser can read a group of fields and check once (`ok()`).
// After the first failure every further read yields zero and the first error
// is kept. Aligned reads first drop the bits left in a partly read byte, as the
// format prescribes. The reader never owns or copies the bytes it reads.

#include "base/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace base {

class BitReader {
public:
    BitReader() = default;
    // `baseOffset` is added to positions in errors, so that an error inside a
    // tag body names its offset in the whole file.
    BitReader(const uint8_t* data, size_t size, int64_t baseOffset = 0)
        : m_data(data), m_size(size), m_readable(size), m_base(baseOffset) {}
    explicit BitReader(std::span<const uint8_t> bytes, int64_t baseOffset = 0)
        : BitReader(bytes.data(), bytes.size(), baseOffset) {}
    // A reader of the first `size` of `readable` bytes that may be loaded
    // from `data`, such as a tag body inside its movie: reads near the end
    // then load whole words as they do elsewhere. Bytes past `size` are never
    // read as data; they are masked away.
    BitReader(const uint8_t* data, size_t size, size_t readable, int64_t baseOffset)
        : m_data(data), m_size(size), m_readable(std::max(size, readable)), m_base(baseOffset) {}

    bool ok() const { return !m_failed; }
    // Byte position of the next aligned read (a partly read byte counts as read).
    size_t pos() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_failed ? 0 : m_size - m_pos; }
    bool atEnd() const { return remaining() == 0; }
    int64_t fileOffset() const { return m_base + int64_t(m_pos); }
    const uint8_t* data() const { return m_data; }
    // Bytes that may be loaded from data() beyond size().
    size_t readableAfterEnd() const { return m_readable - m_size; }

    // Marks the reader failed at the current position; the first reason wins.
    void fail(std::string reason)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_error.error = std::make_unique<Error>(std::move(reason), fileOffset());
    }
    const Error& error() const
    {
        static const Error none;
        return m_error.error ? *m_error.error : none;
    }
    // The reader's state as a Status carrying `context` (a tag name) on failure.
    Status status(std::string_view context = {}) const
    {
        if (!m_failed)
            return {};
        Error e = error();
        if (!context.empty())
            e.context = std::string(context);
        return unexpected(std::move(e));
    }

    // True when `n` more bytes can be read; otherwise fails with a message.
    bool need(size_t n, const char* what = "data")
    {
        align();
        if (m_failed)
            return false;
        if (n > m_size - m_pos) [[unlikely]] {
            failTruncated(n, what);
            return false;
        }
        return true;
    }
    // True when `count` items of at least `minBytes` each can still be present;
    // a parser checks a count this way before reserving room for it.
    bool canHold(uint64_t count, size_t minBytes, const char* what)
    {
        align();
        if (m_failed)
            return false;
        if (minBytes && count > (m_size - m_pos) / minBytes) {
            fail(std::string(what) + " count " + std::to_string(count) + " exceeds the bytes that remain");
            return false;
        }
        return true;
    }

    void align() { m_bitCount = 0; }

    uint8_t u8()
    {
        align();
        if (m_pos >= m_size) [[unlikely]] {
            failEnd();
            return 0;
        }
        return m_failed ? 0 : m_data[m_pos++];
    }
    [[gnu::always_inline]] uint16_t u16() { return uint16_t(readLE(2)); }
    uint32_t u24() { return uint32_t(readLE(3)); }
    [[gnu::always_inline]] uint32_t u32() { return uint32_t(readLE(4)); }
    uint64_t u64() { return readLE(8); }
    int8_t s8() { return int8_t(u8()); }
    int16_t s16() { return int16_t(u16()); }
    int32_t s32() { return int32_t(u32()); }
    // 8.8 and 16.16 fixed point as their raw integers.
    int16_t fixed8() { return s16(); }
    int32_t fixed16() { return s32(); }
    float f32()
    {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // An IEEE double stored as one little-endian 64-bit word.
    double f64()
    {
        uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // The 16-bit float of font alignment zones, as its raw bits.
    uint16_t float16Bits() { return u16(); }
    // Variable-length unsigned integer, 7 bits a byte, at most 5 bytes.
    uint32_t encodedU32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = u8();
            v |= uint32_t(b & 0x7f) << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return m_failed ? 0 : v;
    }

    // `n` bytes as a view into the input.
    std::span<const uint8_t> bytes(size_t n)
    {
        if (!need(n))
            return {};
        auto s = std::span<const uint8_t>(m_data + m_pos, n);
        m_pos += n;
        return s;
    }
    // Everything up to the end.
    std::span<const uint8_t> rest()
    {
        align();
        if (m_failed)
            return {};
        return bytes(m_size - m_pos);
    }
    void skip(size_t n) { (void)bytes(n); }
    // A NUL-terminated string without its terminator; fails when there is none.
    std::string_view cstring()
    {
        align();
        if (m_failed)
            return {};
        const void* nul = std::memchr(m_data + m_pos, 0, m_size - m_pos);
        if (!nul) {
            fail("string without terminator");
            return {};
        }
        size_t len = size_t(static_cast<const uint8_t*>(nul) - (m_data + m_pos));
        std::string_view s(reinterpret_cast<const char*>(m_data + m_pos), len);
        m_pos += len + 1;
        return s;
    }
    // A string with a one-byte length in front.
    std::string_view pstring8()
    {
        size_t n = u8();
        auto b = bytes(n);
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    }

    // Unsigned bit field of `n` bits (0 to 32), most significant bit first.
    //
    // The plain version takes the field bit by bit from the current byte,
    // fetching the next byte when it runs out; this one loads the eight bytes
    // from the field's first byte as one big-endian word and shifts the field
    // out of it, and keeps the plain way only for the last bytes of the data.
    uint32_t ub(unsigned n)
    {
        if (n == 0 || m_failed)
            return 0;
        // Bit position of the field: the unread bits of the partly read byte
        // (m_data[m_pos - 1]) come first.
        const size_t startBit = m_pos * 8 - m_bitCount;
        const size_t endBit = startBit + n;
        if (n > 32 || endBit > m_size * 8) [[unlikely]] {
            failBits(n);
            return 0;
        }
        const uint64_t word = wordAt(startBit >> 3);
        m_pos = (endBit + 7) >> 3;
        m_bitCount = unsigned((8 - (endBit & 7)) & 7);
        return uint32_t((word << (startBit & 7)) >> (64 - n));
    }
    // The next 64 bits, most significant first, without consuming them; bits
    // past the end read as zero. With skipBits() a parser can take apart a
    // whole record from one word.
    uint64_t peekBits64() const
    {
        if (m_failed)
            return 0;
        const size_t startBit = m_pos * 8 - m_bitCount;
        const size_t first = startBit >> 3;
        return wordAt(first) << (startBit & 7) | (first + 8 < m_size ? m_data[first + 8] >> (8 - (startBit & 7)) : 0);
    }
    // Position in bits from the start of the data, for parsers that walk bit
    // fields themselves and then hand the position back with seekBit().
    size_t bitPos() const { return m_pos * 8 - m_bitCount; }
    void seekBit(size_t bit)
    {
        if (bit > m_size * 8) {
            failBits(1);
            return;
        }
        m_pos = (bit + 7) >> 3;
        m_bitCount = unsigned((8 - (bit & 7)) & 7);
    }

    // Consumes `n` bits as a bit field would; false (and failed) past the end.
    bool skipBits(size_t n)
    {
        if (m_failed)
            return false;
        const size_t endBit = m_pos * 8 - m_bitCount + n;
        if (endBit > m_size * 8) {
            failBits(1);
            return false;
        }
        m_pos = (endBit + 7) >> 3;
        m_bitCount = unsigned((8 - (endBit & 7)) & 7);
        return true;
    }

    // Signed (two's complement) bit field of `n` bits.
    int32_t sb(unsigned n)
    {
        if (n == 0)
            return 0;
        uint32_t v = ub(n);
        if (n < 32 && (v & (1u << (n - 1))))
            v |= ~0u << n;
        return int32_t(v);
    }
    // Fixed-point 16.16 bit field, as its raw integer.
    int32_t fb(unsigned n) { return sb(n); }
    bool flag() { return ub(1) != 0; }

    // The eight bytes from `byte` as one big-endian word; bytes past the end
    // read as zero.
    uint64_t wordAt(size_t byte) const
    {
        uint64_t word;
        if (byte + 8 <= m_size) [[likely]] {
            std::memcpy(&word, m_data + byte, 8);
            return __builtin_bswap64(word);
        }
        if (byte >= m_size)
            return 0;
        if (byte + 8 <= m_readable) {
            // The bytes after the end are there to load but are not data.
            std::memcpy(&word, m_data + byte, 8);
            return __builtin_bswap64(word) & (~uint64_t(0) << (8 * (byte + 8 - m_size)));
        }
        if (m_size >= 8) {
            // The last eight bytes of the data, moved up to the wanted one:
            // small tag bodies read most of their fields this close to the end.
            std::memcpy(&word, m_data + m_size - 8, 8);
            return __builtin_bswap64(word) << (8 * (byte + 8 - m_size));
        }
        word = 0;
        for (unsigned i = 0; byte + i < m_size; ++i)
            word |= uint64_t(m_data[byte + i]) << (56 - 8 * i);
        return word;
    }

private:
    // The failure paths stay out of line, so that the reads around them are
    // small enough to inline.
    [[gnu::noinline, gnu::cold]] void failEnd() { fail("unexpected end of data"); }
    [[gnu::noinline, gnu::cold]] void failTruncated(size_t n, const char* what)
    {
        fail(std::string("truncated ") + what + ": needs " + std::to_string(n) + " bytes, " + std::to_string(m_size - m_pos) + " left");
    }
    [[gnu::noinline, gnu::cold]] void failBits(unsigned n)
    {
        fail(n > 32 ? "bit field wider than 32 bits" : "unexpected end of bit fields");
    }

    [[gnu::always_inline]] uint64_t readLE(unsigned n)
    {
        align();
        if (m_failed)
            return 0;
        if (n > m_size - m_pos) [[unlikely]] {
            failEnd();
            return 0;
        }
        uint64_t v = 0;
        if (m_pos + 8 <= m_readable) [[likely]] {
            std::memcpy(&v, m_data + m_pos, 8);
            v &= n == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1;
        } else {
            for (unsigned i = 0; i < n; ++i)
                v |= uint64_t(m_data[m_pos + i]) << (8 * i);
        }
        m_pos += n;
        return v;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_readable = 0;  // bytes that may be loaded, m_size or more
    size_t m_pos = 0;       // next unread byte
    int64_t m_base = 0;     // file offset of m_data[0]
    unsigned m_bitCount = 0; // unread low bits of m_data[m_pos - 1], after a bit field
    bool m_failed = false;
    // The first failure, made only when there is one: a parser makes a reader
    // for every tag and glyph, and an empty Error costs two strings.
    struct ErrorSlot {
        std::unique_ptr<Error> error;
        ErrorSlot() = default;
        ErrorSlot(const ErrorSlot& o) : error(o.error ? std::make_unique<Error>(*o.error) : nullptr) {}
        ErrorSlot& operator=(const ErrorSlot& o)
        {
            error = o.error ? std::make_unique<Error>(*o.error) : nullptr;
            return *this;
        }
        ErrorSlot(ErrorSlot&&) noexcept = default;
        ErrorSlot& operator=(ErrorSlot&&) noexcept = default;
    } m_error;
};

} // namespace base

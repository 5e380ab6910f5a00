// The bit reader and writer: every field kind written then read back, the
// known encodings of the format, and reads past the end.

#include "base/BitReader.h"
#include "base/BitWriter.h"
#include "base/Fixed.h"
#include "base/Twips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using base::BitReader;
using base::BitWriter;

TEST(BitIo, FieldsRoundTripInOneStream)
{
    // A mixed stream: bit fields of every width at odd positions, then the
    // aligned fields, which must start on the next byte.
    struct Field { char kind; unsigned bits; int64_t value; };
    const Field fields[] = {
        {'u', 1, 1}, {'u', 5, 31}, {'s', 3, -4}, {'s', 3, 3}, {'u', 32, 0xDEADBEEF}, {'s', 32, INT32_MIN},
        {'s', 17, -65536}, {'u', 0, 0}, {'s', 2, -1}, {'u', 13, 4097}, {'s', 31, (1 << 30) - 1},
    };
    BitWriter w;
    for (const auto& f : fields) {
        if (f.kind == 'u')
            w.ub(f.bits, uint32_t(f.value));
        else
            w.sb(f.bits, int32_t(f.value));
    }
    w.u8(0xAB);
    w.u16(0xBEEF);
    w.u24(0x123456);
    w.u32(0x89ABCDEF);
    w.u64(0x0102030405060708ull);
    w.s16(-2);
    w.f32(1.5f);
    w.f64(-0.25);
    w.cstring("text");
    w.pstring8("pascal");
    w.ub(3, 5); // a dangling partial byte must be flushed by bytes()
    const auto bytes = w.take();

    BitReader r(bytes);
    for (const auto& f : fields) {
        int64_t got = f.kind == 'u' ? int64_t(r.ub(f.bits)) : int64_t(r.sb(f.bits));
        EXPECT_EQ(got, f.value) << f.kind << f.bits;
    }
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u24(), 0x123456u);
    EXPECT_EQ(r.u32(), 0x89ABCDEFu);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.s16(), -2);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_EQ(r.cstring(), "text");
    EXPECT_EQ(r.pstring8(), "pascal");
    EXPECT_EQ(r.ub(3), 5u);
    EXPECT_TRUE(r.ok());
    r.align();
    EXPECT_TRUE(r.atEnd());
}

TEST(BitIo, KnownEncodings)
{
    // Little-endian integers and MSB-first bit packing, byte for byte.
    BitWriter w;
    w.u16(0x0C80); // a frame rate of 12.5
    w.ub(5, 15);   // a rectangle's 15-bit count...
    w.sb(15, 16000);
    EXPECT_EQ(w.take(), (std::vector<uint8_t>{0x80, 0x0C, 0x7B, 0xE8, 0x00}));
    const std::vector<uint8_t> rate{0x80, 0x0C};
    BitReader r(rate);
    EXPECT_EQ(base::ufixed8ToDouble(r.u16()), 12.5);
}

TEST(BitIo, EncodedU32Table)
{
    const std::pair<uint32_t, std::vector<uint8_t>> cases[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {16384, {0x80, 0x80, 0x01}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto& [value, encoded] : cases) {
        BitWriter w;
        w.encodedU32(value);
        EXPECT_EQ(w.take(), encoded) << value;
        BitReader r(encoded);
        EXPECT_EQ(r.encodedU32(), value);
        EXPECT_TRUE(r.ok());
    }
}

TEST(BitIo, Float16Table)
{
    const std::pair<float, uint16_t> cases[] = {
        {0.0f, 0x0000}, {-0.0f, 0x8000}, {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.5f, 0x3800},
        {65504.0f, 0x7BFF}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -14), 0x0400}, {1e6f, 0x7C00},
    };
    for (const auto& [f, h] : cases) {
        EXPECT_EQ(base::floatToFloat16(f), h) << f;
        if (h != 0x7C00) {
            EXPECT_EQ(base::float16ToFloat(h), f) << h;
        }
    }
    // Rounding to nearest, ties to even: 1 + 2^-11 lies halfway between 1 and the next half.
    EXPECT_EQ(base::floatToFloat16(1.0f + std::ldexp(1.0f, -11)), 0x3C00);
    EXPECT_EQ(base::floatToFloat16(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02);
}

TEST(BitIo, FieldWidthsTable)
{
    const std::pair<int32_t, unsigned> signedCases[] = {{0, 0}, {1, 2}, {-1, 1}, {-2, 2}, {2, 3}, {16000, 15}, {-16384, 15}, {INT32_MIN, 32}, {INT32_MAX, 32}};
    for (const auto& [v, bits] : signedCases) {
        EXPECT_EQ(BitWriter::bitsForSigned(v), bits) << v;
        if (bits == 0)
            continue;
        BitWriter w;
        w.sb(bits, v);
        BitReader r(w.bytes());
        EXPECT_EQ(r.sb(bits), v);
    }
    EXPECT_EQ(BitWriter::bitsForUnsigned(0), 0u);
    EXPECT_EQ(BitWriter::bitsForUnsigned(255), 8u);
    EXPECT_EQ(BitWriter::bitsForUnsigned(256), 9u);
}

TEST(BitIo, ReadsPastTheEndFailOnceAndYieldZero)
{
    const std::vector<uint8_t> two{0x12, 0x34};
    struct Case { const char* name; std::function<void(BitReader&)> read; };
    const Case cases[] = {
        {"u32", [](BitReader& r) { EXPECT_EQ(r.u32(), 0u); }},
        {"bits", [](BitReader& r) { EXPECT_EQ(r.ub(17), 0u); }},
        {"string", [](BitReader& r) { EXPECT_EQ(r.cstring(), ""); }},
        {"bytes", [](BitReader& r) { EXPECT_TRUE(r.bytes(3).empty()); }},
        {"encoded", [](BitReader& r) { r.u8(); r.u8(); EXPECT_EQ(r.encodedU32(), 0u); }},
        {"count", [](BitReader& r) { EXPECT_FALSE(r.canHold(2, 2, "thing")); }},
    };
    // The same two bytes at the start of a larger buffer, such as a tag body
    // inside its movie: the reader may load the bytes after them, but they
    // are never data.
    const std::vector<uint8_t> inside{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const auto& c : cases) {
        for (size_t readable : {size_t(2), inside.size()}) {
            BitReader r(inside.data(), 2, readable, 100);
            c.read(r);
            EXPECT_FALSE(r.ok()) << c.name << " " << readable;
            EXPECT_GE(r.error().offset, 100) << c.name;
            EXPECT_EQ(r.u8(), 0) << c.name << ": reads after a failure yield zero";
            EXPECT_FALSE(r.status("Tag").hasValue());
            EXPECT_EQ(r.status("Tag").error().context, "Tag");
        }
    }
    BitReader r(two, 100);
    EXPECT_FALSE(BitReader(two).readableAfterEnd());
    BitReader slack(inside.data(), 2, inside.size(), 0);
    EXPECT_EQ(slack.ub(4), r.ub(4));
    EXPECT_EQ(slack.peekBits64(), r.peekBits64()) << "bits past the end read as zero";
    EXPECT_EQ(slack.peekBits64(), uint64_t(0x234) << 52);
    EXPECT_EQ(slack.u16(), 0) << "the bytes after the end are not data";
    EXPECT_FALSE(slack.ok());
}

TEST(BitIo, TwipsAndFixedPoint)
{
    EXPECT_EQ(base::twipsToWholePixels(16000), 800);
    EXPECT_EQ(base::twipsToWholePixels(30), 2);  // 1.5 px: halves to even
    EXPECT_EQ(base::twipsToWholePixels(50), 2);  // 2.5 px: halves to even
    EXPECT_EQ(base::pixelsToTwips(12.25), 245);
    EXPECT_EQ(base::doubleToFixed16(-1.5), -98304);
    EXPECT_EQ(base::fixed8ToDouble(base::doubleToFixed8(0.75)), 0.75);
}

// The three containers: round trips, what a lying header can and cannot do,
// cut-off streams, and the cost-bounded header-only inflate.

#include "swf/Container.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace swf;

namespace {

// An uncompressed movie of `bodySize` body bytes that compress well.
std::vector<uint8_t> fwsMovie(size_t bodySize, uint8_t version = 10)
{
    std::vector<uint8_t> m = {'F', 'W', 'S', version, 0, 0, 0, 0};
    for (size_t i = 0; i < bodySize; ++i)
        m.push_back(uint8_t(i % 251 < 200 ? i % 7 : i));
    uint32_t n = uint32_t(m.size());
    for (int k = 0; k < 4; ++k)
        m[4 + k] = uint8_t(n >> (8 * k));
    return m;
}

void setLength(std::vector<uint8_t>& f, uint32_t n)
{
    for (int k = 0; k < 4; ++k)
        f[4 + k] = uint8_t(n >> (8 * k));
}

} // namespace

TEST(Container, RoundTripsThroughEveryContainer)
{
    const auto fws = fwsMovie(100000, 13);
    for (auto c : {Compression::None, Compression::Zlib, Compression::Lzma}) {
        auto packed = compressMovie(fws, c);
        ASSERT_TRUE(packed) << int(c);
        auto info = readContainerHeader(*packed);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->compression, c);
        EXPECT_EQ(info->version, 13);
        EXPECT_EQ(info->fileLength, fws.size());
        if (c != Compression::None) {
            EXPECT_LT(packed->size(), fws.size() / 2);
        }
        auto back = decompressMovie(*packed);
        ASSERT_TRUE(back) << back.error().describe();
        EXPECT_EQ(*back, fws);
    }
    // The ZWS layout: compressed length, then five property bytes, then data.
    auto zws = *compressMovie(fws, Compression::Lzma);
    uint32_t packedLength = zws[8] | zws[9] << 8 | zws[10] << 16 | uint32_t(zws[11]) << 24;
    EXPECT_EQ(packedLength, zws.size() - 17);
    EXPECT_EQ(zws[12], 0x5D); // lc=3, lp=0, pb=2
}

TEST(Container, HeaderClaimsDoNotDecideTheOutput)
{
    const auto fws = fwsMovie(5000);
    auto cws = *compressMovie(fws, Compression::Zlib);
    struct Case { const char* what; uint32_t claimed; size_t expected; };
    const Case cases[] = {
        {"claims 4 GB", 0xFFFFFFFFu, fws.size()},  // only what really inflates
        {"claims less than there is", 1000, 1000}, // cut at the claim
        {"claims less than a header", 3, fws.size()},
    };
    for (const auto& c : cases) {
        auto f = cws;
        setLength(f, c.claimed);
        auto out = decompressMovie(f);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(out->size(), c.expected) << c.what;
        EXPECT_TRUE(std::equal(out->begin() + 8, out->end(), fws.begin() + 8)) << c.what;
        // The result says what it holds.
        EXPECT_EQ((*out)[0], 'F');
        EXPECT_EQ(readContainerHeader(*out)->fileLength, out->size()) << c.what;
    }
    // A cap below the data wins over everything.
    EXPECT_EQ(decompressMovie(cws, 2000)->size(), 2000u);
}

TEST(Container, CutOffStreamsGiveWhatTheyHad)
{
    const auto fws = fwsMovie(200000);
    for (auto c : {Compression::Zlib, Compression::Lzma}) {
        auto packed = *compressMovie(fws, c);
        packed.resize(packed.size() / 2);
        auto out = decompressMovie(packed);
        ASSERT_TRUE(out) << int(c) << ": " << out.error().describe();
        EXPECT_GT(out->size(), 1000u);
        EXPECT_LT(out->size(), fws.size());
        EXPECT_TRUE(std::equal(out->begin() + 8, out->end(), fws.begin() + 8));
    }
}

TEST(Container, PrefixInflatesOnlyWhatIsAsked)
{
    const auto fws = fwsMovie(1 << 20);
    auto cws = *compressMovie(fws, Compression::Zlib);
    auto head = decompressPrefix(cws, 64);
    ASSERT_TRUE(head);
    ASSERT_EQ(head->size(), 64u);
    EXPECT_TRUE(std::equal(head->begin() + 8, head->end(), fws.begin() + 8));
}

TEST(Container, RefusesWhatIsNotAMovie)
{
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; };
    const Case cases[] = {
        {"too short", {'F', 'W', 'S', 6}, "too short"},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, "not a SWF"},
        {"projector", {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4}, "not a SWF"},
        {"corrupt zlib", {'C', 'W', 'S', 6, 100, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}, "zlib"},
        {"short LZMA header", {'Z', 'W', 'S', 13, 100, 0, 0, 0, 1, 0, 0}, "LZMA"},
    };
    for (const auto& c : cases) {
        auto out = decompressMovie(c.bytes);
        ASSERT_FALSE(out) << c.what;
        EXPECT_NE(out.error().message.find(c.message), std::string::npos) << c.what << ": " << out.error().message;
    }
    EXPECT_FALSE(compressMovie(*compressMovie(fwsMovie(10), Compression::Zlib), Compression::Lzma));
}

TEST(Container, ZlibHelpersMatchZlib)
{
    std::vector<uint8_t> data(30000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * i);
    auto packed = deflateZlib(data, 6);
    ASSERT_TRUE(packed);
    std::vector<uint8_t> direct(data.size());
    uLongf n = uLongf(direct.size());
    ASSERT_EQ(uncompress(direct.data(), &n, packed->data(), uLong(packed->size())), Z_OK);
    EXPECT_EQ(direct, data);
    EXPECT_EQ(*inflateZlib(*packed, data.size()), data);
    EXPECT_FALSE(inflateZlib(*packed, data.size() - 1)); // a cap below the data is an error here
}

// Inputs the ActionScript fuzz target once failed on (undefined behaviour,
// runaway frames) play through it again here. Under the sanitizers this
// catches their return; in any build it catches a crash or a hang.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(Avm1FuzzReplay, EarlierFindingsPlayThrough)
{
    const std::filesystem::path dir = std::filesystem::path(VELLUMO_SOURCE_DIR) / "tests/avm1/fuzz-cases";
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++played;
    }
    EXPECT_GT(played, 0);
}

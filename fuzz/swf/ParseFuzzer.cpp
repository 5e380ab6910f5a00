// Feeds arbitrary bytes to the movie parser, strict and lenient. What parses
// is written back and parsed again, and the records must agree: the writer
// and reader are fuzzed against each other as well as against crashes.

#include "swf/Movie.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    swf::ParseOptions options;
    options.maxUncompressedSize = size_t(16) << 20;
    auto strict = swf::parseMovie(bytes, options);
    options.lenient = true;
    options.codePage = swf::CodePage::Windows1251;
    auto lenient = swf::parseMovie(bytes, options);
    if (strict && !lenient)
        std::abort(); // lenient parsing accepts whatever strict parsing accepts
    if (lenient) {
        auto written = swf::writeMovie(*lenient, {options.codePage, swf::Compression::None, 1});
        if (!written)
            std::abort();
        auto again = swf::parseMovie(*written, options);
        if (!again || again->tags != lenient->tags)
            std::abort();
    }
    return 0;
}

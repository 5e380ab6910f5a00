#pragma once
// The three SWF containers. "FWS" stores the body plainly; "CWS" stores it as
// one zlib stream; "ZWS" (SWF 13 and later) stores a 32-bit compressed length,
// five LZMA property bytes and a raw LZMA stream. In all three the 8-byte
// header (signature, version, uncompressed length) stays uncompressed.
//
// Inflating never trusts the header's length for allocation: the output grows
// with the data actually produced, up to `maxSize`.

#include "base/Error.h"
#include "swf/Movie.h"

#include <cstdint>
#include <span>
#include <vector>

namespace swf {

struct ContainerInfo {
    Compression compression = Compression::None;
    uint8_t version = 0;
    uint32_t fileLength = 0; // as the header states
};

// Reads the 8-byte header; fails for anything but FWS/CWS/ZWS.
base::Expected<ContainerInfo> readContainerHeader(std::span<const uint8_t> file);

// The whole movie as an uncompressed "FWS" file: header rewritten to FWS with
// the length of what was really inflated. A stream cut short yields the bytes
// it had (and fails only when not even the frame header came out); a stream
// longer than the header says is cut at the stated length.
base::Expected<std::vector<uint8_t>> decompressMovie(std::span<const uint8_t> file, size_t maxSize = size_t(512) << 20);

// At most `prefix` bytes of the uncompressed file, inflating no more than that:
// enough to read the frame header of a huge movie at once.
base::Expected<std::vector<uint8_t>> decompressPrefix(std::span<const uint8_t> file, size_t prefix);

// An uncompressed "FWS" file in the chosen container (level 0..9 for zlib).
base::Expected<std::vector<uint8_t>> compressMovie(std::span<const uint8_t> fws, Compression to, int zlibLevel = 9);

// Plain zlib and raw-LZMA helpers on whole buffers (also for bitmaps' zlib'd pixels).
base::Expected<std::vector<uint8_t>> inflateZlib(std::span<const uint8_t> data, size_t maxSize);
base::Expected<std::vector<uint8_t>> deflateZlib(std::span<const uint8_t> data, int level = 9);

} // namespace swf

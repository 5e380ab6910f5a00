// FWS/CWS/ZWS containers over zlib and liblzma.

#include "swf/Container.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace swf {

namespace {

// Unpacks and packs the three movie containers and plain zlib buffers. Both movie readers share
// inflateMovie(), which parses the header, picks an output cap, copies the 8 plain header bytes
// and lets the zlib or LZMA routine append the body to a GrowingBuffer. Those routines report
// through `complete` whether the stream really ended. The movie readers accept a cut stream, while
// inflateZlib() refuses one. Packing runs the other way: compress the body, then rebuild the
// header in front of it.
constexpr size_t kHeaderSize = 8;
constexpr size_t kLzmaHeaderSize = 17; // 8 + compressed length + 5 property bytes

// Built from single bytes, so host byte order and alignment do not matter: 01 02 00 00 reads as
// 513.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Growing output for the inflaters: starts at a size the input can plausibly
// produce and doubles, never beyond `cap`. The header's claim only caps it.
struct GrowingBuffer {
    // Sized to the room available, not to the data; the bytes from `used` onward are only filler
    // until finish() trims them.
    std::vector<uint8_t> out;
    size_t used = 0;
    size_t cap = 0;

    // Starts at four times the input but at least 64 KiB, then cut to the cap. An input of 10,000
    // bytes starts at 65,536, one of 100,000 at 400,000, and a cap of 8 gives just 8.
    GrowingBuffer(size_t inputSize, size_t cap_) : cap(cap_)
    {
        size_t first = std::max<size_t>(inputSize * 4, size_t(1) << 16);
        out.resize(std::min(first, cap));
    }
    // Room to write into; false once the cap is reached.
    bool grow()
    {
        // At the cap the buffer stays as it is, and the inflaters take the false as the signal to
        // stop with what they have.
        if (out.size() >= cap)
            return false;
        out.resize(std::min(cap, std::max<size_t>(out.size() * 2, 1 << 16)));
        return true;
    }
    std::vector<uint8_t> finish()
    {
        out.resize(used);
        // A member is not moved by a plain return, so without the explicit move the whole output
        // would be copied.
        return std::move(out);
    }
};

// Inflates `in` into buf (after `buf.used` bytes already there) until the
// stream ends, the cap is reached or the data runs out. Returns an error only
// when the data is corrupt before any byte came out.
base::Status inflateInto(std::span<const uint8_t> in, GrowingBuffer& buf, bool& complete)
{
    // next_in is set once and advanced by zlib itself; avail_in and the output window are set
    // afresh in each round, because the buffer may have moved when it grew.
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return base::unexpected("zlib could not start");
    zs.next_in = const_cast<Bytef*>(in.data());
    size_t inLeft = in.size();
    const size_t start = buf.used;
    int rc = Z_OK;
    complete = false;
    while (true) {
        // Reaching the cap leaves `complete` false and rc at its last value, so a stream cut at
        // the cap still counts as success here.
        if (buf.used == buf.out.size() && !buf.grow())
            break;
        // zlib counts in 32 bits: feed it in slices.
        uInt inChunk = uInt(std::min<size_t>(inLeft, 1u << 30));
        uInt outChunk = uInt(std::min<size_t>(buf.out.size() - buf.used, 1u << 30));
        zs.avail_in = inChunk;
        zs.next_out = buf.out.data() + buf.used;
        zs.avail_out = outChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        // What zlib left unread of the slice stays counted in inLeft and is offered again in the
        // next round.
        inLeft -= inChunk - zs.avail_in;
        buf.used += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) {
            complete = true;
            break;
        }
        // Z_BUF_ERROR means that no progress was possible, which is not corruption; the next test
        // tells a full output from missing input.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_out != 0)
            break; // input exhausted: the stream was cut short
    }
    // The text is copied before inflateEnd() releases the stream state.
    std::string msg = zs.msg ? zs.msg : "corrupt data";
    inflateEnd(&zs);
    // Corruption after some output is not an error: the bytes already produced are kept and
    // `complete` stays false.
    if (buf.used == start && rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR)
        return base::unexpected("zlib: " + msg);
    // An empty input passes as success with nothing written; callers that need a whole stream must
    // look at `complete`.
    if (buf.used == start && !complete && in.size() > 0 && rc == Z_BUF_ERROR && inLeft == 0)
        return base::unexpected("zlib stream ends before any data");
    return {};
}

base::Status lzmaInto(std::span<const uint8_t> props5, std::span<const uint8_t> in, GrowingBuffer& buf, size_t bodySize, bool& complete)
{
    // The .lzma ("alone") header: the five property bytes and an unknown size.
    // The dictionary never needs to exceed the output, so a hostile property
    // byte cannot make liblzma reserve gigabytes.
    uint8_t header[13];
    std::memcpy(header, props5.data(), 5);
    // Byte 0 of the properties is followed by the dictionary size as a little-endian 32-bit value,
    // hence the offset of 1.
    uint32_t dict = le32(header + 1);
    // Kept between 4 KiB and 1 GiB. A body of 100,000 bytes lowers a stated 64 MiB dictionary to
    // 100,000; a smaller stated size is left alone.
    uint32_t need = uint32_t(std::max<size_t>(std::min<size_t>(bodySize, 1u << 30), 4096));
    if (dict > need)
        putLe32(header + 1, need);
    // Eight FF bytes are the format's mark for an unknown size, so decoding runs until an end
    // marker, the cap or the end of the input.
    std::memset(header + 5, 0xFF, 8);

    lzma_stream ls = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&ls, uint64_t(1) << 31) != LZMA_OK)
        return base::unexpected("liblzma could not start");
    const size_t start = buf.used;
    complete = false;
    lzma_ret rc = LZMA_OK;
    // Pushes one piece of input through the decoder. Returns true only when the piece is used up
    // and decoding may go on; end of stream, an error and a full buffer all return false, with rc
    // and `complete` telling them apart.
    auto feed = [&](const uint8_t* p, size_t n, bool lastInput) {
        ls.next_in = p;
        ls.avail_in = n;
        while (true) {
            if (buf.used == buf.out.size() && !buf.grow())
                return false;
            ls.next_out = buf.out.data() + buf.used;
            ls.avail_out = buf.out.size() - buf.used;
            size_t before = ls.avail_out;
            rc = lzma_code(&ls, lastInput ? LZMA_FINISH : LZMA_RUN);
            buf.used += before - ls.avail_out;
            if (rc == LZMA_STREAM_END) {
                complete = true;
                return false;
            }
            if (rc != LZMA_OK)
                return false;
            // Input used up with output room to spare means nothing is pending. If the output is
            // full instead, the decoder may still hold bytes, so the loop goes round again.
            if (ls.avail_in == 0 && ls.avail_out != 0)
                return true;
        }
    };
    // The rebuilt header and the body lie in separate memory, so they are fed as two pieces;
    // LZMA_FINISH is given only with the second.
    bool more = feed(header, sizeof header, false);
    if (more)
        feed(in.data(), in.size(), true);
    lzma_end(&ls);
    // As with zlib, a fault after the first output byte keeps what was decoded.
    if (buf.used == start && !complete)
        return base::unexpected("LZMA data is corrupt (liblzma code " + std::to_string(int(rc)) + ")");
    return {};
}

// The uncompressed file: an FWS header with the real length, then the body.
base::Expected<std::vector<uint8_t>> inflateMovie(std::span<const uint8_t> file, size_t limit)
{
    auto info = TRY(readContainerHeader(file));
    // The output is capped by what the header says (when it says something
    // sensible) and by the caller's limit.
    size_t cap = limit;
    if (info.fileLength >= kHeaderSize)
        cap = std::min<size_t>(cap, info.fileLength);
    // Keeps room for the header copied below even when the caller's limit is smaller than 8.
    if (cap < kHeaderSize)
        cap = kHeaderSize;
    GrowingBuffer buf(file.size(), cap);
    std::memcpy(buf.out.data(), file.data(), kHeaderSize);
    buf.used = kHeaderSize;
    bool complete = false;
    if (info.compression == Compression::None) {
        // Both sizes are at least 8 here, so the header is whole. Bytes past the stated length are
        // dropped, and a short file is taken as it is.
        size_t n = std::min(file.size(), cap);
        buf.out.resize(n);
        std::memcpy(buf.out.data(), file.data(), n);
        buf.used = n;
    } else if (info.compression == Compression::Zlib) {
        TRY_STATUS(inflateInto(file.subspan(kHeaderSize), buf, complete));
    } else {
        if (file.size() < kLzmaHeaderSize)
            return base::unexpected("LZMA movie shorter than its 17-byte header", int64_t(file.size()));
        // Layout of the header: bytes 0 to 7 as in the other containers, 8 to 11 the packed
        // length, 12 to 16 the properties.
        uint32_t packed = le32(file.data() + 8);
        auto data = file.subspan(kLzmaHeaderSize);
        // Trailing bytes after the stated packed length are left out; a stated length beyond the
        // file is ignored and the available data used.
        if (packed < data.size())
            data = data.first(packed);
        TRY_STATUS(lzmaInto(file.subspan(12, 5), data, buf, cap - kHeaderSize, complete));
    }
    std::vector<uint8_t> out = buf.finish();
    // The version in byte 3 is kept from the source; the signature and length are rewritten to
    // match the result.
    out[0] = 'F';
    putLe32(out.data() + 4, uint32_t(out.size()));
    return out;
}

} // namespace

base::Expected<ContainerInfo> readContainerHeader(std::span<const uint8_t> file)
{
    if (file.size() < kHeaderSize)
        return base::unexpected("file of " + std::to_string(file.size()) + " bytes is too short for a movie header", 0);
    ContainerInfo info;
    if (file[1] != 'W' || file[2] != 'S')
        return base::unexpected("not a SWF movie (no FWS, CWS or ZWS signature)", 0);
    switch (file[0]) {
    case 'F': info.compression = Compression::None; break;
    case 'C': info.compression = Compression::Zlib; break;
    case 'Z': info.compression = Compression::Lzma; break;
    default: return base::unexpected("not a SWF movie (no FWS, CWS or ZWS signature)", 0);
    }
    // Version and length are passed on unchecked; the length may disagree with the real size of
    // the file.
    info.version = file[3];
    info.fileLength = le32(file.data() + 4);
    return info;
}

base::Expected<std::vector<uint8_t>> decompressMovie(std::span<const uint8_t> file, size_t maxSize)
{
    return inflateMovie(file, maxSize);
}

base::Expected<std::vector<uint8_t>> decompressPrefix(std::span<const uint8_t> file, size_t prefix)
{
    // A prefix below 8 is raised to the header size. The length in the returned header is that of
    // the prefix, not of the whole movie.
    return inflateMovie(file, std::max(prefix, kHeaderSize));
}

base::Expected<std::vector<uint8_t>> compressMovie(std::span<const uint8_t> fws, Compression to, int zlibLevel)
{
    auto info = TRY(readContainerHeader(fws));
    if (info.compression != Compression::None)
        return base::unexpected("compressMovie takes an uncompressed (FWS) movie");
    auto body = fws.subspan(kHeaderSize);
    std::vector<uint8_t> out;
    if (to == Compression::None) {
        // A plain copy: the header keeps the length it states, while the packed forms below write
        // the real size.
        out.assign(fws.begin(), fws.end());
        return out;
    }
    if (to == Compression::Zlib) {
        // compressBound() gives the worst-case size, so a single compress2() call has enough room.
        uLong bound = compressBound(uLong(body.size()));
        out.resize(kHeaderSize + bound);
        uLongf packed = bound;
        // The level is clamped, so 12 acts as 9 and -1 acts as 0 (stored), not as zlib's own
        // default.
        int rc = compress2(out.data() + kHeaderSize, &packed, body.data(), uLong(body.size()), std::clamp(zlibLevel, 0, 9));
        if (rc != Z_OK)
            return base::unexpected("zlib compression failed (code " + std::to_string(rc) + ")");
        out.resize(kHeaderSize + packed);
        std::memcpy(out.data(), fws.data(), kHeaderSize);
        out[0] = 'C';
        // The length field holds the uncompressed size with the header, not the packed size.
        putLe32(out.data() + 4, uint32_t(fws.size()));
        return out;
    }
    // LZMA: the "alone" encoder writes 5 property bytes and an 8-byte size,
    // which the ZWS layout replaces by its own header.
    lzma_options_lzma opts;
    if (lzma_lzma_preset(&opts, LZMA_PRESET_DEFAULT))
        return base::unexpected("liblzma has no default preset");
    lzma_stream ls = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&ls, &opts) != LZMA_OK)
        return base::unexpected("liblzma could not start");
    // A first guess with slack for data that does not shrink: 3000 bytes get 3000 + 1000 + 1024 =
    // 5024. The loop doubles it if that is not enough.
    std::vector<uint8_t> packed(body.size() + body.size() / 3 + 1024);
    ls.next_in = body.data();
    ls.avail_in = body.size();
    size_t used = 0;
    lzma_ret rc;
    // All input is given at once with LZMA_FINISH, so LZMA_OK only means that more output room is
    // needed.
    do {
        if (used == packed.size())
            packed.resize(packed.size() * 2);
        ls.next_out = packed.data() + used;
        ls.avail_out = packed.size() - used;
        size_t before = ls.avail_out;
        rc = lzma_code(&ls, LZMA_FINISH);
        used += before - ls.avail_out;
    } while (rc == LZMA_OK);
    lzma_end(&ls);
    if (rc != LZMA_STREAM_END || used < 13)
        return base::unexpected("LZMA compression failed (liblzma code " + std::to_string(int(rc)) + ")");
    // 13 is the encoder's own header, 5 property bytes and 8 of size. The properties move to
    // offset 12, the size is dropped and the data starts at 17.
    const size_t data = used - 13;
    out.resize(kLzmaHeaderSize + data);
    std::memcpy(out.data(), fws.data(), kHeaderSize);
    out[0] = 'Z';
    putLe32(out.data() + 4, uint32_t(fws.size()));
    putLe32(out.data() + 8, uint32_t(data));
    std::memcpy(out.data() + 12, packed.data(), 5);
    std::memcpy(out.data() + kLzmaHeaderSize, packed.data() + 13, data);
    return out;
}

base::Expected<std::vector<uint8_t>> inflateZlib(std::span<const uint8_t> data, size_t maxSize)
{
    GrowingBuffer buf(data.size(), maxSize);
    bool complete = false;
    TRY_STATUS(inflateInto(data, buf, complete));
    // Unlike the movie readers this refuses partial output, so a caller gets the whole data or an
    // error.
    if (!complete)
        return base::unexpected("zlib data ends early or inflates past " + std::to_string(maxSize) + " bytes");
    return buf.finish();
}

base::Expected<std::vector<uint8_t>> deflateZlib(std::span<const uint8_t> data, int level)
{
    uLong bound = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(bound);
    uLongf packed = bound;
    int rc = compress2(out.data(), &packed, data.data(), uLong(data.size()), std::clamp(level, 0, 9));
    if (rc != Z_OK)
        return base::unexpected("zlib compression failed (code " + std::to_string(rc) + ")");
    out.resize(packed);
    return out;
}

} // namespace swf

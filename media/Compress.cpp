#include "media/Compress.h"

#include <QIODevice>

#include <zlib.h>

#include <cmath>
#include <limits>
#include <new>

namespace media {

namespace {

// Deflate's largest expansion: a 258-byte match coded in two bits.
constexpr int64_t kMaxInflateRatio = 1032;

} // namespace

bool DecompressBytes(const QByteArray& source, QByteArray& destination, int& zlibResult, int64_t expectedSize)
{
    if (expectedSize < 0 || expectedSize > std::numeric_limits<int32_t>::max()) {
        destination.clear();
        zlibResult = Z_BUF_ERROR;
        return false;
    }
    const int64_t reachable = (int64_t(source.size()) + 1) * kMaxInflateRatio;
    const int64_t capacity = std::min(expectedSize, reachable);
    try {
        // resize leaves the bytes uninitialized, so a large buffer costs only
        // the pages inflate writes, and a destination reused in a loop keeps
        // its memory.
        destination.resize(static_cast<qsizetype>(capacity));
    } catch (const std::bad_alloc&) {
        destination.clear();
        zlibResult = Z_MEM_ERROR;
        return false;
    }
    uLongf produced = static_cast<uLongf>(capacity);
    zlibResult = uncompress(reinterpret_cast<Bytef*>(destination.data()), &produced,
                            reinterpret_cast<const Bytef*>(source.constData()), static_cast<uLong>(source.size()));
    if (zlibResult != Z_OK) {
        destination.clear();
        return false;
    }
    destination.truncate(static_cast<qsizetype>(produced));
    return true;
}

bool CompressBytes(const QByteArray& source, QByteArray& destination, int level, int& zlibResult)
{
    const double n = static_cast<double>(source.size());
    const auto capacity = static_cast<qsizetype>(std::nearbyint(n * 0.001 + 15 + n));
    destination.resize(capacity); // uninitialized; a reused destination keeps its memory
    uLongf produced = static_cast<uLongf>(capacity);
    zlibResult = compress2(reinterpret_cast<Bytef*>(destination.data()), &produced,
                           reinterpret_cast<const Bytef*>(source.constData()), static_cast<uLong>(source.size()), level);
    if (zlibResult != Z_OK) {
        destination.clear();
        return false;
    }
    destination.truncate(static_cast<qsizetype>(produced));
    return true;
}

bool InflatePrefix(QIODevice& input, int wanted, QByteArray& destination, int& zlibResult)
{
    destination = QByteArray(wanted, '\0');
    z_stream zs{};
    zlibResult = inflateInit(&zs);
    if (zlibResult != Z_OK)
        return false;
    zs.next_out = reinterpret_cast<Bytef*>(destination.data());
    zs.avail_out = static_cast<uInt>(wanted);
    // Small reads: the first few hundred compressed bytes are always enough
    // for a short prefix, whatever the size of the movie.
    char chunk[512];
    zlibResult = Z_OK;
    while (zs.avail_out > 0 && zlibResult == Z_OK) {
        const qint64 got = input.read(chunk, sizeof chunk);
        if (got <= 0) {
            zlibResult = Z_BUF_ERROR; // the stream is cut short
            break;
        }
        zs.next_in = reinterpret_cast<Bytef*>(chunk);
        zs.avail_in = static_cast<uInt>(got);
        while (zs.avail_out > 0 && zs.avail_in > 0 && zlibResult == Z_OK)
            zlibResult = inflate(&zs, Z_NO_FLUSH);
    }
    const int produced = wanted - static_cast<int>(zs.avail_out);
    inflateEnd(&zs);
    // A full prefix is good however the rest of the stream looks; a short one
    // only when the stream really ended there.
    const bool ok = produced == wanted ? (zlibResult == Z_OK || zlibResult == Z_STREAM_END) : zlibResult == Z_STREAM_END;
    if (!ok) {
        destination.clear();
        return false;
    }
    destination.truncate(produced);
    return true;
}

} // namespace media

// Feeds arbitrary bytes to everything in media/ that reads a movie or a
// projector: the header and stage facts, the projector search, the full and
// the prefix inflate. Findings are crashes, sanitizer reports and the checks
// below (a found movie must lie inside the file; an inflate must respect its
// bound).

#include "media/Compress.h"
#include "media/ExtractEXE.h"
#include "media/MediaRecord.h"
#include "media/SwfHeader.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const media::SwfHeader header = media::SwfHeader::fromBytes(file);
    media::MediaRecord record;
    media::ReadHeaderFields(file, record);
    if (record.BackgroundColor.size() != 6 || record.FrameCount < 0 || record.FrameCount > 65535)
        std::abort();

    const media::ProjectorMovie movie = media::FindProjectorMovie(file);
    if (movie.offset >= 0 && (movie.offset + movie.length > int64_t(size) || file.mid(movie.offset, 3) != "FWS"))
        std::abort();

    // The body under the header's own length field, as a full decompression does.
    const QByteArray body = file.mid(8);
    QByteArray out;
    int code = 0;
    if (media::DecompressBytes(body, out, code, header.Length) && out.size() > int64_t(header.Length))
        std::abort();

    QByteArray bodyCopy = body;
    QBuffer in(&bodyCopy);
    in.open(QIODevice::ReadOnly);
    QByteArray prefix;
    if (media::InflatePrefix(in, 18, prefix, code) && prefix.size() > 18)
        std::abort();
    return 0;
}

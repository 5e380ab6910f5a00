#include "media/DecompressFlash.h"

#include "app/AppError.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/Compress.h"
#include "media/MovieFile.h"
#include "media/Status.h"
#include "media/SwfHeader.h"

#include <QFile>

#include <new>

#include <limits>

namespace media {

namespace {

const QString kSource = QStringLiteral("DecompressFlash");

// A length field above this cannot bound the output.
constexpr int64_t kLargestBound = std::numeric_limits<int32_t>::max();
// The copy takes output bytes 0 to 17, so the bound must allow index 17.
constexpr int64_t kSmallestHeaderBound = kHeaderCopyBodyBytes - 1;

QString headerOnlyCopy(const MediaRecord& record, QFile& file, const SwfHeader& header, const QString& target)
{
    // Decompression: only the prefix the copy needs, streamed from the file.
    app::Log(QStringLiteral("Decompression"));
    SetStatus(QStringLiteral("Декомпрессия файла"));
    if (record.FileLength > kLargestBound || record.FileLength < kSmallestHeaderBound)
        return {};
    QByteArray prefix;
    int code = 0;
    // A bound of 17 holds only bodies that inflate to 17 bytes or fewer.
    if (!InflatePrefix(file, kHeaderCopyBodyBytes, prefix, code) || prefix.size() > int64_t(record.FileLength))
        return {};
    file.close();

    // The header with signature "FWS", then output bytes 0 to 17 at offsets 8 to 25.
    app::Log(QStringLiteral("Writing new header"));
    QByteArray copy = header.withSignature("FWS").toBytes() + prefix;
    copy.append(kHeaderCopySize - copy.size(), '\0');
    // Rebuilt at every open, so written directly.
    WriteWholeFile(target, copy, kSource);
    return target;
}

QString fullConversion(MediaRecord& record, QFile& file, const SwfHeader& header, const QString& target)
{
    const QByteArray body = ReadRest(file, kSource);
    file.close();

    app::Log(QStringLiteral("Decompression"));
    SetStatus(QStringLiteral("Декомпрессия файла"));
    QByteArray output;
    int code = 0;
    if (record.FileLength > kLargestBound || !DecompressBytes(body, output, code, record.FileLength))
        return {};

    // Backup first: whatever happens next, the untouched movie is in the cache.
    app::Log(QStringLiteral("Backing up"));
    WriteFileReplacing(app::CachePath() + CacheFileName(record.Path, QStringLiteral(".swf")), header.toBytes() + body, kSource);
    if (FileExists(target)) {
        // The old file goes when the new one is renamed over it.
        app::Log(QStringLiteral("Removing persistent file"));
        RequireWritable(target, kSource);
    }
    app::Log(QStringLiteral("Writing decompressed data"));
    SetStatus(QStringLiteral("Запись"));
    WriteFileReplacing(target, header.withSignature("FWS").toBytes() + output, kSource);

    app::Log(QStringLiteral("Decompression succeeded"));
    SetStatus(QStringLiteral("Готово"));
    record.OpenedPath = record.Path;
    record.Path = target;
    return target;
}

} // namespace

QString DecompressFlash(MediaRecord& record, bool headerOnly, QString* failure)
{
    try {
        app::Log(QString());
        app::Log(QStringLiteral(" :: DecompressFlash (%1)").arg(headerOnly ? QStringLiteral("Header Only") : QStringLiteral("Full")));

        // Target: the header copy in the cache, or the movie itself.
        QString target = record.Path;
        if (headerOnly) {
            target = app::CachePath() + CacheFileName(record.Path, QStringLiteral(".tmp"));
            // The copy is made again anyway, from the file as it is now.
            if (FileExists(target))
                app::Log(QStringLiteral("Header exists - skipping"));
        }
        app::Log(QStringLiteral("Target path: ") + target);
        app::Log(QStringLiteral("Reading data"));

        QFile file(record.Path);
        OpenForReading(file, kSource);
        SetStatus(QStringLiteral("Чтение файла"));
        const SwfHeader header = SwfHeader::fromBytes(file.read(SwfHeader::kSize));

        const QString result = headerOnly ? headerOnlyCopy(record, file, header, target) : fullConversion(record, file, header, target);
        if (result.isEmpty() && failure)
            *failure = QStringLiteral("The movie's body does not decompress within its length field");
        return result;
    } catch (const app::AppError& e) {
        if (failure)
            *failure = e.description();
        return {};
    } catch (const std::bad_alloc&) {
        // A movie too large to hold in memory.
        if (failure)
            *failure = QStringLiteral("Out of memory");
        return {};
    }
}

std::optional<QByteArray> DecompressedMovie(const QByteArray& file, int64_t expectedSize)
{
    QByteArray output;
    int code = 0;
    if (!DecompressBytes(file.mid(SwfHeader::kSize), output, code, expectedSize))
        return std::nullopt;
    return SwfHeader::fromBytes(file).withSignature("FWS").toBytes() + output;
}

} // namespace media

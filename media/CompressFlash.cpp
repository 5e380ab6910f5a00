/*
 * Splits a movie after its 8 header bytes, deflates everything behind them and puts the header
 * back in front with the signature "CWS". CompressFlash does this to the file on disk and updates
 * the record, while CompressedMovie does it on bytes in memory and touches no file.
 * RunCompressCommand chooses between CompressFlash and DecompressFlash and turns an empty path
 * into a message.
 */
#include "media/CompressFlash.h"

#include "app/AppError.h"
#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/Compress.h"
#include "media/DecompressFlash.h"
#include "media/MovieFile.h"
#include "media/Status.h"
#include "media/SwfHeader.h"

#include <QFile>

#include <new>

namespace media {

namespace {
const QString kSource = QStringLiteral("CompressFlash");
} // namespace

QString CompressFlash(MediaRecord& record, int level, QString* failure)
{
    try {
        // The target is the movie itself.
        const QString target = record.Path;

        QFile file(record.Path);
        OpenForReading(file, kSource);
        SetStatus(QStringLiteral("Чтение файла"));
        const SwfHeader header = SwfHeader::fromBytes(file.read(SwfHeader::kSize));
        const QByteArray body = ReadRest(file, kSource);
        file.close();
        // Tests the signature just read, not record.Compressed, which stays false after a first
        // conversion.
        if (header.isCompressed()) {
            if (failure)
                *failure = QStringLiteral("The movie is compressed already");
            return {};
        }

        SetStatus(QStringLiteral("Сжатие файла"));
        QByteArray output;
        int code = 0;
        // Deflating finishes before anything is written, so a zlib failure leaves both the movie
        // and the cache as they were.
        if (!CompressBytes(body, output, level, code)) {
            if (failure)
                *failure = QStringLiteral("zlib failed to compress the movie (code %1)").arg(code);
            return {};
        }

        // Backup first, then the new form replaces the movie.
        SetStatus(QStringLiteral("Запись"));
        WriteFileReplacing(app::CachePath() + CacheFileName(record.Path, QStringLiteral(".swf")), header.toBytes() + body, kSource);
        // A rename needs write access to the folder only, so a read-only movie would be replaced
        // without this check.
        if (FileExists(target))
            RequireWritable(target, kSource);
        // The length field keeps the plain size: a 1000-byte movie has 992 bytes deflated, and the
        // header still says 1000, which decompression later uses as its bound.
        WriteFileReplacing(target, header.withSignature("CWS").toBytes() + output, kSource);

        SetStatus(QStringLiteral("Готово"));
        // For a movie taken from a projector, OpenedPath changes here from the executable to the
        // extracted copy.
        record.OpenedPath = record.Path;
        record.Path = target;
        return target;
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

// The signature is not tested, so the caller must pass a plain movie; memory exhaustion is also
// left to the caller.
std::optional<QByteArray> CompressedMovie(const QByteArray& file, int level)
{
    QByteArray output;
    int code = 0;
    if (!CompressBytes(file.mid(SwfHeader::kSize), output, level, code))
        return std::nullopt;
    return SwfHeader::fromBytes(file).withSignature("CWS").toBytes() + output;
}

CompressCommandResult RunCompressCommand(MediaRecord& record)
{
    CompressCommandResult result;
    if (record.Compressed) {
        // False asks for the full conversion, not the header copy.
        result.path = DecompressFlash(record, false);
        if (result.path.isEmpty())
            result.message = QStringLiteral("Ошибка при распаковке файла.");
    } else {
        result.path = CompressFlash(record, 9);
        if (result.path.isEmpty())
            result.message = QStringLiteral("Ошибка при сжатии файла.");
    }
    return result;
}

QString CompressMenuCaption(const MediaRecord& record)
{
    return record.Compressed ? QStringLiteral("Снять сжатие") : QStringLiteral("Сжать...");
}

} // namespace media

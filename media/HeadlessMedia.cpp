/*
 * Converts movie files without a window. ConvertMovieFile reads the header, insists on the
 * signature that fits the direction, then takes one of two routes: in place through CompressFlash
 * or DecompressFlash with a record built here, or in memory through CompressedMovie or
 * DecompressedMovie followed by one write. UseHeadlessFolders has to run before an in-place
 * conversion, because the backup goes to the cache folder it sets up.
 */
#include "media/HeadlessMedia.h"

#include "app/AppError.h"
#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/CompressFlash.h"
#include "media/DecompressFlash.h"
#include "media/MediaRecord.h"
#include "media/MovieFile.h"
#include "media/SwfHeader.h"

#include <QDir>
#include <QFile>

#include <new>
#include <QFileInfo>
#include <QStandardPaths>

namespace media {

namespace {

bool writableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// The signature for a message: control bytes as "?".
QString printable(QString text)
{
    for (QChar& c : text)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text;
}

} // namespace

QString UseHeadlessFolders()
{
    // The link names the running binary whatever the current directory is; the result is empty
    // when it cannot be resolved.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty()) {
        const QString folder = QFileInfo(exe).absolutePath() + QLatin1Char('/');
        // Both folders must be writable; otherwise the search moves on to the user's cache folder.
        if (writableFolder(folder + QStringLiteral("cache")) && writableFolder(folder)) {
            app::setAppFolders(folder);
            return folder;
        }
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/vellumo-cli/");
    // Creates missing parents too and succeeds when the folder already exists, so repeated runs
    // are fine.
    if (!QDir().mkpath(folder + QStringLiteral("cache")))
        return {};
    app::setAppFolders(folder);
    return folder;
}

ConversionResult ConvertMovieFile(const QString& input, const QString& output, Conversion direction)
{
    ConversionResult result;
    const QFileInfo in(input);
    if (!in.isFile()) {
        result.failure = QStringLiteral("File not found: ") + input;
        return result;
    }
    QFile file(in.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = QStringLiteral("Cannot read %1 (%2)").arg(input, file.errorString());
        return result;
    }
    // Only the header is needed to decide; both routes open the file again and read it from the
    // start.
    const SwfHeader header = SwfHeader::fromBytes(file.read(SwfHeader::kSize));
    file.close();
    const bool compress = direction == Conversion::Compress;
    if (compress ? !header.isPlain() : !header.isCompressed()) {
        result.failure = QStringLiteral("%1 is not %2 movie (signature \"%3\")")
                             .arg(input, compress ? QStringLiteral("an uncompressed (FWS)") : QStringLiteral("a compressed (CWS)"),
                                  printable(header.signatureText()));
        return result;
    }

    // Output counts as the input when it is empty, has the same absolute path, or is a link
    // resolving to the same file, such as b.swf pointing to a.swf. A missing file has an empty
    // canonical path, hence the exists test. Missing such a match would overwrite the movie
    // without a backup.
    const bool inPlace = output.isEmpty() || QFileInfo(output).absoluteFilePath() == in.absoluteFilePath()
        || (QFileInfo::exists(output) && QFileInfo(output).canonicalFilePath() == in.canonicalFilePath());
    if (inPlace) {
        // Stands in for the record ReadMediaInfo would build. FileLength bounds the output of
        // DecompressFlash, and Compressed describes the movie before the conversion.
        MediaRecord record;
        record.Path = record.OpenedPath = in.absoluteFilePath();
        record.Version = header.Version;
        record.FileLength = header.Length;
        record.Compressed = !compress;
        // Both functions turn their own errors into an empty path and a failure text, so this
        // route needs no try block.
        const QString done = compress ? CompressFlash(record, 9, &result.failure) : DecompressFlash(record, false, &result.failure);
        result.ok = !done.isEmpty();
        if (result.ok) {
            result.output = done;
            // Must be built from the same path and suffix as in the conversion, or it would name a
            // different file.
            result.backup = app::CachePath() + CacheFileName(in.absoluteFilePath(), QStringLiteral(".swf"));
            result.failure.clear();
        }
        return result;
    }

    try {
        QFile source(in.absoluteFilePath());
        OpenForReading(source, QStringLiteral("ConvertMovieFile"));
        const QByteArray bytes = ReadRest(source, QStringLiteral("ConvertMovieFile"));
        source.close();
        // Both functions expect the whole file, header included. For decompression the length
        // field is the bound: with 1000 there, a body inflating to 1200 bytes gives no movie.
        const auto converted = compress ? CompressedMovie(bytes, 9) : DecompressedMovie(bytes, header.Length);
        if (!converted) {
            result.failure = compress ? QStringLiteral("zlib failed to compress the movie")
                                      : QStringLiteral("The movie's body does not decompress within its length field");
            return result;
        }
        WriteFileReplacing(QFileInfo(output).absoluteFilePath(), *converted, QStringLiteral("ConvertMovieFile"));
        // Set only after the write has returned, so an exception leaves ok false; backup stays
        // empty on this route.
        result.ok = true;
        result.output = QFileInfo(output).absoluteFilePath();
    } catch (const app::AppError& e) {
        result.failure = e.description();
    } catch (const std::bad_alloc&) {
        result.failure = QStringLiteral("Out of memory");
    }
    return result;
}

} // namespace media

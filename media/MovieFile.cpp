/*
 * Reads and writes whole files for the media operations and turns every failed step into an
 * AppError thrown through one helper. A read goes through OpenForReading and then ReadRest, which
 * relies on the file being open and starts at its current position. Source names the operation for
 * the error, and the functions share no state.
 */
#include "media/MovieFile.h"

#include "app/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace media {

namespace {

[[noreturn]] void fail(int32_t number, const QString& source, const QString& what, const QString& path, const QString& reason)
{
    QString text = what + QStringLiteral(": ") + path;
    // An empty reason leaves out the brackets, giving "File not found: a.swf" rather than "File
    // not found: a.swf ()".
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    throw app::AppError(number, source, text);
}

} // namespace

bool FileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

void OpenForReading(QFile& file, const QString& source)
{
    // A folder is not a file either, so it is reported as 53 here and never reaches open().
    if (!QFileInfo(file.fileName()).isFile())
        fail(app::kErrFileNotFound, source, QStringLiteral("File not found"), file.fileName(), {});
    if (!file.open(QIODevice::ReadOnly))
        fail(app::kErrPathFileAccess, source, QStringLiteral("Path/File access error"), file.fileName(), file.errorString());
}

QByteArray ReadRest(QFile& file, const QString& source)
{
    const qint64 left = file.size() - file.pos();
    // At or past the end there is nothing to read; that is an empty result, not an error.
    if (left <= 0)
        return {};
    QByteArray data(static_cast<qsizetype>(left), Qt::Uninitialized);
    qint64 done = 0;
    // A single read may return fewer bytes than asked for, so the loop goes on until all have
    // arrived. Zero or a negative count ends it, and the comparison below turns the shortfall into
    // error 57.
    while (done < left) {
        const qint64 got = file.read(data.data() + done, left - done);
        if (got <= 0)
            break;
        done += got;
    }
    if (done != left)
        fail(app::kErrDeviceIo, source, QStringLiteral("Device I/O error"), file.fileName(), file.errorString());
    return data;
}

void RequireWritable(const QString& path, const QString& source)
{
    const QFileInfo info(path);
    // A missing file has no permission bits, so it fails here as well.
    if (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable())
        fail(app::kErrPathFileAccess, source, QStringLiteral("Path/File access error"), path, QStringLiteral("read-only"));
}

void WriteFileReplacing(const QString& path, const QByteArray& data, const QString& source)
{
    const QFileInfo info(path);
    // Checked before the open, which would otherwise report a missing folder as 75 instead of 76.
    if (!info.absoluteDir().exists())
        fail(app::kErrPathNotFound, source, QStringLiteral("Path not found"), path, {});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(app::kErrPathFileAccess, source, QStringLiteral("Path/File access error"), path, file.errorString());
    // QSaveFile throws the temporary file away unless commit() succeeds.
    if (file.write(data) != data.size() || !file.commit())
        fail(app::kErrDeviceIo, source, QStringLiteral("Device I/O error"), path, file.errorString());
}

void WriteWholeFile(const QString& path, const QByteArray& data, const QString& source)
{
    if (!QFileInfo(path).absoluteDir().exists())
        fail(app::kErrPathNotFound, source, QStringLiteral("Path not found"), path, {});
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(app::kErrPathFileAccess, source, QStringLiteral("Path/File access error"), path, file.errorString());
    // The flush pushes out QFile's own buffer while an error can still be raised; left to the
    // destructor, a failed write would go unnoticed.
    if (file.write(data) != data.size() || !file.flush())
        fail(app::kErrDeviceIo, source, QStringLiteral("Device I/O error"), path, file.errorString());
}

} // namespace media

/*
 * Runs the save command from dialog to finished file, with the status timer stopped meanwhile. The
 * movie's record decides both the dialog's entry and the way of saving: a compressed movie is
 * converted first, and both ways end in the same whole-file copy. Helpers signal failure by
 * throwing AppError, which SaveMediaAs catches in one place and reports before it restarts the
 * timer.
 */
#include "media/SaveAs.h"

#include "app/AppError.h"
#include "app/ErrorReport.h"
#include "app/Log.h"
#include "media/DecompressFlash.h"
#include "media/MovieFile.h"
#include "media/Status.h"

#include <QFile>

namespace media {

namespace {

const QString kSource = QStringLiteral("SaveMediaAs");

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Copies source over target; the target is written whole or not at all.
void copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    OpenForReading(in, kSource);
    const QByteArray bytes = ReadRest(in, kSource);
    // All bytes are in memory and the source is closed before the write, so target may even be the
    // source file itself.
    in.close();
    WriteFileReplacing(target, bytes, kSource);
}

// Decompresses the movie in place and copies the result.
void saveDecompressed(MediaRecord& record, const QString& target)
{
    QString failure;
    const QString converted = DecompressFlash(record, false, &failure);
    // The conversion reports failure by an empty path; throwing here brings that to the error
    // report in SaveMediaAs.
    if (converted.isEmpty())
        throw app::AppError(app::kErrFileNotFound, kSource,
                            QStringLiteral("The movie could not be decompressed, so there is nothing to copy") +
                                (failure.isEmpty() ? QString() : QStringLiteral(" (") + failure + QLatin1Char(')')));
    copyReplacing(converted, target);
}

} // namespace

QString SaveAsFilter(const MediaRecord& record)
{
    // Tested before Compressed, so a compressed movie from a projector gets the projector entry
    // although it is saved by decompression.
    if (record.FromProjector)
        return QStringLiteral("Сохранение медиа из проектора|*.swf");
    if (record.Compressed)
        return QStringLiteral("Сохранение со снятием сжатия|*.swf");
    return QStringLiteral("Сохранение без изменений|*.swf");
}

void SaveMediaAs(SaveAsHost& host, MediaRecord& record)
{
    QString filter;
    QString fileName;
    try {
        // 1. The tag.
        app::Log(QString());
        app::Log(QStringLiteral(" :: Open Save As Dialog"));
        // 2. The timer rests while the dialog and the save run.
        host.setStatusTimerEnabled(false);
        SetStatus(QStringLiteral("Сохранение файла..."));
        // 3. The one file-type entry, projector first, then compressed.
        filter = SaveAsFilter(record);
        // 4. - 5. Cancelled, or the save.
        if (host.chooseSaveFile(filter, fileName)) {
            // Compression decides first, whatever the filter says. For other movies filter must by
            // now be the bare pattern "*.swf" set by the dialog, not the full entry passed in.
            if (record.Compressed)
                saveDecompressed(record, fileName);
            else if (filter == QLatin1String("*.swf"))
                copyReplacing(record.Path, fileName);
            else
                host.message(QStringLiteral("Сохранение с заданными условиями не поддерживается"));
        }
    } catch (const app::AppError& e) {
        // The values show how far the command got: fileName is empty if the error came before a
        // choice, and filter changes from the full entry to the pattern once the dialog has
        // returned.
        const QString details = QStringLiteral("Фильтр: ") + filter + QStringLiteral("\r\nФайл: ") + fileName +
                                QStringLiteral("\r\nСжатие: ") + boolText(record.Compressed) +
                                QStringLiteral("\r\nПроектор: ") + boolText(record.FromProjector);
        app::ReportError(e, QStringLiteral("Сохранение медиа"), details);
    }
    // 6. The timer runs again.
    host.setStatusTimerEnabled(true);
}

} // namespace media

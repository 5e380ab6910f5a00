#include "media/LoadFlash.h"

#include "app/AppError.h"
#include "app/ErrorReport.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "media/CompressFlash.h"
#include "media/DecompressFlash.h"
#include "media/ExtractEXE.h"
#include "media/MediaRecord.h"
#include "media/MovieFile.h"
#include "media/Status.h"
#include "media/SwfHeader.h"

#include <QFile>
#include <QFileInfo>

namespace media {

namespace {

const QString kSource = QStringLiteral("ReadMediaInfo");

// A stale cache copy is used untested, so a projector's "movie" could be a
// projector again; past this many extractions the file counts as unknown.
constexpr int kMostExtractions = 4;

QByteArray readStart(const QString& path, int count)
{
    QFile file(path);
    OpenForReading(file, kSource);
    QByteArray bytes = file.read(count);
    if (bytes.isNull() && file.error() != QFileDevice::NoError)
        throw app::AppError(app::kErrDeviceIo, kSource, QStringLiteral("Device I/O error: ") + path);
    return bytes;
}

bool isGadgetPath(const QString& file)
{
    return !app::GadgetsPath().isEmpty() && file.contains(app::GadgetsPath(), Qt::CaseInsensitive);
}

} // namespace

SplitPath SplitQuery(const QString& path)
{
    const qsizetype q = path.lastIndexOf(QLatin1Char('?'));
    if (q < 0)
        return {path, {}};
    return {path.left(q), path.mid(q)};
}

QString ReadMediaInfo(QString& path)
{
    try {
        // 1. A new record for the file that was opened.
        MediaRecord record;
        record.OpenedPath = path;
        record.DiskLength = QFileInfo(path).size();

        // 2. The signature.
        SwfHeader header;
        for (int extractions = 0;; ++extractions) {
            header = SwfHeader::fromBytes(readStart(path, SwfHeader::kSize));
            if (header.isPlain()) {
                app::Log(QStringLiteral("Ordinary File"), false);
                record.Compressed = false;
                break;
            }
            if (header.isCompressed()) {
                app::Log(QStringLiteral("Compressed File"), false);
                record.Compressed = true;
                break;
            }
            if (header.isExecutable() && extractions < kMostExtractions) {
                app::Log(QStringLiteral("Executable"));
                QString failure;
                const QString extracted = ExtractEXE(path, &failure);
                if (extracted.isEmpty()) {
                    path.clear();
                    return failure;
                }
                app::Log(QStringLiteral("File path changed to: ") + extracted);
                record.FromProjector = true;
                path = extracted;
                continue;
            }
            app::Log(QStringLiteral("Unknown signature (") + header.signatureText() + QStringLiteral(")"));
            return QStringLiteral("Формат файла не поддерживается");
        }

        // 3. Old versions carry no compression, whatever the signature says.
        record.Version = header.Version;
        if (record.Version < 6)
            record.Compressed = false;
        // 4. The length field and the movie the control loads.
        record.FileLength = header.Length;
        record.Path = path;

        // 5. The file the stage facts are read from.
        QString working = path;
        if (record.Compressed) {
            working = DecompressFlash(record, true);
            if (working.isEmpty())
                return QStringLiteral("Ошибка при чтении сжатого фала");
        }
        // 6. - 7. The stage facts.
        app::Log(QStringLiteral(" ... "), false);
        ReadHeaderFields(readStart(working, kHeaderFieldsSpan), record);

        // 8. The record becomes the current one.
        CurrentMedia = record;
        app::Log(QStringLiteral("Ok"));
        return {};
    } catch (const app::AppError& e) {
        return e.description();
    }
}

void LoadFlash(LoadFlashHost& host, const QString& path, const QString& title)
{
    QString failure;
    bool failed = false;
    // Runs one step. A component that cannot be created is reported and the
    // load goes on with the next step; any other run-time error becomes the
    // failure text.
    auto step = [&](auto&& body) {
        try {
            body();
        } catch (const app::AppError& e) {
            if (e.number() == app::kErrCantCreateComponent) {
                app::ReportError(e, QStringLiteral("Создание окна (проблема с Flash?)"));
                return true;
            }
            failure = e.description();
            failed = true;
            return false;
        }
        return true;
    };

    // 1. The tag.
    app::IgnoreErrors([] {
        app::Log(QString());
        app::Log(QStringLiteral(" :: LoadFlash ("), false);
    });

    // 3. File path and query; the caption falls back on the file path.
    const SplitPath split = SplitQuery(path);
    const QString shownTitle = title.isEmpty() ? split.file : title;

    [&] {
        // 2. Nothing to load: the welcome screen.
        if (path.isEmpty()) {
            step([&] { host.CloseMedia(QString()); });
            return;
        }
        // 4. - 5.
        if (!step([&] { app::Log(split.file + QStringLiteral(")... "), false); }))
            return;
        if (!step([&] { host.setStatusTimerEnabled(false); }))
            return;
        // 6. The file must exist.
        if (!step([&] {
                if (!FileExists(split.file) || QFileInfo(split.file).isDir()) {
                    SetStatus(QStringLiteral("Файл не найден"));
                    app::Log(QStringLiteral("Not found"));
                    failure = QStringLiteral("Файл не найден");
                    failed = true;
                }
            }) || failed)
            return;
        // 7. ... and hold at least a header.
        if (!step([&] {
                if (QFileInfo(split.file).size() < SwfHeader::kSize) {
                    app::Log(QStringLiteral("File is too short!"));
                    failure = QStringLiteral("Файл имеет незначительный размер");
                    failed = true;
                }
            }) || failed)
            return;
        // 8. Recognition.
        if (!step([&] {
                SetStatus(QStringLiteral("Открытие медиа..."));
                QString file = split.file;
                const QString text = ReadMediaInfo(file);
                if (!text.isEmpty()) {
                    SetStatus(text);
                    failure = text;
                    failed = true;
                }
            }) || failed)
            return;
        // 9. The window at 100 %, unless it is in full screen.
        if (!step([&] {
                SetStatus(QStringLiteral("Загрузка медиа..."));
                if (!host.fullScreenChecked())
                    host.zoomToMovie();
            }))
            return;
        // 10. The movie into layer 0, query again behind it, and its background.
        if (!step([&] { host.loadMovie(0, CurrentMedia.Path + split.query); }))
            return;
        // The header's colour is the movie's only when its first tag sets the
        // background; otherwise the movie keeps its own, and the record learns it.
        if (!step([&] {
                if (CurrentMedia.BackgroundFromHeader)
                    host.setBackgroundColor(CurrentMedia.BackgroundColor);
                else if (const QString shown = host.backgroundColor(); shown.size() == 6)
                    CurrentMedia.BackgroundColor = shown;
            }))
            return;
        // 11. The window follows the new movie.
        if (!step([&] { host.enableInfo(); }))
            return;
        if (!step([&] { host.reapplySound(); }))
            return;
        if (!step([&] { host.setCaption(app::ProductName() + QStringLiteral(" - ") + shownTitle); }))
            return;
        if (!step([&] { SetStatus(QStringLiteral("Готово")); }))
            return;
        if (!step([&] { host.setStatusTimerEnabled(true); }))
            return;
        // 12. The rest of the window, the recent files and the skin.
        if (!step([&] { host.setCompressCaption(CompressMenuCaption(CurrentMedia)); }))
            return;
        if (!step([&] { host.setMediaTitle(shownTitle); }))
            return;
        if (!step([&] { host.addRecentFile(CurrentMedia.OpenedPath); }))
            return;
        step([&] { host.mediaChanged(); });
    }();
    if (!failed)
        return;

    // 13. The failure: logged, and a user's movie gives way to the welcome screen.
    app::IgnoreErrors([&] { app::Log(QStringLiteral("Failed to load, since ") + failure); });
    if (!isGadgetPath(split.file))
        app::IgnoreErrors([&] { host.CloseMedia(failure); });
}

} // namespace media

#include "media/ExtractEXE.h"

#include "app/AppError.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/MovieFile.h"
#include "media/Status.h"

#include <QFile>

#include <new>

#include <cstring>

namespace media {

namespace {

const QString kSource = QStringLiteral("ExtractEXE");
const QString kNoMedia = QStringLiteral("Файл не содержит медиа");

// The highest movie version a projector search accepts.
constexpr uint8_t kNewestVersion = 7;
// An accepted movie shorter than this ends the search with a failure.
constexpr int64_t kShortestMovie = 9;

uint8_t at(QByteArrayView file, int64_t i)
{
    return static_cast<uint8_t>(file[static_cast<qsizetype>(i)]);
}

// Offset of the last "FWS" lying wholly within the first limit bytes, or -1.
// Plain version: for (i = limit - 3; i >= 0; --i) if (file[i..i+2] == "FWS") return i.
// memrchr finds the candidate 'F' bytes at memory speed.
int64_t lastSignatureBefore(QByteArrayView file, int64_t limit)
{
    const char* data = file.data();
    int64_t end = limit - 2; // 'F' must leave room for "WS"
    while (end > 0) {
        const void* hit = memrchr(data, 'F', static_cast<size_t>(end));
        if (!hit)
            return -1;
        const int64_t i = static_cast<const char*>(hit) - data;
        if (data[i + 1] == 'W' && data[i + 2] == 'S')
            return i;
        end = i;
    }
    return -1;
}

} // namespace

ProjectorMovie FindProjectorMovie(QByteArrayView file)
{
    const int64_t size = file.size();
    int64_t limit = size;
    for (;;) {
        const int64_t candidate = lastSignatureBefore(file, limit);
        if (candidate < 0)
            return {};
        const uint8_t version = candidate + 3 < size ? at(file, candidate + 3) : 0xFF;
        uint32_t length = 0;
        for (int i = 0; i < 4 && candidate + 4 + i < size; ++i)
            length |= uint32_t(at(file, candidate + 4 + i)) << (8 * i);
        const int64_t end = candidate + int64_t(length);
        // Extent, end mark (two zero bytes, which must lie in the file), version.
        const bool fits = candidate + 8 <= size && end <= size;
        const bool endMark = fits && end - 2 >= 0 && at(file, end - 2) == 0 && at(file, end - 1) == 0;
        if (fits && endMark && version <= kNewestVersion)
            return {candidate, int64_t(length)};
        // The next occurrence must lie wholly before this one.
        limit = candidate + 1;
    }
}

QString ExtractEXE(const QString& path, QString* failure)
{
    auto fail = [&](const QString& description) {
        if (failure)
            *failure = description;
        return QString();
    };
    try {
        app::Log(QString());
        app::Log(QStringLiteral(" :: ExtractEXE (") + path + QStringLiteral(")... "), false);

        // An earlier copy for this path is used as it is.
        const QString target = app::CachePath() + CacheFileName(path, QStringLiteral(".swf"));
        if (FileExists(target)) {
            app::Log(QStringLiteral("File exists"));
            return target;
        }

        SetStatus(QStringLiteral("Чтение исполняемого файла"));
        QFile file(path);
        OpenForReading(file, kSource);
        SetStatus(QStringLiteral("Чтение файла"));
        const QByteArray bytes = ReadRest(file, kSource);
        file.close();

        if (bytes.size() < kSmallestProjector) {
            app::Log(QStringLiteral("Too short file"));
            return fail(kNoMedia);
        }
        const ProjectorMovie movie = FindProjectorMovie(bytes);
        if (movie.offset < 0 || movie.length < kShortestMovie)
            return fail(kNoMedia);

        app::Log(QStringLiteral("Writing data... "), false);
        SetStatus(QStringLiteral("Запись файла"));
        // Written whole or not at all: a later open reuses this copy untested.
        WriteFileReplacing(target, bytes.sliced(static_cast<qsizetype>(movie.offset), static_cast<qsizetype>(movie.length)), kSource);
        app::Log(QStringLiteral("Ok"));
        SetStatus(QStringLiteral("Готово"));
        return target;
    } catch (const app::AppError& e) {
        return fail(e.description());
    } catch (const std::bad_alloc&) {
        // A projector too large to hold in memory.
        return fail(QStringLiteral("Out of memory"));
    }
}

} // namespace media

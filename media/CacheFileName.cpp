#include "media/CacheFileName.h"

namespace media {

// FIXME: a flattened name longer than 255 bytes (a movie in a deeply nested
// folder) cannot be created on Linux, so its cache files fail with an I/O
// error. Shortening it would break the browser's rule that a thumbnail name is
// the folder's prefix followed by the file name.
QString CacheFileName(const QString& path, const QString& extension)
{
    QString name = path;
    name.replace(QStringLiteral(":\\"), QStringLiteral("@"));
    name.replace(QStringLiteral("\\\\"), QStringLiteral("#"));
    name.replace(QStringLiteral("//"), QStringLiteral("#"));
    name.replace(QLatin1Char('\\'), QLatin1Char('#'));
    name.replace(QLatin1Char('/'), QLatin1Char('#'));
    return name + extension;
}

} // namespace media

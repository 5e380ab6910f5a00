#include "media/CacheFileName.h"

namespace media {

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

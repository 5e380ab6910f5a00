/*
 * Appends entries to the HTML log and builds the texts that go into it: escaped details, the
 * product and version lines and the system line. The log path comes from the folder values, so
 * setAppFolders has to run before the first entry. Failures to open or write are thrown as
 * AppError, while an unreadable system version is returned as an ordinary text.
 */
#include "app/Log.h"

#include "app/AppError.h"
#include "app/Paths.h"

#include <QFile>

#include <cstdio>
#include <cstring>

#include <sys/utsname.h>

namespace app {

void Log(const QString& text, bool lineBreak)
{
    // Open, append, close: the file is complete up to the last entry even when
    // the program dies right after it.
    QFile file(LogFile());
    // The path is empty until the folders are set, and that case fails like an unopenable file.
    // Append mode creates a missing file, which is how the first entry after a removal starts a
    // new log.
    if (LogFile().isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AppError(kErrPathFileAccess, QStringLiteral("Log"),
                       QStringLiteral("Path/File access error: cannot open the log file %1").arg(LogFile()));
    QByteArray line = text.toUtf8();
    if (lineBreak)
        line += "<br>";
    line += "\r\n";
    // The flush hands the buffered bytes to the system here, so a full disk raises an error
    // instead of passing unnoticed when the file closes.
    if (file.write(line) != line.size() || !file.flush())
        throw AppError(kErrDeviceIo, QStringLiteral("Log"),
                       QStringLiteral("Device I/O error: cannot write the log file %1").arg(LogFile()));
}

// No replacement contains a character replaced later, so nothing is escaped twice. Text that
// already holds "&lt;" passes unchanged and is displayed as "<".
QString HtmlEscape(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return s;
}

QString ProductName()
{
    return QStringLiteral("Vellumo");
}

QString AppVersionText()
{
    return QStringLiteral("%1 %2.%3.%4").arg(ProductName()).arg(VELLUMO_VERSION_MAJOR).arg(VELLUMO_VERSION_MINOR).arg(VELLUMO_VERSION_PATCH);
}

QString AppTitle()
{
    return QStringLiteral("%1 %2.%3").arg(ProductName()).arg(VELLUMO_VERSION_MAJOR).arg(VELLUMO_VERSION_MINOR);
}

QString FormatSystemVersion(const char* release, const char* version)
{
    // release "6.1.0-18-amd64" gives "6.1"; version "#1 SMP PREEMPT_DYNAMIC ..."
    // gives the kernel's build number 1.
    if (!release || !version)
        return QStringLiteral("Linux version is n/a");
    unsigned major = 0, minor = 0;
    // Both numbers are required: a release of "6" converts only one and gives the n/a line.
    if (std::sscanf(release, "%u.%u", &major, &minor) != 2)
        return QStringLiteral("Linux version is n/a");
    unsigned long build = 0;
    const char* hash = std::strchr(version, '#');
    // Reading starts behind the '#' and stops at the first non-digit, so "#45~22" gives 45.
    if (!hash || std::sscanf(hash + 1, "%lu", &build) != 1)
        return QStringLiteral("Linux version is n/a");
    return QStringLiteral("Linux %1.%2 Build #%3").arg(major).arg(minor).arg(build);
}

QString GetSystemVersion()
{
    struct utsname u {};
    if (uname(&u) != 0)
        return QStringLiteral("Linux version is n/a");
    return FormatSystemVersion(u.release, u.version);
}

} // namespace app

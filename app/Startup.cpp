/*
 * Runs the start-up sequence: sets the folders, replaces the previous log, writes the environment
 * into the new one and calls the main window's loader. RunStartup wraps each step on its own, so
 * an AppError is reported and the next step still runs. InitApp comes first because the later
 * entries need the log path and folder texts it sets.
 */
#include "app/Startup.h"

#include "app/AppError.h"
#include "app/ErrorReport.h"
#include "app/Log.h"
#include "app/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace app {

void InitApp(const QString& appFolder)
{
    setAppFolders(appFolder);

    // A previous log is looked for whatever its attributes; a read-only file in
    // a writable folder can still be removed, one in a read-only folder cannot.
    QFileInfo old(LogFile());
    // exists() follows a link and reports a dangling one as missing; isSymLink() catches it, so
    // the link is removed instead of being written through.
    if (old.exists() || old.isSymLink()) {
        QFile::setPermissions(LogFile(), QFile::permissions(LogFile()) | QFileDevice::WriteOwner);
        if (!QFile::remove(LogFile()))
            throw AppError(kErrPathFileAccess, QStringLiteral("InitApp"),
                           QStringLiteral("Path/File access error: cannot delete the previous log %1").arg(LogFile()));
    }

    const QString product = ProductName();
    // The header entries pass false, so no "<br>" lands between the head tags. The html, body and
    // font tags stay open because later entries are appended behind them.
    Log(QStringLiteral("<html>"), false);
    Log(QStringLiteral("<head>"), false);
    Log(QStringLiteral("<title>") + product + QStringLiteral("</title>"), false);
    Log(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html\">"), false);
    Log(QStringLiteral("</head>"), false);
    Log(QStringLiteral("<body bgcolor=#4974BA text=#FFFFFF link=#EEEEFF vlink=#EEEEFF alink=#EEEEFF>"), false);
    Log(QStringLiteral("<font face=\"Tahoma, Verdana, Arial\" size=\"2\">"), false);

    Log(QStringLiteral("<b>") + product + QStringLiteral("</b>"), true);
    Log(QString(), true);
    Log(AppVersionText(), true);
    Log(GetSystemVersion(), true);
    Log(QString(), true);
}

namespace {
// Only AppError is caught; another exception type leaves RunStartup and skips the remaining steps.
// When InitApp throws, the folder values are already set, so the following entries still have a
// path.
template <typename Step>
void startupStep(Step&& step)
{
    try {
        step();
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("Запуск"));
    }
}
} // namespace

void RunStartup(const QString& appFolder, const QString& argument, const MainWindowLoader& loadMainWindow)
{
    // 3. Folders and a new log.
    startupStep([&] { InitApp(appFolder); });
    // 4. - 8. The environment.
    startupStep([] { Log(QStringLiteral(" :: Start Up"), true); });
    startupStep([] { Log(QStringLiteral("Initializing Visual Styles"), true); });
    startupStep([] { Log(QStringLiteral("Application Path: ") + AppPath(), true); });
    startupStep([] { Log(QStringLiteral("Cache Path: ") + CachePath(), true); });
    startupStep([&] { Log(QStringLiteral("Argument: ") + argument, true); });
    // 9. The main window takes over.
    startupStep([&] { loadMainWindow(argument); });
}

// Arguments "a b" and "c" give "a b c": a blank inside an argument can no longer be told from a
// separator. With no arguments the result is empty.
QString CommandLineTail(int argc, char** argv)
{
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

} // namespace app

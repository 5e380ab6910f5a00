/*
 * Keeps one process-wide set of folder texts, built by joining fixed names onto the given folder
 * and handed out read-only.
 */
#include "app/Paths.h"

namespace app {

namespace {
AppFolders& folders()
{
    static AppFolders f;
    return f;
}
} // namespace

const AppFolders& Folders()
{
    return folders();
}

void setAppFolders(const QString& appFolder)
{
    // Nothing adds a separator: "/opt/v" without its final slash would give "/opt/vcache/".
    AppFolders& f = folders();
    f.AppPath = appFolder;
    f.GadgetsPath = appFolder + QStringLiteral("media/gadgets/");
    f.CachePath = appFolder + QStringLiteral("cache/");
    f.SkinsPath = appFolder + QStringLiteral("media/skins/");
    f.LogFile = appFolder + QStringLiteral("App.Log.html");
}

} // namespace app

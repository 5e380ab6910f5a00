#pragma once
// The application folders. Set once by InitApp during start-up and never changed
// afterwards; every folder value ends with "/".

#include <QString>

namespace app {

struct AppFolders {
    QString AppPath;     // the executable's folder
    QString CachePath;   // AppPath + "cache/": header copies, backups, extracted movies, thumbnails
    QString GadgetsPath; // AppPath + "media/gadgets/": the program's own movies
    QString SkinsPath;   // AppPath + "media/skins/"
    QString LogFile;     // AppPath + "App.Log.html"
};

// The process-wide folder values (empty until InitApp or setAppFolders ran).
const AppFolders& Folders();

// Sets the five values from appFolder (which ends with "/"), in the designed
// order: AppPath, GadgetsPath, CachePath, SkinsPath, LogFile. Tests call it to
// point the program at a scratch folder.
void setAppFolders(const QString& appFolder);

// Shorthands for the values above.
inline const QString& AppPath() { return Folders().AppPath; }
inline const QString& CachePath() { return Folders().CachePath; }
inline const QString& GadgetsPath() { return Folders().GadgetsPath; }
inline const QString& SkinsPath() { return Folders().SkinsPath; }
inline const QString& LogFile() { return Folders().LogFile; }

} // namespace app

#pragma once
// SaveMediaAs: writes the current movie to a file the user chooses, always as
// an uncompressed movie. What is written depends on the kind of movie, and
// the save dialog says so in its one file-type entry:
//   extracted from a projector  "Сохранение медиа из проектора|*.swf"  a copy of the extracted movie
//   compressed                  "Сохранение со снятием сжатия|*.swf"   the movie is decompressed in place, then copied
//   otherwise                   "Сохранение без изменений|*.swf"       a copy of the movie file
// The window is reached through SaveAsHost, so this file knows no widgets.
// User-interface thread only.

#include "media/MediaRecord.h"

#include <QString>

namespace media {

class SaveAsHost {
public:
    virtual ~SaveAsHost() = default;
    // tmrUpdate's enabled flag.
    virtual void setStatusTimerEnabled(bool on) = 0;
    // The save dialog: title "Сохранить как...", the one file-type entry in
    // filter, the most recent file's folder, overwrite prompt. Returns true
    // when a file was chosen; then fileName is its full path and filter the
    // pattern in force.
    virtual bool chooseSaveFile(QString& filter, QString& fileName) = 0;
    // A plain message box.
    virtual void message(const QString& text) = 0;
};

// The dialog's file-type entry for a movie.
QString SaveAsFilter(const MediaRecord& record);

// The command: the dialog, the conversion and the copy, with the status timer
// off meanwhile. A run-time error is reported with "Сохранение медиа" and the
// four detail lines (filter, file, compression, projector).
void SaveMediaAs(SaveAsHost& host, MediaRecord& record);

} // namespace media

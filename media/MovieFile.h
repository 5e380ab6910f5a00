#pragma once
// File steps shared by the media operations. Each failure is a run-time error
// (AppError with the number and description the operation reports), so the
// operations can keep the designed steps in sequence and turn any error into
// their empty result in one place.

#include <QByteArray>
#include <QString>

class QFile;

namespace media {

// True when a file (hidden ones included) or a folder exists at path.
bool FileExists(const QString& path);

// Opens file for reading; "File not found" (53) or "Path/File access error" (75).
void OpenForReading(QFile& file, const QString& source);

// Reads everything that is left in an open file; "Device I/O error" (57) when
// the read comes up short.
QByteArray ReadRest(QFile& file, const QString& source);

// Fails with "Path/File access error" (75) when the file may not be changed:
// no owner write permission, or not writable by this process. The permission
// bit is checked on its own because a read-only file in a writable folder can
// still be renamed over on Linux, and every check passes for root.
void RequireWritable(const QString& path, const QString& source);

// Writes data as the whole new content of path. The bytes go to a temporary
// file beside it that is renamed over path once complete, so a failure or a
// crash midway leaves the old file (or none) and never a half-written one. An
// existing file keeps its permissions. "Path not found" (76) when the folder
// is missing, "Path/File access error" (75) or "Device I/O error" (57) otherwise.
void WriteFileReplacing(const QString& path, const QByteArray& data, const QString& source);

// Writes data as the whole content of path directly (created when missing,
// truncated otherwise): for files that are rebuilt at every use, where a torn
// write costs nothing and the flush to disk of WriteFileReplacing would.
void WriteWholeFile(const QString& path, const QByteArray& data, const QString& source);

} // namespace media

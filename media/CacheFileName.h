#pragma once
// Names of the files a movie leaves in the cache folder: header copies (".tmp"),
// backups and extracted movies (".swf"), thumbnails (".jpg").

#include <QString>

namespace media {

// Flattens a full path into one file name of the cache folder and appends
// extension. Plain replacements of every occurrence, in this order: ":\" -> "@",
// "\\" -> "#", "//" -> "#", "\" -> "#", "/" -> "#". No separator survives, so
// the name never leaves the cache folder, and since the whole path is encoded,
// same-named movies of different folders never share a cache file:
// "/home/a/x.swf" gives "#home#a#x.swf" + extension.
QString CacheFileName(const QString& path, const QString& extension);

} // namespace media

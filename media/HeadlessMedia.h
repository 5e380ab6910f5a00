#pragma once
// The media operations as the command-line tools use them: without a main
// window, on files named by the user, with or without an output file.

#include <QString>

namespace media {

// Points the application folders (log, cache) somewhere writable without the
// GUI: the executable's own folder when it holds a writable "cache/" folder
// (the staged application folder), else "vellumo-cli/" under the user's cache
// folder. Returns the folder chosen, or an empty text when none can be made.
QString UseHeadlessFolders();

enum class Conversion { Compress, Decompress };

struct ConversionResult {
    bool ok = false;
    QString output;  // the file written
    QString backup;  // the backup of an in-place conversion; empty otherwise
    QString failure; // what went wrong, in English
};

// Converts the movie at input. With output empty (or naming input itself) the
// movie is converted in place, exactly as the compression command does it
// (backup in the cache folder first); otherwise input stays as it is and the
// converted movie is written to output. Compression wants an "FWS" movie,
// decompression a "CWS" one.
ConversionResult ConvertMovieFile(const QString& input, const QString& output, Conversion direction);

} // namespace media

#pragma once
// CompressFlash and the compression toggle (the mnuCompress command).
//
// CompressFlash replaces a plain movie ("FWS") in place by its zlib form
// ("CWS": same version byte and length field, then the compress2 stream of
// every byte from offset 8 on), after a byte-for-byte backup has been written
// to the cache folder. Like a full decompression it writes the new form beside
// the movie and renames it over it, and it leaves a read-only movie alone. It
// writes no log entries; progress goes through SetStatus.
//
// The toggle picks the direction from record.Compressed and hands back what the
// main window has to show; the main window owns the message box.

#include "media/MediaRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace media {

// Converts record.Path at zlib level (the command uses 9). Returns the path of
// the converted movie or an empty text on failure (then *failure, when given,
// receives a description in English). A movie whose file already carries
// "CWS" is refused: compressing its body again would make it unplayable, and
// the toggle does exactly that when repeated before the movie is reopened.
QString CompressFlash(MediaRecord& record, int level, QString* failure = nullptr);

// The compressed movie for the bytes of a plain movie file: the header with
// signature "CWS", then the zlib stream of the bytes from offset 8 on.
std::optional<QByteArray> CompressedMovie(const QByteArray& file, int level);

// What the compression command did.
struct CompressCommandResult {
    QString path;    // the converted movie; empty on failure
    QString message; // on failure the text of an OK-only message box; empty on success
};

// The mnuCompress command: a full DecompressFlash when record.Compressed, else
// CompressFlash at level 9. Neither record.Compressed nor the menu caption
// changes: both follow the file again when it is next opened.
CompressCommandResult RunCompressCommand(MediaRecord& record);

// The caption of mnuCompress for a recognised movie: "Снять сжатие" or "Сжать...".
QString CompressMenuCaption(const MediaRecord& record);

} // namespace media

#pragma once
// DecompressFlash: turns a compressed movie ("CWS") into its plain form ("FWS").
//
// Header only (recognition, for every compressed movie opened): a 26-byte plain
// copy of the movie's start goes to the cache folder, so that the stage facts
// can be read from it; the movie is untouched. Only the first 18 body bytes are
// inflated, so a movie of any size opens at once.
//
// Full (the compression toggle, Save As): the movie is replaced in place by its
// plain form after a byte-for-byte backup has been written to the cache folder.
// The new form is written beside the movie and renamed over it, so the movie is
// either the old one or the complete new one. A read-only movie is not touched.
//
// Runs on the user-interface thread, reporting through Log and SetStatus.

#include "media/MediaRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace media {

// Header-copy layout: the movie's header (signature "FWS") and the first 18
// bytes of the decompressed body, zeros where the body is shorter.
inline constexpr int kHeaderCopyBodyBytes = 18;
inline constexpr int kHeaderCopySize = 8 + kHeaderCopyBodyBytes;

// Converts record.Path (the length bound is record.FileLength). Returns the
// path of the header copy or of the converted movie, or an empty text on
// failure; then *failure, when given, receives a description in English.
// A full conversion sets record.OpenedPath to record.Path and keeps Path.
QString DecompressFlash(MediaRecord& record, bool headerOnly, QString* failure = nullptr);

// The plain movie for the bytes of a compressed movie file: the header with
// signature "FWS" and exactly the bytes its body inflates to, within
// expectedSize bytes. Empty when the stream does not inflate.
std::optional<QByteArray> DecompressedMovie(const QByteArray& file, int64_t expectedSize);

} // namespace media

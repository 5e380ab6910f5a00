#pragma once
// Module Compress: zlib for movie bodies. compress2 makes the "CWS" body;
// uncompress, into a buffer bounded by the header's length field, restores it.
// A header-only read inflates just the first bytes of the body, streaming from
// the file, so its cost does not grow with the movie.

#include <QByteArray>

#include <cstdint>

class QIODevice;

namespace media {

// Inflates the zlib stream source into destination, whose size is bounded by
// expectedSize bytes (the header's length field; the movie is expected to fit).
// zlibResult receives zlib's return code; true exactly when it is Z_OK, and
// then destination holds the bytes produced. A negative or oversized bound
// fails with Z_BUF_ERROR.
//
// The buffer is as large as uncompress could ever fill from this input (a
// deflate stream expands at most 1032 times), not the length field itself: a
// forged header claiming 2 GB costs no more memory than the stream can fill,
// and the result is the same as uncompress into expectedSize bytes.
bool DecompressBytes(const QByteArray& source, QByteArray& destination, int& zlibResult, int64_t expectedSize);

// Deflates source at level (0 to 9, -1 for zlib's default) into destination,
// sized first for round(n * 0.001 + 15 + n) bytes (n = source size) and then
// trimmed to what compress2 reports. zlibResult receives zlib's return code;
// true exactly when it is Z_OK.
bool CompressBytes(const QByteArray& source, QByteArray& destination, int level, int& zlibResult);

// Reads a zlib stream from input and inflates no more than wanted bytes into
// destination (shorter when the stream ends first). Reads only as much of
// input as that takes. zlibResult receives the last zlib code; true when
// wanted bytes were produced or the stream ended cleanly before that.
bool InflatePrefix(QIODevice& input, int wanted, QByteArray& destination, int& zlibResult);

} // namespace media

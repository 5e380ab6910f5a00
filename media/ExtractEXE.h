#pragma once
// ExtractEXE: takes the plain movie out of a projector (a Windows executable
// with a movie appended) and writes it, unchanged, into the cache folder. The
// player then plays the copy; the projector is never modified. A copy made
// earlier for the same projector path is reused without reading the projector.
//
// The search reads the projector whole and walks the "FWS" occurrences from
// the end backwards (the movie appended last wins); a candidate is accepted
// when its movie fits in the file (a trailer after it is fine), ends in two
// zero bytes (its End tag) and has a version of 7 or less. Stray "FWS" bytes
// in the player code fail those tests and are passed over. A compressed
// ("CWS") movie is not looked for.
//
// Runs on the user-interface thread, reporting through Log and SetStatus.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace media {

// A projector shorter than this holds no movie.
inline constexpr int64_t kSmallestProjector = 1024;

// Where the accepted movie lies in a projector's bytes.
struct ProjectorMovie {
    int64_t offset = -1; // bytes from the start of the file; -1 when no candidate was accepted
    int64_t length = 0;  // bytes, the movie's header included
};

// The search alone, on the bytes of a whole projector file.
ProjectorMovie FindProjectorMovie(QByteArrayView file);

// Extracts the movie of the projector at path. Returns the path of the copy
// (CachePath + CacheFileName(path, ".swf")), or an empty text on failure;
// then *failure, when given, receives the description: "Файл не содержит
// медиа" when there is no acceptable movie, the run-time error's description
// for input/output errors.
QString ExtractEXE(const QString& path, QString* failure = nullptr);

} // namespace media

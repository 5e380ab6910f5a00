#pragma once
// The facts the program keeps about the movie that is loaded.
//
// MediaRecord is filled by recognition (LoadFlash/ReadMediaInfo) from the
// movie's header bytes and replaced as a whole at the end of each successful
// recognition; a failed one leaves it alone. The conversions (DecompressFlash,
// CompressFlash) update Path and OpenedPath after converting a file in place.
// Everything runs on the user-interface thread; the record has no lock.

#include <QString>

#include <cstdint>

namespace media {

struct MediaRecord {
    uint8_t Version = 0;       // header version byte of the loaded movie
    bool Compressed = false;   // signature "CWS" and version 6 or more
    uint32_t FileLength = 0;   // bytes: the header's length field (whole uncompressed movie, header included)
    int64_t DiskLength = 0;    // bytes: size of the file that was opened (the projector for an extracted movie)
    int32_t FrameWidth = 0;    // pixels: stage width
    int32_t FrameHeight = 0;   // pixels: stage height
    float FrameRate = 0;       // whole frames per second (the fraction byte is ignored)
    int32_t FrameCount = 0;    // 0 to 65535
    QString Path;              // the SWF file the player loads: the extracted copy for a projector
    QString OpenedPath;        // the file that was opened
    bool FromProjector = false; // the movie was extracted from a projector
    QString BackgroundColor;   // six upper-case hexadecimal digits, red first ("0033CC")
    // The first tag is SetBackgroundColor, so BackgroundColor is the movie's
    // colour. Movies that start with another tag (FileAttributes, in every
    // SWF 8 movie) give three bytes of that tag instead: the player then keeps
    // the movie's own colour rather than painting the stage with them.
    bool BackgroundFromHeader = false;
};

// The record of the current movie; the program has exactly one.
extern MediaRecord CurrentMedia;

} // namespace media

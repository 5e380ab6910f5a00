#pragma once
// The eight bytes at the start of every movie file, and the few stage facts the
// program reads from the uncompressed bytes right after them.
//
//   offset 0, 3 bytes  signature: "FWS" plain body, "CWS" zlib-compressed body
//   offset 3, 1 byte   version
//   offset 4, 4 bytes  length, little-endian: the whole movie uncompressed, these 8 bytes included
//   offset 8           body (for "CWS" one zlib stream inflating to the bytes from offset 8 on)
//
// After the header: the frame rectangle (5-bit Nbits, then four Nbits-bit
// fields in twips, most significant bit first), the frame rate in 8.8 fixed
// point, the frame count (u16), the first tag's two header bytes, and the
// background colour (red, green, blue) of the usual SetBackgroundColor tag.

#include "media/MediaRecord.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace media {

struct SwfHeader {
    static constexpr int kSize = 8;

    char Signature[3] = {0, 0, 0};
    uint8_t Version = 0;
    uint32_t Length = 0; // bytes, header included

    // Reads the header from the first bytes of a file; bytes beyond the end of
    // the data read as 0.
    static SwfHeader fromBytes(QByteArrayView bytes);

    // The eight bytes as they are stored.
    QByteArray toBytes() const;

    // The same header with another signature ("FWS" or "CWS").
    SwfHeader withSignature(const char (&signature)[4]) const;

    bool hasSignature(const char (&signature)[4]) const;
    bool isPlain() const { return hasSignature("FWS"); }
    bool isCompressed() const { return hasSignature("CWS"); }
    bool isExecutable() const { return Signature[0] == 'M' && Signature[1] == 'Z'; }
    // The three signature characters as text, for log entries.
    QString signatureText() const;
};

// The bytes ReadHeaderFields needs from the start of an uncompressed movie at
// most: 8 header bytes, a rectangle of up to 17 bytes (Nbits 31), rate, count,
// tag header and colour.
inline constexpr int kHeaderFieldsSpan = 8 + 17 + 2 + 2 + 2 + 3;

// Parses the frame rectangle from the 9 bytes at offset 8 (bytes: those 9, a
// shorter view reads as padded with zeros), stores FrameWidth and FrameHeight
// (pixels: x maximum / 20 and y maximum / 20, halves to the even neighbour) in
// record and returns Nbits. Only 72 bits are examined: a field reaching past
// them is formed from the bits up to the 72nd, one starting after them is 0,
// so the size is right for Nbits up to 16.
int ReadFrameRect(QByteArrayView bytes, MediaRecord& record);

// Reads the stage size, frame rate, frame count and background colour from the
// first bytes of an uncompressed movie (or of a header copy) into record.
// Bytes beyond the end of fileStart read as 0.
void ReadHeaderFields(QByteArrayView fileStart, MediaRecord& record);

} // namespace media

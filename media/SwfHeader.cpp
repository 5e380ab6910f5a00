#include "media/SwfHeader.h"

#include <cmath>
#include <cstring>

namespace media {

namespace {

uint8_t byteAt(QByteArrayView bytes, qsizetype offset)
{
    return offset >= 0 && offset < bytes.size() ? static_cast<uint8_t>(bytes[offset]) : 0;
}

// Whole pixels from twips, halves to the even neighbour.
int32_t twipsToPixels(uint32_t twips)
{
    return static_cast<int32_t>(std::nearbyint(twips / 20.0));
}

} // namespace

SwfHeader SwfHeader::fromBytes(QByteArrayView bytes)
{
    SwfHeader h;
    for (int i = 0; i < 3; ++i)
        h.Signature[i] = static_cast<char>(byteAt(bytes, i));
    h.Version = byteAt(bytes, 3);
    h.Length = uint32_t(byteAt(bytes, 4)) | uint32_t(byteAt(bytes, 5)) << 8 | uint32_t(byteAt(bytes, 6)) << 16
        | uint32_t(byteAt(bytes, 7)) << 24;
    return h;
}

QByteArray SwfHeader::toBytes() const
{
    QByteArray b(kSize, '\0');
    std::memcpy(b.data(), Signature, 3);
    b[3] = static_cast<char>(Version);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<char>((Length >> (8 * i)) & 0xFF);
    return b;
}

SwfHeader SwfHeader::withSignature(const char (&signature)[4]) const
{
    SwfHeader h = *this;
    std::memcpy(h.Signature, signature, 3);
    return h;
}

bool SwfHeader::hasSignature(const char (&signature)[4]) const
{
    return std::memcmp(Signature, signature, 3) == 0;
}

QString SwfHeader::signatureText() const
{
    return QString::fromLatin1(Signature, 3);
}

int ReadFrameRect(QByteArrayView bytes, MediaRecord& record)
{
    constexpr int kExaminedBits = 72;
    int bit = 0;
    // Reads up to width bits, stopping at the 72nd: the missing low bits are
    // simply not there, they do not count as zeros.
    auto take = [&](int width) {
        uint32_t value = 0;
        for (int i = 0; i < width && bit < kExaminedBits; ++i, ++bit) {
            const int b = (byteAt(bytes, bit / 8) >> (7 - bit % 8)) & 1;
            value = value << 1 | uint32_t(b);
        }
        return value;
    };
    const int nbits = static_cast<int>(take(5));
    take(nbits); // x minimum: not used
    const uint32_t xMax = take(nbits);
    take(nbits); // y minimum: not used
    const uint32_t yMax = take(nbits);
    record.FrameWidth = twipsToPixels(xMax);
    record.FrameHeight = twipsToPixels(yMax);
    return nbits;
}

void ReadHeaderFields(QByteArrayView fileStart, MediaRecord& record)
{
    const int nbits = ReadFrameRect(fileStart.size() > 8 ? fileStart.sliced(8) : QByteArrayView(), record);
    // The rectangle takes 5 + 4 * Nbits bits, rounded up to whole bytes.
    const qsizetype rate = 8 + (5 + 4 * nbits + 7) / 8;
    // 8.8 fixed point: the second byte holds the whole frames per second.
    record.FrameRate = byteAt(fileStart, rate + 1);
    record.FrameCount = byteAt(fileStart, rate + 2) | byteAt(fileStart, rate + 3) << 8;
    // Two bytes of the first tag's header are skipped, then red, green, blue.
    // The tag code (the upper ten bits of those two bytes) says whether they
    // really are a SetBackgroundColor's.
    const int tagCode = (byteAt(fileStart, rate + 4) | byteAt(fileStart, rate + 5) << 8) >> 6;
    record.BackgroundFromHeader = tagCode == 9;
    const qsizetype colour = rate + 6;
    record.BackgroundColor = QStringLiteral("%1%2%3")
                                 .arg(byteAt(fileStart, colour), 2, 16, QLatin1Char('0'))
                                 .arg(byteAt(fileStart, colour + 1), 2, 16, QLatin1Char('0'))
                                 .arg(byteAt(fileStart, colour + 2), 2, 16, QLatin1Char('0'))
                                 .toUpper();
}

} // namespace media

#pragma once
// Small movies built byte by byte for the loading and saving tests: a plain
// movie with a stage, rate, frame count and background, its compressed form
// and a projector that carries it.

#include "media/CompressFlash.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace player_test {

// A plain ("FWS") movie: RECT of the stage in twips, rate, count, a
// SetBackgroundColor tag, a ShowFrame per frame and the End tag.
inline QByteArray PlainMovie(int width, int height, int rate, int frames, uint32_t rgb, int version = 8)
{
    // The rectangle: Nbits, then xmin, xmax, ymin, ymax, most significant bit first.
    const int nbits = 16;
    const int64_t fields[4] = {0, int64_t(width) * 20, 0, int64_t(height) * 20};
    QByteArray rect;
    uint64_t acc = 0;
    int bits = 0;
    auto put = [&](uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++bits == 8) {
                rect.append(char(acc));
                acc = 0;
                bits = 0;
            }
        }
    };
    put(nbits, 5);
    for (int64_t f : fields)
        put(uint64_t(f), nbits);
    if (bits)
        put(0, 8 - bits);

    QByteArray body = rect;
    body.append(char(0));          // rate fraction
    body.append(char(rate));       // whole frames per second
    body.append(char(frames & 0xFF));
    body.append(char(frames >> 8));
    // SetBackgroundColor (9), length 3: code << 6 | length.
    const uint16_t bg = (9 << 6) | 3;
    body.append(char(bg & 0xFF));
    body.append(char(bg >> 8));
    body.append(char((rgb >> 16) & 0xFF));
    body.append(char((rgb >> 8) & 0xFF));
    body.append(char(rgb & 0xFF));
    // A ShowFrame (1) for every frame, then End (0).
    const uint16_t show = 1 << 6;
    for (int i = 0; i < std::max(frames, 1); ++i) {
        body.append(char(show & 0xFF));
        body.append(char(show >> 8));
    }
    body.append(char(0));
    body.append(char(0));

    QByteArray movie("FWS");
    movie.append(char(version));
    const uint32_t length = uint32_t(8 + body.size());
    for (int i = 0; i < 4; ++i)
        movie.append(char((length >> (8 * i)) & 0xFF));
    return movie + body;
}

// A one-frame movie whose frame script sends fscommand(command, args): a
// DoAction tag with ActionGetURL("FSCommand:" + command, args).
inline QByteArray FsCommandMovie(const QByteArray& command, const QByteArray& args, int version = 6)
{
    QByteArray action;
    const QByteArray url = "FSCommand:" + command;
    const int length = int(url.size() + 1 + args.size() + 1);
    action.append(char(0x83));
    action.append(char(length & 0xFF));
    action.append(char(length >> 8));
    action.append(url).append('\0').append(args).append('\0');
    action.append('\0'); // ActionEnd
    QByteArray movie = PlainMovie(20, 20, 12, 1, 0xFFFFFF, version);
    // DoAction (12) with a long header, placed before the frame's ShowFrame.
    QByteArray tag;
    const uint16_t head = (12 << 6) | 0x3F;
    tag.append(char(head & 0xFF)).append(char(head >> 8));
    const uint32_t n = uint32_t(action.size());
    for (int i = 0; i < 4; ++i)
        tag.append(char((n >> (8 * i)) & 0xFF));
    tag += action;
    movie.insert(movie.size() - 4, tag); // before ShowFrame and End
    const uint32_t total = uint32_t(movie.size());
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = char((total >> (8 * i)) & 0xFF);
    return movie;
}

inline QByteArray CompressedMovie(const QByteArray& plain)
{
    return *media::CompressedMovie(plain, 9);
}

// A projector: "MZ", filler up to 2 KB, the movie, then a short trailer.
inline QByteArray Projector(const QByteArray& movie)
{
    QByteArray exe("MZ");
    exe.append(2048 - exe.size(), '\x90');
    return exe + movie + QByteArray("TRAILER");
}

inline QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace player_test

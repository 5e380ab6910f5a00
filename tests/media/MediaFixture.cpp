/*
 * Builds small movies byte by byte and gives the media tests a scratch folder to work in. A
 * rectangle from frameRect goes into movieBody, the body into plainMovie, and the finished movie
 * may pass through compressedMovie. Compression and inflation call zlib directly, so expected data
 * does not depend on the program's own code. The fixture sets the application folders before
 * anything asks for a path, and its status sink must be removed before the fixture object goes
 * away.
 */
#include "MediaFixture.h"

#include "app/Paths.h"
#include "media/Status.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace mediatest {

QByteArray frameRect(int nbits, uint32_t xMin, uint32_t xMax, uint32_t yMin, uint32_t yMax)
{
    std::vector<int> bits;
    // Writes the low width bits, highest first; higher bits of a value that is too large are
    // dropped.
    auto put = [&](uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bits.push_back(int(value >> i) & 1);
    };
    put(uint32_t(nbits), 5);
    for (uint32_t v : {xMin, xMax, yMin, yMax})
        put(v, nbits);
    // Round up to whole bytes: 15-bit fields give 5 + 60 = 65 bits, so 9 bytes, the unused bits
    // staying 0.
    QByteArray out((int(bits.size()) + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[int(i / 8)] = char(uint8_t(out[int(i / 8)]) | (0x80 >> (i % 8)));
    return out;
}

QByteArray movieBody(const QByteArray& rect, uint8_t rateFraction, uint8_t rateWhole, uint16_t frames,
                     uint8_t r, uint8_t g, uint8_t b, int padding)
{
    QByteArray body = rect;
    body += char(rateFraction);
    body += char(rateWhole);
    body += char(frames & 0xFF);
    body += char(frames >> 8);
    // SetBackgroundColor: code 9, length 3.
    const uint16_t tag = (9 << 6) | 3;
    body += char(tag & 0xFF);
    body += char(tag >> 8);
    body += char(r);
    body += char(g);
    body += char(b);
    // Padding lies between the colour tag and ShowFrame. It is raw filler, not a tag.
    for (int i = 0; i < padding; ++i)
        body += char((i * 7 + i / 13) & 0x7F);
    // The explicit sizes matter: without them the array would end at the first zero byte.
    body += QByteArray("\x40\x00", 2); // ShowFrame
    body += QByteArray("\x00\x00", 2); // End
    return body;
}

QByteArray sampleBody(int padding)
{
    return movieBody(frameRect(15, 0, 16000, 0, 12000), 0x80, 0x0C, 3, 0x00, 0x33, 0xCC, padding);
}

QByteArray plainMovie(const QByteArray& body, uint8_t version, const char* signature, int64_t length)
{
    // An explicit length lets a test state one that does not match the body.
    const uint32_t len = length < 0 ? uint32_t(8 + body.size()) : uint32_t(length);
    QByteArray m(signature, 3);
    m += char(version);
    for (int i = 0; i < 4; ++i)
        m += char((len >> (8 * i)) & 0xFF);
    return m + body;
}

QByteArray compressedMovie(const QByteArray& plain)
{
    const QByteArray body = plain.mid(8);
    // compressBound gives the worst case; compress2 then puts the real size into the same
    // variable, which the truncation uses.
    uLongf size = compressBound(uLong(body.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.constData()), uLong(body.size()), 9);
    out.truncate(int(size));
    QByteArray m = plain.left(8);
    m.replace(0, 3, "CWS");
    return m + out;
}

QByteArray inflateAll(const QByteArray& stream)
{
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    QByteArray out;
    char chunk[4096];
    int rc = Z_OK;
    // Each round adds up to 4096 bytes. A cut stream ends the loop with Z_BUF_ERROR and so yields
    // nothing, as does a valid stream of an empty body.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, int(sizeof chunk - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    // ASSERT_TRUE leaves just this function, so the calling test runs on after a failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

void MediaFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_app = m_dir.path() + QLatin1Char('/');
    app::setAppFolders(m_app);
    ASSERT_TRUE(QDir().mkpath(app::CachePath()));
    // The sink holds a pointer to this fixture, which is why TearDown has to uninstall it.
    media::setStatusSink([this](const QString& text) { m_status << text; });
}

void MediaFixture::TearDown()
{
    media::setStatusSink(nullptr);
}

QByteArray MediaFixture::log() const
{
    return readFile(app::LogFile());
}

QString MediaFixture::cachePath(const QString& name) const
{
    return app::CachePath() + name;
}

QString MediaFixture::moviePath(const QString& name, const QString& folder) const
{
    QDir().mkpath(m_app + folder);
    return m_app + folder + QLatin1Char('/') + name;
}

} // namespace mediatest

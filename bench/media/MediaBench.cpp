// Costs of the media operations, each next to the plain work it cannot beat:
//  - header-only recognition of a compressed movie of 1 KB and of 200 MB (the
//    large one must not cost twice the small one: only the first bytes inflate);
//  - DecompressBytes / CompressBytes next to uncompress / compress2 on the same buffer;
//  - the projector search (ExtractEXE) on a 100 MB file next to a plain read of it.
// Movies are generated in a scratch folder at the first use.

#include "app/Paths.h"
#include "media/CacheFileName.h"
#include "media/Compress.h"
#include "media/DecompressFlash.h"
#include "media/ExtractEXE.h"
#include "media/MediaRecord.h"
#include "media/SwfHeader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        app::setAppFolders(dir.path() + QLatin1Char('/'));
        return QDir().mkpath(app::CachePath());
    }();
    (void)ready;
    return dir;
}

// A movie body: a 550 x 400 stage at 24 fps, then size bytes of content that
// compresses like real movies do (runs of shape records and incompressible
// bitmap bytes), then the End tag.
QByteArray movieBody(qsizetype size, bool incompressible)
{
    QByteArray body("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00\x00\x18\x01\x00\x43\x02\xFF\xFF\xFF", 18);
    QByteArray content(size, Qt::Uninitialized);
    std::mt19937 rng(1234);
    for (qsizetype i = 0; i < size; i += 4) {
        const uint32_t r = rng();
        const bool noise = incompressible || (i / 4096) % 3 == 0;
        for (int k = 0; k < 4 && i + k < size; ++k)
            content[i + k] = noise ? char(r >> (8 * k)) : char("shape-record-"[(i + k) % 13]);
    }
    return body + content + QByteArray("\0\0", 2);
}

QByteArray header(const char* signature, qsizetype plainSize)
{
    media::SwfHeader h;
    std::memcpy(h.Signature, signature, 3);
    h.Version = 10;
    h.Length = uint32_t(plainSize);
    return h.toBytes();
}

QByteArray deflate(const QByteArray& body, int level)
{
    uLongf size = compressBound(uLong(body.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.constData()), uLong(body.size()), level);
    out.truncate(qsizetype(size));
    return out;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(data);
}

// A compressed movie file of about fileSize bytes; returns its record.
media::MediaRecord compressedMovieFile(const QString& name, qsizetype fileSize)
{
    const QString path = scratch().path() + QLatin1Char('/') + name;
    const QByteArray body = movieBody(fileSize, true); // random: the file is as large as the body
    writeFile(path, header("CWS", 8 + body.size()) + deflate(body, 1));
    media::MediaRecord r;
    r.Path = r.OpenedPath = path;
    r.Version = 10;
    r.Compressed = true;
    r.FileLength = uint32_t(8 + body.size());
    r.DiskLength = QFileInfo(path).size();
    return r;
}

void headerOnly(benchmark::State& state, media::MediaRecord record)
{
    for (auto _ : state) {
        const QString copy = media::DecompressFlash(record, true);
        QFile f(copy);
        f.open(QIODevice::ReadOnly);
        media::ReadHeaderFields(f.read(media::kHeaderFieldsSpan), record);
        benchmark::DoNotOptimize(record.FrameWidth);
    }
    state.counters["file_bytes"] = benchmark::Counter(double(record.DiskLength), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}

void BM_HeaderOnly_1KB(benchmark::State& state)
{
    static const auto record = compressedMovieFile(QStringLiteral("small.swf"), 1024);
    headerOnly(state, record);
}
BENCHMARK(BM_HeaderOnly_1KB);

void BM_HeaderOnly_200MB(benchmark::State& state)
{
    static const auto record = compressedMovieFile(QStringLiteral("large.swf"), 200 * 1000 * 1000);
    headerOnly(state, record);
}
BENCHMARK(BM_HeaderOnly_200MB);

// 64 MB of movie body that deflates to about a third.
const QByteArray& plainBody()
{
    static const QByteArray body = movieBody(64 << 20, false);
    return body;
}
const QByteArray& packedBody()
{
    static const QByteArray packed = deflate(plainBody(), 9);
    return packed;
}

void BM_DecompressBytes(benchmark::State& state)
{
    const QByteArray& packed = packedBody();
    QByteArray out;
    int code = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(media::DecompressBytes(packed, out, code, plainBody().size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * plainBody().size());
}
BENCHMARK(BM_DecompressBytes)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    const QByteArray& packed = packedBody();
    QByteArray out(plainBody().size(), Qt::Uninitialized);
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                            reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plainBody().size());
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// Level 9 is slow: 16 MB of the same body.
const QByteArray& compressInput()
{
    static const QByteArray input = plainBody().left(16 << 20);
    return input;
}

void BM_CompressBytes(benchmark::State& state)
{
    QByteArray out;
    int code = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(media::CompressBytes(compressInput(), out, 9, code));
    state.SetBytesProcessed(int64_t(state.iterations()) * compressInput().size());
}
BENCHMARK(BM_CompressBytes)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2(benchmark::State& state)
{
    QByteArray out(qsizetype(compressBound(uLong(compressInput().size()))), Qt::Uninitialized);
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        benchmark::DoNotOptimize(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                           reinterpret_cast<const Bytef*>(compressInput().constData()), uLong(compressInput().size()), 9));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * compressInput().size());
}
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);

// A 100 MB projector: random player code, a 1 MB movie, a short trailer.
const QString& projector()
{
    static const QString path = [] {
        const QString p = scratch().path() + QStringLiteral("/game.exe");
        QByteArray code = movieBody(99 << 20, true);
        code[0] = 'M';
        code[1] = 'Z';
        const QByteArray body = movieBody(1 << 20, false);
        writeFile(p, code + header("FWS", 8 + body.size()).replace(3, 1, "\x07") + body + QByteArray("trailer"));
        return p;
    }();
    return path;
}

void BM_ExtractEXE_100MB(benchmark::State& state)
{
    const QString exe = projector();
    const QString copy = app::CachePath() + media::CacheFileName(exe, QStringLiteral(".swf"));
    for (auto _ : state) {
        QFile::remove(copy); // otherwise the earlier copy is reused
        benchmark::DoNotOptimize(media::ExtractEXE(exe));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(exe).size());
}
BENCHMARK(BM_ExtractEXE_100MB)->Unit(benchmark::kMillisecond);

void BM_PlainRead_100MB(benchmark::State& state)
{
    const QString exe = projector();
    for (auto _ : state) {
        QFile f(exe);
        f.open(QIODevice::ReadOnly);
        QByteArray all(f.size(), Qt::Uninitialized);
        benchmark::DoNotOptimize(f.read(all.data(), all.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(exe).size());
}
BENCHMARK(BM_PlainRead_100MB)->Unit(benchmark::kMillisecond);

void BM_ProjectorSearchInMemory_100MB(benchmark::State& state)
{
    QFile f(projector());
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(media::FindProjectorMovie(all));
    state.SetBytesProcessed(int64_t(state.iterations()) * all.size());
}
BENCHMARK(BM_ProjectorSearchInMemory_100MB)->Unit(benchmark::kMillisecond);

// The worst case: no movie, every candidate of 99 MB of player code is tried.
void BM_ProjectorSearchNoMovie_99MB(benchmark::State& state)
{
    QFile f(projector());
    f.open(QIODevice::ReadOnly);
    const QByteArray code = f.read(99 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(media::FindProjectorMovie(code));
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size());
}
BENCHMARK(BM_ProjectorSearchNoMovie_99MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

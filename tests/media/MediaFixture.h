#pragma once
// Movies built in code for the media tests, and a fixture that points the
// program's folders at a scratch folder and records the status texts.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mediatest {

// The frame rectangle bits: 5-bit nbits, then four nbits-bit fields (twips).
QByteArray frameRect(int nbits, uint32_t xMin, uint32_t xMax, uint32_t yMin, uint32_t yMax);

// A body after the header: rectangle, rate (fraction, whole), frame count,
// a SetBackgroundColor tag with red, green, blue, a ShowFrame, padding bytes
// and the End tag.
QByteArray movieBody(const QByteArray& rect, uint8_t rateFraction, uint8_t rateWhole, uint16_t frames,
                     uint8_t r, uint8_t g, uint8_t b, int padding = 0);

// The body of a typical 800 x 600 movie, with padding bytes of varying content.
QByteArray sampleBody(int padding = 200);

// "FWS" (or another signature), version, length field (8 + body size unless given), body.
QByteArray plainMovie(const QByteArray& body, uint8_t version = 8, const char* signature = "FWS", int64_t length = -1);

// The same movie with signature "CWS" and its body deflated by zlib directly.
QByteArray compressedMovie(const QByteArray& plain);

// Inflates a zlib stream with zlib directly; empty on error.
QByteArray inflateAll(const QByteArray& stream);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& data);

class MediaFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log as written so far.
    QByteArray log() const;
    // A file of the cache folder.
    QString cachePath(const QString& name) const;
    // A scratch folder for movies (created on demand) and a file in it.
    QString moviePath(const QString& name, const QString& folder = QStringLiteral("movies")) const;

    QTemporaryDir m_dir;
    QString m_app;             // the application folder, ends with "/"
    QStringList m_status;      // texts handed to SetStatus
};

} // namespace mediatest

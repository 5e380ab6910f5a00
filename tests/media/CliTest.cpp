// The compress, decompress and extract commands of vellumo-cli, run as a user would.

#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace mediatest;

namespace {

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QLatin1Char('/');
        // A copy of the executable in a folder without "cache/": the commands
        // fall back to the user's cache folder, here a scratch one.
        QDir().mkpath(m_root + QStringLiteral("bin"));
        m_exe = m_root + QStringLiteral("bin/vellumo-cli");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELLUMO_APP_DIR "/vellumo-cli"), m_exe));
    }

    struct Run {
        int code;
        QString out;
        QString err;
    };
    Run run(const QStringList& args)
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("xdg"));
        p.setProcessEnvironment(env);
        p.start(m_exe, args);
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString file(const QString& name) const { return m_root + name; }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_exe;
};

TEST_F(Cli, ConvertsBothWaysIntoOtherFilesAndInPlace)
{
    const QByteArray plain = plainMovie(sampleBody(3000), 9);
    writeFile(file("a.swf"), plain);

    auto r = run({QStringLiteral("compress"), file("a.swf"), QStringLiteral("-o"), file("a.cws.swf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file("a.swf")), plain);
    const QByteArray packed = readFile(file("a.cws.swf"));
    EXPECT_EQ(packed.left(8), QByteArray("CWS") + plain.mid(3, 5));
    EXPECT_EQ(inflateAll(packed.mid(8)), plain.mid(8));

    r = run({QStringLiteral("decompress"), file("a.cws.swf"), QStringLiteral("-o"), file("b.swf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file("b.swf")), plain);

    // In place: the backup lands in the cache folder and is named on stdout.
    r = run({QStringLiteral("compress"), file("b.swf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file("b.swf")), packed);
    const QString backup = m_root + QStringLiteral("xdg/vellumo-cli/cache/") + file("b.swf").replace('/', '#') + QStringLiteral(".swf");
    EXPECT_TRUE(r.out.contains(QStringLiteral("backup: ") + backup)) << r.out.toStdString();
    EXPECT_EQ(readFile(backup), plain);
}

TEST_F(Cli, ExtractsTheProjectorMovie)
{
    const QByteArray movie = plainMovie(sampleBody(), 7);
    writeFile(file("game.exe"), QByteArray("MZ") + QByteArray(3000, '\x90') + movie + "tail");
    auto r = run({QStringLiteral("extract"), file("game.exe")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file("game.swf")), movie);
    // The projector changed since: the command extracts again.
    const QByteArray other = plainMovie(movieBody(frameRect(15, 0, 640, 0, 480), 0, 12, 1, 9, 9, 9), 6);
    writeFile(file("game.exe"), QByteArray("MZ") + QByteArray(3000, '\x90') + other);
    r = run({QStringLiteral("extract"), file("game.exe"), QStringLiteral("-o"), file("other.swf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file("other.swf")), other);
}

TEST_F(Cli, FailuresExitNonZeroWithAMessage)
{
    writeFile(file("plain.swf"), plainMovie(sampleBody(), 8));
    writeFile(file("packed.swf"), compressedMovie(plainMovie(sampleBody(), 8)));
    writeFile(file("short.exe"), QByteArray("MZ") + QByteArray(1021, '\x90'));
    const struct {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{QStringLiteral("compress"), file("packed.swf")}, 1, "is not an uncompressed (FWS) movie"},
        {{QStringLiteral("decompress"), file("plain.swf")}, 1, "is not a compressed (CWS) movie"},
        {{QStringLiteral("decompress"), file("missing.swf")}, 1, "File not found"},
        {{QStringLiteral("extract"), file("short.exe")}, 1, "no uncompressed movie found"},
        {{QStringLiteral("extract"), file("short.exe"), QStringLiteral("-o"), file("short.exe")}, 2, "would overwrite"},
        {{QStringLiteral("compress")}, 2, "no movie given"},
        {{QStringLiteral("compress"), file("plain.swf"), QStringLiteral("-o")}, 2, "-o needs a file name"},
        {{QStringLiteral("decompress"), QStringLiteral("--bogus")}, 2, "unexpected argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    EXPECT_EQ(readFile(file("packed.swf")), compressedMovie(plainMovie(sampleBody(), 8)));
    for (const char* command : {"compress", "decompress", "extract"}) {
        const auto r = run({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: vellumo-cli ") + QString::fromLatin1(command))) << command;
    }
}

} // namespace

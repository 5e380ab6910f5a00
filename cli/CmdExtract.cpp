// vellumo-cli extract: the movie inside a projector EXE.

#include "CommandRegistry.h"

#include "media/ExtractEXE.h"
#include "media/HeadlessMedia.h"
#include "media/MovieFile.h"

#include "app/AppError.h"
#include "app/Paths.h"
#include "media/CacheFileName.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

// Takes the movie a projector EXE carries and writes it to a file of its own. The arguments are
// checked first, so a usage error ends the run before a folder or file is touched. Then the
// headless folders are set up, an older cached copy is dropped, and media::ExtractEXE puts a fresh
// copy in the cache. That copy is read back and written to the output path, which is printed last.
// Results are 0 for done, 1 for a failure and 2 for wrong usage.
int runExtract(const cli::Args& args)
{
    QString input, output;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "vellumo-cli extract: -o needs a file name\n");
                return 2;
            }
            output = QString::fromStdString(args[++i]);
        } else if (input.isEmpty() && (args[i].empty() || args[i][0] != '-')) {
            input = QString::fromStdString(args[i]);
        } else {
            std::fprintf(stderr, "vellumo-cli extract: unexpected argument \"%s\" (see --help)\n", args[i].c_str());
            return 2;
        }
    }
    if (input.isEmpty()) {
        std::fprintf(stderr, "vellumo-cli extract: no projector given (see --help)\n");
        return 2;
    }
    const QFileInfo exe(input);
    if (!exe.isFile()) {
        std::fprintf(stderr, "vellumo-cli extract: file not found: %s\n", qPrintable(input));
        return 1;
    }
    // completeBaseName drops just the last suffix, so /tmp/game.v2.exe gives /tmp/game.v2.swf.
    if (output.isEmpty())
        output = exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".swf");
    // Absolute paths are compared so that a relative and a full spelling of one file count as the
    // same. Without -o this also stops a projector that is itself named a.swf, because its default
    // output would be a.swf again.
    if (QFileInfo(output).absoluteFilePath() == exe.absoluteFilePath()) {
        std::fprintf(stderr, "vellumo-cli extract: the output would overwrite the projector; name another with -o\n");
        return 2;
    }
    // Must come before the cache path is used below. An empty result means that no folder could be
    // set up.
    if (media::UseHeadlessFolders().isEmpty()) {
        std::fprintf(stderr, "vellumo-cli extract: no writable folder for the log and the cache\n");
        return 1;
    }

    // The player reuses a copy extracted earlier from the same path; asked
    // explicitly, the command looks at the projector as it is now.
    QFile::remove(app::CachePath() + media::CacheFileName(exe.absoluteFilePath(), QStringLiteral(".swf")));
    QString failure;
    const QString copy = media::ExtractEXE(exe.absoluteFilePath(), &failure);
    if (copy.isEmpty()) {
        // The reason is matched by its exact text to put English in front of it; other reasons are
        // printed as they come.
        std::fprintf(stderr, "vellumo-cli extract: %s: %s\n", qPrintable(input),
                     failure == QStringLiteral("Файл не содержит медиа") ? "no uncompressed movie found (Файл не содержит медиа)" : qPrintable(failure));
        return 1;
    }
    try {
        // The file helpers report failure by throwing app::AppError, which the handler turns into
        // a message and status 1.
        QFile in(copy);
        media::OpenForReading(in, QStringLiteral("extract"));
        // The copy is read completely before the writer is called, so a failed read leaves an
        // existing output file as it was.
        media::WriteFileReplacing(QFileInfo(output).absoluteFilePath(), media::ReadRest(in, QStringLiteral("extract")), QStringLiteral("extract"));
    } catch (const app::AppError& e) {
        std::fprintf(stderr, "vellumo-cli extract: %s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("%s\n", qPrintable(QFileInfo(output).absoluteFilePath()));
    return 0;
}

} // namespace

VELLUMO_CLI_COMMAND(extract, "extract", "take the movie out of a projector EXE",
                    "Usage: vellumo-cli extract EXE [-o OUT]\n"
                    "\n"
                    "Finds the uncompressed movie (\"FWS\", version 7 or less) that a projector\n"
                    "carries, searching from the end of the file backwards, and writes it\n"
                    "unchanged to OUT (default: EXE's name with \".swf\" in EXE's folder). The\n"
                    "projector itself is not changed. The copy is also kept in the cache folder,\n"
                    "where the player finds it when it opens the projector.\n"
                    "\n"
                    "Exit status: 0 done, 1 failed (no movie in the file, unreadable), 2 usage.\n",
                    runExtract);

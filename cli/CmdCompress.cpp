// vellumo-cli compress: FWS -> CWS, in place (with a backup) or into another file.

#include "CommandRegistry.h"

#include "media/HeadlessMedia.h"

#include <QString>

#include <cstdio>

namespace {

// Shared by compress and decompress: FILE [-o OUT].
int runConversion(const cli::Args& args, media::Conversion direction, const char* name)
{
    // An empty input means that no movie has been named yet. An empty output is what the converter
    // receives without -o, the case the usage text describes as conversion in place.
    QString input, output;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" || args[i] == "--output") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "vellumo-cli %s: -o needs a file name\n", name);
                return 2;
            }
            // The word after -o is taken whatever it looks like, even with a leading dash, and a
            // repeated -o replaces the earlier name.
            output = QString::fromStdString(args[++i]);
        } else if (input.isEmpty() && (args[i].empty() || args[i][0] != '-')) {
            // Only the first plain word lands here; a second one finds input already filled and is
            // reported as unexpected.
            input = QString::fromStdString(args[i]);
        } else {
            std::fprintf(stderr, "vellumo-cli %s: unexpected argument \"%s\" (see --help)\n", name, args[i].c_str());
            return 2;
        }
    }
    if (input.isEmpty()) {
        std::fprintf(stderr, "vellumo-cli %s: no movie given (see --help)\n", name);
        return 2;
    }
    // Done before the conversion because the backup of an in-place run goes to the cache folder.
    // Usage errors have already returned by now, so they do not touch the folders.
    if (media::UseHeadlessFolders().isEmpty()) {
        std::fprintf(stderr, "vellumo-cli %s: no writable folder for the log and the cache\n", name);
        return 1;
    }
    const media::ConversionResult r = media::ConvertMovieFile(input, output, direction);
    if (!r.ok) {
        std::fprintf(stderr, "vellumo-cli %s: %s\n", name, qPrintable(r.failure));
        return 1;
    }
    // Paths go to standard output and failures to standard error, so a caller can capture the
    // first line as the resulting file.
    std::printf("%s\n", qPrintable(r.output));
    // The result names a backup only in some cases; without one this line is left out.
    if (!r.backup.isEmpty())
        std::printf("backup: %s\n", qPrintable(r.backup));
    return 0;
}

// Adapts the shared routine to the one-argument form that the command registration takes.
int runCompress(const cli::Args& args)
{
    return runConversion(args, media::Conversion::Compress, "compress");
}

} // namespace

// Also used by CmdDecompress.cpp.
int vellumoRunConversion(const cli::Args& args, bool compress)
{
    // The flag selects the direction and the name shown in messages together, so the two cannot
    // disagree: false gives Decompress and "decompress".
    return runConversion(args, compress ? media::Conversion::Compress : media::Conversion::Decompress,
                         compress ? "compress" : "decompress");
}

VELLUMO_CLI_COMMAND(compress, "compress", "compress an uncompressed movie (FWS -> CWS)",
                    "Usage: vellumo-cli compress FILE [-o OUT]\n"
                    "\n"
                    "Compresses an uncompressed movie (signature \"FWS\") with zlib at level 9\n"
                    "(signature \"CWS\"; version byte and length field stay as they are).\n"
                    "\n"
                    "Without -o the movie is converted in place: a byte-for-byte backup goes to\n"
                    "the cache folder first and its path is printed. With -o OUT the movie is\n"
                    "left alone and the compressed form is written to OUT.\n"
                    "\n"
                    "A read-only movie is not converted. Exit status: 0 done, 1 failed, 2 usage.\n",
                    runCompress);

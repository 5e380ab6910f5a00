// vellumo-cli decompress: CWS -> FWS, in place (with a backup) or into another file.

#include "CommandRegistry.h"

// Defined in CmdCompress.cpp: the FILE [-o OUT] handling both directions share.
int vellumoRunConversion(const cli::Args& args, bool compress);

namespace {

int runDecompress(const cli::Args& args)
{
    return vellumoRunConversion(args, false);
}

} // namespace

VELLUMO_CLI_COMMAND(decompress, "decompress", "decompress a compressed movie (CWS -> FWS)",
                    "Usage: vellumo-cli decompress FILE [-o OUT]\n"
                    "\n"
                    "Decompresses a zlib-compressed movie (signature \"CWS\") into its plain form\n"
                    "(signature \"FWS\", the same version byte and length field, then the inflated\n"
                    "body). The body must inflate within the header's length field.\n"
                    "\n"
                    "Without -o the movie is converted in place: a byte-for-byte backup goes to\n"
                    "the cache folder first and its path is printed. With -o OUT the movie is\n"
                    "left alone and the plain form is written to OUT.\n"
                    "\n"
                    "A read-only movie is not converted. Exit status: 0 done, 1 failed, 2 usage.\n",
                    runDecompress);

// vellumo-cli: the headless face of Vellumo. Dispatches to the registered commands.

#include "CommandRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cli {

std::vector<Command>& commandTable()
{
    static std::vector<Command> table;
    return table;
}

bool wantsHelp(const Args& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; });
}

} // namespace cli

static void printUsage(std::FILE* out)
{
    auto table = cli::commandTable();
    std::sort(table.begin(), table.end(), [](const cli::Command& a, const cli::Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(out, "Usage: vellumo-cli COMMAND [ARGS...]\n\n"
                      "Headless tools of the Vellumo Flash movie player.\n\nCommands:\n");
    for (const auto& c : table)
        std::fprintf(out, "  %-12s %s\n", c.name, c.synopsis);
    std::fprintf(out, "\n\"vellumo-cli COMMAND --help\" describes one command.\n");
}

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        printUsage(stdout);
        return argc < 2 ? 2 : 0;
    }
    cli::Args args(argv + 2, argv + argc);
    for (const auto& c : cli::commandTable()) {
        if (std::strcmp(c.name, argv[1]) != 0)
            continue;
        if (cli::wantsHelp(args)) {
            std::fputs(c.help, stdout);
            return 0;
        }
        return c.run(args);
    }
    std::fprintf(stderr, "vellumo-cli: unknown command \"%s\"\n\n", argv[1]);
    printUsage(stderr);
    return 2;
}

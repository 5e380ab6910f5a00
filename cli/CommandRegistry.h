#pragma once
// The table of vellumo-cli commands. Each command lives in a Cmd*.cpp file of
// this folder and registers itself with a static VELLUMO_CLI_COMMAND object;
// main.cpp only dispatches. The files are compiled into the executable itself,
// so registration cannot be dropped by the linker.

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct Command {
    const char* name;
    const char* synopsis; // one line for the command list
    const char* help;     // the whole text of "vellumo-cli NAME --help"
    CommandFn run;
};

std::vector<Command>& commandTable();

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& c) { commandTable().push_back(c); }
};

// True when args hold "-h" or "--help".
bool wantsHelp(const Args& args);

} // namespace cli

#define VELLUMO_CLI_COMMAND(ident, ...) \
    static const ::cli::CommandRegistrar ident##_registrar{::cli::Command{__VA_ARGS__}}

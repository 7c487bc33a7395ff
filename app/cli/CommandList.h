#pragma once

#include <vector>

#include "CliCommand.h"

// Every command of tavrel-cli. Each command is one file, NameCommand.cpp, that defines its
// facts (name, summary, help, options, arguments, exit statuses) and its handler and returns
// them from the function declared here; the parser, the help, the usage line and the
// dispatcher take everything from those facts. The usage line is every option in the order of
// the help, then every argument; a command whose options go together or exclude each other
// spells its usage with the terms of usage:: in CliCommand.h, naming its options by their
// long names (CommandRegistryTest proves every usage shows every option).
//
// A new command:
//   1. NameCommand.cpp: `const CliCommand& nameCommand()` returning a static CliCommand; the
//      options it shares with other commands come from CommonOptions.h (--port, --json,
//      --force, --trace), its own are declared in its file; its handler takes the request.
//   2. Here: its declaration below and its line in allCommands(), where the help lists it.
//   3. CMakeLists.txt: the file among tavrel_cli's sources.
// A value a new option takes goes into CliRequest; a new exit status into HelpText.cpp. The
// help, the manual page (ManualPage.cpp) and the shell's completion (BashCompletion.cpp) are
// made from the facts: an option's valueKind tells the completion what to offer, a status's
// words where the general ones do not fit go into the command's statusWords.
namespace tavrel::cli {

const CliCommand& readCommand();
const CliCommand& writeCommand();
const CliCommand& verifyCommand();
const CliCommand& showCommand();
const CliCommand& setCommand();
const CliCommand& diffCommand();
const CliCommand& applyCommand();
const CliCommand& portsCommand();
const CliCommand& doctorCommand();
const CliCommand& restoreCommand();
const CliCommand& historyCommand();
const CliCommand& recordsCheckCommand();
const CliCommand& unitsCommand();
const CliCommand& checkCommand();
const CliCommand& plotCommand();
const CliCommand& reportCommand();
const CliCommand& sessionCommand();

/** The commands in the order of the help. */
inline const std::vector<const CliCommand*>& allCommands() {
    // One command a line.
    // clang-format off
    static const std::vector<const CliCommand*> commands{
        &sessionCommand(),
        &readCommand(),
        &writeCommand(),
        &verifyCommand(),
        &showCommand(),
        &setCommand(),
        &diffCommand(),
        &applyCommand(),
        &portsCommand(),
        &doctorCommand(),
        &restoreCommand(),
        &historyCommand(),
        &recordsCheckCommand(),
        &unitsCommand(),
        &checkCommand(),
        &plotCommand(),
        &reportCommand(),
    };
    // clang-format on
    return commands;
}

}  // namespace tavrel::cli

#pragma once

#include <QStringList>

#include "CliRequest.h"
#include "CommandLine.h"
#include "Console.h"
#include "ExitCode.h"

namespace tavrel::cli {

/** Carries out a parsed request with its command's handler and reports on console. */
ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings = {});

/**
 * The command line runs a command that draws pictures or lays out text, so the program needs
 * Qt Gui's fonts for it; its help and its usage errors need none.
 */
bool runsPaintingCommand(const ParsedCommandLine& parsed);

/** Prints what the parsed command line gave to print, or runs its request; the exit status. */
int runParsed(const ParsedCommandLine& parsed, Console& console, const RunSettings& settings = {});

/** The whole program: parses arguments (the program's name first), runs, reports. */
int runCli(const QStringList& arguments, Console& console, const RunSettings& settings = {});

}  // namespace tavrel::cli

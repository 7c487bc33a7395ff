#pragma once

#include <QStringList>

#include "CliRequest.h"
#include "Console.h"
#include "ExitCode.h"

namespace tavrel::cli {

/** Carries out a parsed request with its command's handler and reports on console. */
ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings = {});

/**
 * The command the arguments (the program's name first) name draws pictures or lays out text,
 * so the program needs Qt Gui's fonts for it.
 */
bool commandPaints(const QStringList& arguments);

/** The whole program: parses arguments (the program's name first), runs, reports. */
int runCli(const QStringList& arguments, Console& console, const RunSettings& settings = {});

}  // namespace tavrel::cli

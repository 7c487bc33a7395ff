#pragma once

#include "CommandLine.h"
#include "Commands.h"
#include "ExitCode.h"

// The commands that need no radio: saved blocks and the machine's serial ports.
namespace tavrel::cli {

/** The decoded fields of a saved block and the checks a write makes. */
ExitCode runShow(const CliRequest& request, Console& console);
/** Changes fields of a saved block with the window's rules. */
ExitCode runSet(const CliRequest& request, Console& console);
/** Compares two saved blocks field by field, then the other bytes. */
ExitCode runDiff(const CliRequest& request, Console& console);
/** Every device the port numbers map to, and whether it can be opened now. */
ExitCode runPorts(const CliRequest& request, Console& console);

}  // namespace tavrel::cli

#pragma once

#include "CommandLine.h"
#include "Commands.h"
#include "ExitCode.h"

// The commands that talk to the radio. Each opens the port for its transfers and closes it.
namespace tavrel::cli {

/** Reads the radio's block into a new file (or over one, with --force). */
ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings);
/** Checks the file, saves the radio's block as a backup, writes the file and reads it back. */
ExitCode runWrite(const CliRequest& request, Console& console, const RunSettings& settings);
/** Writes a template's fields over the radio's own block, keeping its calibration. */
ExitCode runApply(const CliRequest& request, Console& console, const RunSettings& settings);
/** Reads the radio and compares it with the file, field by field. */
ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings);

}  // namespace tavrel::cli

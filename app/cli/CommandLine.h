#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ExitCode.h"
#include "PortArgument.h"

namespace tavrel::cli {

enum class Command { Read, Write, Verify, Show };

/** A command line that names something to do, with everything it needs. */
struct CliRequest {
    Command command = Command::Show;
    PortArgument port;  // read, write, verify
    QString file;
    bool force = false;     // read: replace an existing FILE
    bool noBackup = false;  // write: no backup of the radio's block first
    bool json = false;      // show: JSON instead of the table
    QString trace;          // read, write, verify: the trace file of --trace; empty for none
};

/**
 * What the command line asks for: a request to run, or text to print and an exit status
 * (help and version go to standard output with status 0, usage errors to standard error
 * with ExitCode::Usage).
 */
struct ParsedCommandLine {
    std::optional<CliRequest> request;
    ExitCode code = ExitCode::Ok;
    QString output;
    QString error;
};

/** arguments as main receives them, the program's name first. */
ParsedCommandLine parseCommandLine(const QStringList& arguments);

/** The text of "tavrel-cli --help", and of "tavrel-cli COMMAND --help". */
QString mainHelp();
QString commandHelp(Command command);

}  // namespace tavrel::cli

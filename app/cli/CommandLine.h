#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ExitCode.h"
#include "PortArgument.h"

namespace tavrel::cli {

enum class Command { Read, Write, Verify, Show, Set, Diff, Apply, Ports, Doctor };

/** A command line that names something to do, with everything it needs. */
struct CliRequest {
    Command command = Command::Show;
    PortArgument port;        // read, write, verify, apply, doctor
    QString file;             // apply: the TEMPLATE; diff: A
    QString otherFile;        // diff: B
    QStringList assignments;  // set: NAME=VALUE, in the order given
    QStringList fields;       // apply: --fields, empty for the default
    bool force = false;       // read: replace an existing FILE; write, apply: past the checks
    bool noBackup = false;    // write: no backup of the radio's block first
    bool json = false;        // show, diff, verify, ports, doctor: JSON instead of the table
    QString trace;            // read, write, verify, apply: the file of --trace; empty for none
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

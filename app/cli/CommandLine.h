#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "CliCommand.h"
#include "CliRequest.h"
#include "ExitCode.h"

namespace tavrel::cli {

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

/** arguments as main receives them, the program's name first; among every command. */
ParsedCommandLine parseCommandLine(const QStringList& arguments);
/** The same among commands. */
ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::vector<const CliCommand*>& commands);

/** The text of "tavrel-cli --help". */
QString mainHelp(const std::vector<const CliCommand*>& commands);

}  // namespace tavrel::cli

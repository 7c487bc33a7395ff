/*
 * Takes the program from its arguments to its exit status: it parses, prints what the parser has
 * to say, runs the handler stored in the parsed request's command, and lets finishOutput judge the
 * output last, so that a lost output can still change the status.
 */
#include "Commands.h"

#include "CliCommand.h"
#include "CommandLine.h"
#include "CommandList.h"
#include "ConsoleReport.h"

namespace tavrel::cli {

ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (request.command == nullptr || request.command->run == nullptr) {
        return ExitCode::Internal;
    }
    return request.command->run(request, console, settings);
}

bool commandPaints(const QStringList& arguments) {
    if (arguments.size() < 2) {
        return false;
    }
    for (const CliCommand* command : allCommands()) {
        // The name is compared before any parsing, so only the first argument after the program's
        // name counts; an unknown name paints nothing.
        if (command->name == arguments.at(1)) {
            return command->paints;
        }
    }
    return false;
}

int runCli(const QStringList& arguments, Console& console, const RunSettings& settings) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.output.isEmpty()) {
        console.out << parsed.output;
        console.out.flush();
    }
    if (!parsed.error.isEmpty()) {
        console.err << "tavrel-cli: " << parsed.error;
        console.err.flush();
    }
    // Without a request there is nothing to run, and the parser's own code stands.
    const ExitCode code =
        parsed.request ? runRequest(*parsed.request, console, settings) : parsed.code;
    return toInt(finishOutput(console, code));
}

}  // namespace tavrel::cli

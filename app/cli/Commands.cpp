/*
 * Takes a command line through to the process's exit status. The parsed line's output and error
 * texts are printed first, then its request, if there is one, goes to the handler its command
 * points to. Both ways end in finishOutput(), so output that could not be written still changes
 * the status.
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

bool runsPaintingCommand(const ParsedCommandLine& parsed) {
    return parsed.request && parsed.request->command != nullptr && parsed.request->command->paints;
}

int runParsed(const ParsedCommandLine& parsed, Console& console, const RunSettings& settings) {
    if (!parsed.output.isEmpty()) {
        console.out << parsed.output;
        console.out.flush();
    }
    if (!parsed.error.isEmpty()) {
        console.err << "tavrel-cli: " << parsed.error;
        console.err.flush();
    }
    // Without a request the status is the one parsing chose, and no handler runs.
    const ExitCode code =
        parsed.request ? runRequest(*parsed.request, console, settings) : parsed.code;
    return toInt(finishOutput(console, code));
}

int runCli(const QStringList& arguments, Console& console, const RunSettings& settings) {
    return runParsed(parseCommandLine(arguments), console, settings);
}

}  // namespace tavrel::cli

#include "Commands.h"

#include "ConsoleReport.h"
#include "DoctorCommand.h"
#include "FileCommands.h"
#include "RadioCommands.h"

namespace tavrel::cli {

ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings) {
    switch (request.command) {
        case Command::Read:
            return runRead(request, console, settings);
        case Command::Write:
            return runWrite(request, console, settings);
        case Command::Verify:
            return runVerify(request, console, settings);
        case Command::Show:
            return runShow(request, console);
        case Command::Set:
            return runSet(request, console);
        case Command::Diff:
            return runDiff(request, console);
        case Command::Apply:
            return runApply(request, console, settings);
        case Command::Ports:
            return runPorts(request, console);
        case Command::Doctor:
            return runDoctor(request, console, settings);
    }
    return ExitCode::Internal;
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
    const ExitCode code =
        parsed.request ? runRequest(*parsed.request, console, settings) : parsed.code;
    return toInt(finishOutput(console, code));
}

}  // namespace tavrel::cli

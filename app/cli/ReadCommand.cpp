// tavrel-cli read: the radio's tuning block into a new file.

#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RadioOperations.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Reads the radio's tuning block (0x0700-0x07FF) and saves its 256 bytes, raw, in FILE.\n"
    "FILE appears whole or not at all; an existing FILE is left alone unless --force.";

ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings) {
    RadioFace face(request, console, settings);
    const bench::Outcome outcome =
        bench::readToFile(face.link(), {request.file, request.force}, face);
    if (outcome.done()) {
        face.result(QStringLiteral("read the tuning block from %1 into %2")
                        .arg(request.port.describe(), shown(request.file)));
    }
    return face.finish(outcome);
}

}  // namespace

const CliCommand& readCommand() {
    static const CliCommand command{
        .name = QStringLiteral("read"),
        .summary = QStringLiteral("read the radio's tuning block into FILE"),
        .description = QString::fromUtf8(kDescription),
        .options =
            withRecording({portOption(), forceOption(QStringLiteral("Replace FILE if it exists.")),
                           jsonOption(kRadioJsonHelp), traceOption(), quietOption()}),
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to create."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio},
        .statusWords =
            {
                {ExitCode::File, QStringLiteral("FILE cannot be written (the system's reason "
                                                "follows), or exists and --force is not given")},
            },
        .run = recorded<runRead>,
    };
    return command;
}

}  // namespace tavrel::cli

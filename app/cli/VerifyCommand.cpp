// tavrel-cli verify: the radio's tuning block compared with a saved one, nothing written.

#include <QJsonObject>

#include "BlockCompare.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RadioOperations.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

// Printed as the command's description.
const char kDescription[] =
    "Reads the radio's tuning block and compares it with the 256 bytes in FILE, without\n"
    "writing anything. A difference is an error that lists it as diff does: field by field\n"
    "(FILE's value, then the radio's), then any other bytes by address.";

// A difference is a result here, not a breakdown: it goes on to be reported in detail, while other
// failures end early. The face serves both as the source of the link and as the receiver that
// verifyBlock reports to.
ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings) {
    RadioFace face(request, console, settings);
    const bench::Outcome outcome = bench::verifyBlock(face.link(), request.file, face);
    // Null unless the outcome ended in a mismatch. The pointer leads into outcome, so it is valid
    // only as long as outcome is.
    const auto* mismatch = std::get_if<bench::Mismatch>(&outcome.end);
    if (!outcome.done() && mismatch == nullptr) {
        return face.finish(outcome);
    }
    // This relies on verifyBlock having filled in the radio's block both on success and on a
    // mismatch, the two cases that get this far.
    const TuneBlock& radioBlock = *outcome.before;
    // On a match the outcome carries no separate copy of FILE's block. The radio's block is equal
    // to it and takes its place, which leaves the comparison below without changes.
    const TuneBlock& block = mismatch != nullptr ? mismatch->expected : radioBlock;
    const QString matches = QStringLiteral("%1 matches the radio on %2 (all %3 bytes)")
                                .arg(shown(request.file), request.port.describe(),
                                     QString::number(layout::kTuneBlockLength));
    // Output that is gone takes the JSON, not the verdict: it is told on standard error and a
    // difference stays a difference.
    bool toldJson = false;
    if (request.json) {
        // The order of the blocks must match the labels: FILE's values first, then the radio's.
        QJsonObject report = changesJson(blockChanges(block, radioBlock), QStringLiteral("file"),
                                         QStringLiteral("radio"));
        report.insert(QStringLiteral("file"), nameValue(request.file));
        report.insert(QStringLiteral("port"), request.port.describe());
        printJson(console, report);
        // True only if the JSON was really written, so that the messages below do not point to
        // output nobody received.
        toldJson = outputStatus(console) == ExitCode::Ok;
    }
    // With the JSON delivered, the message only refers to it. Without it, whether not asked for or
    // lost, the full list of differences goes into the message. The status is Mismatch either way.
    if (mismatch != nullptr) {
        const QString told = QStringLiteral("the radio on %1 differs from %2: ")
                                 .arg(request.port.describe(), shown(request.file)) +
                             (toldJson ? QStringLiteral("see the JSON on standard output")
                                       : mismatchReport(block, radioBlock));
        return face.finish(outcome, told, ExitCode::Mismatch);
    }
    // A match is said in plain text unless JSON was asked for. If the JSON was delivered nothing
    // more is said, and if it was lost the verdict is still kept.
    if (!request.json) {
        say(console, matches);
    } else if (!toldJson) {
        keepVerdict(console, matches);
    }
    return face.finish(outcome);
}

}  // namespace

// Built at the first call and shared by all later ones.
const CliCommand& verifyCommand() {
    static const CliCommand command{
        .name = QStringLiteral("verify"),
        .summary = QStringLiteral("compare the radio's tuning block with FILE"),
        .description = QString::fromUtf8(kDescription),
        .options = withRecording({portOption(), jsonOption(), traceOption(), quietOption()}),
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to compare (256 bytes)."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::Mismatch},
        .statusWords =
            {
                {ExitCode::Ok, QStringLiteral("the radio holds FILE")},
                {ExitCode::File, QStringLiteral("FILE cannot be read (the system's reason follows) "
                                                "or is not a regular file of 256 bytes")},
                {ExitCode::Mismatch, QStringLiteral("the radio's block differs from FILE")},
            },
        .run = recorded<runVerify>,
    };
    return command;
}

}  // namespace tavrel::cli

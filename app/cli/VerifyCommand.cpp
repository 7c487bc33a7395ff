// tavrel-cli verify: the radio's tuning block compared with a saved one, nothing written.

#include <QJsonObject>

#include "BlockCompare.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Reads the radio's tuning block and compares it with the 256 bytes in FILE, without\n"
    "writing anything. A difference is an error that lists it as diff does: field by field\n"
    "(FILE's value, then the radio's), then any other bytes by address.";

ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, settings.record, ExitCode::File, bench::FileFailed{loaded.error},
                    loaded.error);
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock radioBlock{};
        if (bench::TransferResult read = radio.read(radioBlock, bench::TransferPhase::Verify);
            !read.ok()) {
            return fail(console, radio, read, QStringLiteral("verify failed: "));
        }
        const QString matches = QStringLiteral("%1 matches the radio on %2 (all %3 bytes)")
                                    .arg(shown(request.file), request.port.describe(),
                                         QString::number(layout::kTuneBlockLength));
        // Output that is gone takes the JSON, not the verdict: it is told on standard error
        // and a difference stays a difference.
        bool toldJson = false;
        if (request.json) {
            QJsonObject report = changesJson(blockChanges(block, radioBlock),
                                             QStringLiteral("file"), QStringLiteral("radio"));
            report.insert(QStringLiteral("file"), nameValue(request.file));
            report.insert(QStringLiteral("port"), request.port.describe());
            printJson(console, report);
            toldJson = outputStatus(console) == ExitCode::Ok;
        }
        if (radioBlock != block) {
            const QString told = QStringLiteral("the radio on %1 differs from %2: ")
                                     .arg(request.port.describe(), shown(request.file)) +
                                 (toldJson ? QStringLiteral("see the JSON on standard output")
                                           : mismatchReport(block, radioBlock));
            return fail(console, radio.record(), ExitCode::Mismatch,
                        bench::Mismatch{block, radioBlock}, told);
        }
        if (!request.json) {
            say(console, matches);
        } else if (!toldJson) {
            keepVerdict(console, matches);
        }
        return ExitCode::Ok;
    });
}

}  // namespace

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

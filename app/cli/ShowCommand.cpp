// tavrel-cli show: the fields of a saved block as the window shows them, and the checks a write
// makes.

#include <QJsonObject>
#include <vector>

#include "BlockChecks.h"
#include "BlockFile.h"
#include "BlockReport.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FindingText.h"

namespace tavrel::cli {

namespace {

// Printed as the command's description. It is stored as UTF-8 bytes and turned into a QString
// where the command is built.
const char kDescription[] =
    "Decodes the fields of the tuning block in FILE as the window shows them: band limits,\n"
    "the two sensitivity rows by frequency point, deviations, squelch, mic gains, test bytes\n"
    "and flag bits, then the checks write makes before sending it. No radio is needed.";

// Findings are only told, never judged: the status comes from loading FILE and from writing the
// output, so a block with findings is not a failure of this command.
ExitCode runShow(const CliRequest& request, Console& console, const RunSettings&) {
    TuneBlock block{};
    // A block that did not load ends the command here, so the zeros block starts with are never
    // decoded or checked as if they came from FILE.
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const fields::Presentation decoded = presentBlock(block);
    const std::vector<bench::Finding> findings = bench::checkBlock(block);
    // Both forms are made from the same decoded fields and findings. The JSON carries its "checks"
    // entry even when there are no findings, where the text form prints "none" instead.
    if (request.json) {
        QJsonObject json = toJson(decoded);
        json.insert(QStringLiteral("checks"), findingsJson(findings));
        printJson(console, json);
    } else {
        console.out << formatTable(
            decoded, QStringLiteral("%1: tuning block 0x0700-0x07FF").arg(shown(request.file)));
        console.out << QStringLiteral("\nChecks before a write\n")
                    << (findings.empty() ? QStringLiteral("  none\n") : findingLines(findings));
    }
    return outputStatus(console);
}

}  // namespace

// The command is built at the first call and lasts as long as the program, so callers may keep the
// reference. Later calls return the same object.
const CliCommand& showCommand() {
    static const CliCommand command{
        .name = QStringLiteral("show"),
        .summary = QStringLiteral("show the fields of a saved block"),
        .description = QString::fromUtf8(kDescription),
        .options = {jsonOption()},
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to show (256 bytes)."))},
        .takeArguments = oneFile(),
        .statuses = {},
        .statusWords =
            {
                {ExitCode::File, QStringLiteral("FILE cannot be read (the system's reason follows) "
                                                "or is not a regular file of 256 bytes")},
            },
        .run = runShow,
    };
    return command;
}

}  // namespace tavrel::cli

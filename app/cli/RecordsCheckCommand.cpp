// tavrel-cli records check: proves the history whole, or names the first record that is not as
// it was written.

#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Reads every record and checks that each still has the SHA-256 it was written with and\n"
    "carries the SHA-256 of the record before it, so no record was changed or removed since\n"
    "(records are only ever added). Names the first record that was changed or removed.";

// Two kinds of bad result are kept apart: records that cannot be opened or read end with the file
// status, while records that were read but do not form a whole chain end with Mismatch. A script
// can therefore tell an unreachable store from a changed history.
ExitCode runRecordsCheck(const CliRequest& request, Console& console, const RunSettings&) {
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
        openRecords(request.records);
    if (!opened.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(opened.error()));
    }
    records::RecordsResult<records::ChainCheck> check = opened.value()->check();
    if (!check.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(check.error()));
    }
    const QString where = opened.value()->location().describe();
    // The arrow reaches through the result into the ChainCheck, which is valid only because
    // check.ok() was tested above.
    if (!check->whole()) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the records in %1 are not whole: %2 (%3 records read)")
                        .arg(where, check->describe())
                        .arg(check->checked));
    }
    say(console, QStringLiteral("%1: %2").arg(where, check->describe()));
    return ExitCode::Ok;
}

}  // namespace

// Mismatch is listed among the statuses because a broken chain is a finding of this command, not a
// failure to run it.
const CliCommand& recordsCheckCommand() {
    static const CliCommand command{
        .name = QStringLiteral("records check"),
        .usage = QStringLiteral("[--records URL]"),
        .summary = QStringLiteral("prove the unit records whole, or name the first record changed"),
        .description = QString::fromUtf8(kDescription),
        .options = {recordsOption()},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("records check")),
        .statuses = {ExitCode::Mismatch},
        .run = runRecordsCheck,
    };
    return command;
}

}  // namespace tavrel::cli

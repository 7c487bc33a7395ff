// tavrel-cli units: the units the records know, one a line, for scripts and the shell's
// completion of --unit.

#include "CliCommand.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RecordedUnits.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

// Printed as the command's description.
const char kDescription[] =
    "Prints the identity of every unit the unit records know, one a line, the unit with the\n"
    "latest record first: what --unit and UNIT take. A record without a unit, which stands\n"
    "for its port, names none. Nothing is made where there is no records database (exit 9).";

// Opens the records and prints the units while they are being read, without collecting them first.
// The store is owned by this function and goes when it returns.
ExitCode runUnits(const CliRequest& request, Console& console, const RunSettings&) {
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
        bench::openExistingRecords(request.records);
    // The store may be taken out of the result only after this check.
    if (!opened.ok()) {
        return fail(console, recordsStatus(opened.error()), recordsErrorText(opened.error()));
    }
    // The return value of the callback decides whether reading goes on. Records that name no unit
    // are skipped but do not end it.
    const records::RecordsError error =
        opened.value()->latestOfEveryUnit([&console](const records::UnitRecord& record) {
            if (!record.unit.isEmpty()) {
                console.out << record.unit << '\n';
            }
            // Output that can no longer be written (a closed pipe) ends the reading too.
            return console.out.status() == QTextStream::Ok;
        });
    if (error.failed()) {
        // Units may have been printed before the reading failed. Flushing puts them out ahead of
        // the error message.
        console.out.flush();
        return fail(console, recordsStatus(error), recordsErrorText(error));
    }
    // Reading that stopped because the output was gone is not an error of the records; it shows up
    // in this status instead.
    return outputStatus(console);
}

}  // namespace

// Built at the first call and kept for the rest of the program, so the reference stays valid.
const CliCommand& unitsCommand() {
    static const CliCommand command{
        .name = QStringLiteral("units"),
        .summary = QStringLiteral("list the units the records know, one a line"),
        .description = QString::fromUtf8(kDescription),
        .options = {recordsOption()},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("units")),
        .statuses = {ExitCode::Mismatch, ExitCode::NoRecords},
        .statusWords =
            {
                {ExitCode::File, QStringLiteral("the unit records cannot be used")},
                {ExitCode::Mismatch,
                 QStringLiteral("a record was changed or removed since it was written")},
            },
        .run = runUnits,
    };
    return command;
}

}  // namespace tavrel::cli

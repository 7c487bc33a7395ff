// tavrel-cli history: a unit's records, newest first, or the latest of every unit; and the
// block of one record into a file.

#include "BlockFile.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "HistoryReport.h"
#include "OutsideText.h"
#include "RecordedUnits.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

// Broken into lines by hand, unlike the texts that go through wrapped. It holds an arrow outside
// ASCII, which is why historyCommand reads it with fromUtf8.
const char kDescription[] =
    "Prints the records of UNIT, newest first: the time (UTC), the operator, the command and\n"
    "its outcome, the port, the cable and the bench, and each field that changed, the old\n"
    "value → the new one. A tuning session's end says how its window went (its writes, how\n"
    "long, how it ended), and the window's reads and writes follow it indented. Without\n"
    "UNIT, the latest record of every unit (a record without a unit stands for its port).\n"
    "With --record N and --out FILE, saves the block record N holds (its read-back, else\n"
    "its read) in FILE instead, as read saves a block: FILE appears whole or not at all, and\n"
    "an existing FILE is left alone unless --force. A record or a block that no longer\n"
    "matches the SHA-256 it was recorded with is neither shown nor saved (exit 6).\n"
    "Nothing is made where there is no records database (exit 9).";

// Only sets the flag. That --csv and --json exclude each other is checked in runHistory, once both
// are known.
CliOption csvOption() {
    return flagOption(
        QCommandLineOption(QStringLiteral("csv"), QStringLiteral("Print the records as CSV, for a "
                                                                 "spreadsheet.")),
        &CliRequest::csv);
}

CliOption outOption() {
    const QCommandLineOption option(QStringLiteral("out"),
                                    QStringLiteral("Save the block of record N in FILE."),
                                    QStringLiteral("FILE"));
    // Takes option by copy, because the function object outlives this function's local variable.
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        request.out = parser.value(option);
        // An --out that is absent and one given as an empty string both yield an empty value;
        // isSet tells them apart. Without this check an empty FILE would look to runHistory as if
        // --out had not been given.
        if (parser.isSet(option) && request.out.isEmpty()) {
            return QStringLiteral("--out FILE is empty");
        }
        return std::nullopt;
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .valueKind = ValueKind::File,
            .suffixes = {QStringLiteral(".bin")}};
}

// Returns a message when the arguments are wrong and nullopt when they are accepted. UNIT may be
// left out.
std::optional<QString> takeUnitArgument(const QStringList& given, CliRequest& request) {
    if (given.size() > 1) {
        return QStringLiteral("one UNIT only, not %1: %2")
            .arg(given.size())
            .arg(given.join(QLatin1Char(' ')));
    }
    // Leaves the request's unit as it is; runHistory reads an empty one as a wish for the latest
    // record of every unit.
    if (given.isEmpty()) {
        return std::nullopt;
    }
    // Trimmed before the check, so the text that unitError passes is the very text later searched
    // for and compared with a record's unit.
    request.records.unit = given.first().trimmed();
    if (auto error = unitError(request.records.unit)) {
        return QStringLiteral("UNIT: ") + *error;
    }
    return std::nullopt;
}

// Writes the block of one record to a file. The record must be found, belong to the named unit and
// hold a block; each of these checks returns before saveBlock is called, so a refused request
// leaves FILE untouched. The caller has made sure that the number, the unit and the file name are
// all there.
ExitCode saveRecordBlock(const CliRequest& request, Console& console, records::RecordStore& store) {
    records::RecordsResult<records::UnitRecord> found = store.record(request.record);
    if (!found.ok()) {
        return fail(console, recordsStatus(found.error()),
                    QStringLiteral("nothing written: ") + recordsErrorText(found.error()));
    }
    const records::UnitRecord& record = found.value();
    // The lookup goes by number alone, so a mistyped N could find another unit's record. Comparing
    // the units here keeps that unit's calibration from being saved under the wrong name. The
    // message names both units, or says that the record has none.
    if (record.unit != request.records.unit) {
        return fail(console, ExitCode::File,
                    QStringLiteral("record %1 is not of unit %2 but of %3")
                        .arg(request.record)
                        .arg(records::escapedText(request.records.unit),
                             record.unit.isEmpty() ? QStringLiteral("no unit")
                                                   : records::escapedText(record.unit)));
    }
    // A record can exist without a block, for instance when its command failed before it read one.
    // The message gives the command and its outcome to explain why there is nothing to save.
    if (!record.blockHeld()) {
        return fail(console, ExitCode::File,
                    QStringLiteral("record %1 holds no block: its %2 ended %3")
                        .arg(request.record)
                        .arg(records::escapedText(record.command), outcomeText(record.outcome)));
    }
    // Only --force allows an existing file to be replaced.
    const FileResult saved = saveBlock(request.out, *record.blockHeld(),
                                       request.force ? Overwrite::Replace : Overwrite::Never);
    if (!saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("saved the block of record %1 (unit %2, %3 %4) in %5")
                     .arg(request.record)
                     .arg(records::escapedText(record.unit), records::escapedText(record.command),
                          records::storedTime(record.time), shown(request.out)));
    return ExitCode::Ok;
}

// Runs in one of two ways: with --record it saves a block, otherwise it prints records. The
// options are checked against each other before the store is opened, so a wrong combination is
// reported as a usage error even where there is no database.
ExitCode runHistory(const CliRequest& request, Console& console, const RunSettings&) {
    if (request.json && request.csv) {
        return fail(console, ExitCode::Usage, QStringLiteral("--json or --csv, not both"));
    }
    // True when exactly one of the two is given. Record 12 without --out compares true with false
    // and is refused; with neither, false equals false and the listing goes on. Record number 0
    // stands for "not given".
    if ((request.record != 0) != !request.out.isEmpty()) {
        return fail(console, ExitCode::Usage,
                    QStringLiteral("--record N and --out FILE go together"));
    }
    if (request.record != 0 && request.records.unit.isEmpty()) {
        return fail(console, ExitCode::Usage, QStringLiteral("--record N needs the UNIT"));
    }
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
        bench::openExistingRecords(request.records);
    if (!opened.ok()) {
        return fail(console, recordsStatus(opened.error()), recordsErrorText(opened.error()));
    }
    // Borrowed from opened, which owns the store and so has to live until the function returns.
    records::RecordStore& store = *opened.value();
    if (request.record != 0) {
        return saveRecordBlock(request, console, store);
    }
    const bool oneUnit = !request.records.unit.isEmpty();
    // Printed as read, so a line's every unit takes no more memory than one record: the store
    // gives the first only once it has checked them all, so a changed record shows none.
    enum class Form { Text, Json, Csv };
    const Form form = request.json ? Form::Json : request.csv ? Form::Csv : Form::Text;
    // Both streams remember something of the records before, so one object has to serve the whole
    // listing.
    HistoryJsonStream json;
    HistoryTextStream text;
    // Counts the records handed to print. Zero means that the opening has not been written yet,
    // and after the reading that nothing was found.
    qint64 printed = 0;
    // Writes what comes before the first record: the JSON opening or the CSV header, and nothing
    // for text. It is held back until a record arrives, so a store that fails before giving one
    // leaves the output empty instead of half begun.
    const auto lead = [&] {
        if (form == Form::Json) {
            console.out << json.start();
        } else if (form == Form::Csv) {
            console.out << historyCsvHeader();
        }
    };
    // The store calls this for each record as it reads; returning false asks it to stop.
    const records::RecordStore::RecordSink print = [&](const records::UnitRecord& record) {
        if (printed++ == 0) {
            lead();
        }
        switch (form) {
            case Form::Json:
                console.out << json.next(record);
                break;
            case Form::Csv:
                console.out << historyCsvLine(record);
                break;
            case Form::Text:
                console.out << text.next(record);
                break;
        }
        // Output that can no longer be written (a closed pipe) ends the reading too.
        return console.out.status() == QTextStream::Ok;
    };
    const records::RecordsError error = oneUnit
                                            ? store.unitHistory(request.records.unit, print)
                                            : store.latestOfEveryUnit(print);
    // A failure returns before the JSON is closed, so a listing cut short does not pass for a
    // complete document. The flush sends out the records already printed ahead of the error
    // message.
    if (error.failed()) {
        console.out.flush();
        return fail(console, recordsStatus(error), recordsErrorText(error));
    }
    // No record came, so the opening is still due. It makes an empty result a valid document: an
    // empty "records" array in JSON, or a CSV of the header alone.
    if (printed == 0) {
        lead();
    }
    if (form == Form::Json) {
        console.out << json.end();
    }
    // Finding nothing is no error: the note goes to the error stream, the output stays empty and
    // the status is Ok. JSON and CSV get no note, since their empty list already says it.
    if (printed == 0 && form == Form::Text) {
        console.err << (oneUnit ? QStringLiteral("tavrel-cli: no records of unit %1 in %2\n")
                                      .arg(records::escapedText(request.records.unit),
                                           store.location().describe())
                                : QStringLiteral("tavrel-cli: no records in %1\n")
                                      .arg(store.location().describe()));
        console.err.flush();
        return ExitCode::Ok;
    }
    // A stream that fails only makes print return false and sets no error here, so the exit status
    // has to come from the state of the output and cannot simply be Ok.
    return outputStatus(console);
}

}  // namespace

// Built on the first call and kept, so the reference stays valid. The two usage forms mirror the
// two ways of runHistory, which enforces them; a change to one needs the same change in the other.
// statuses lists only what comes on top of the statuses every command gives. NoRecords has no
// entry in statusWords, and for such a status commandStatusWords uses the body from its table.
const CliCommand& historyCommand() {
    static const CliCommand command{
        .name = QStringLiteral("history"),
        .usage = {usage::choice(
            {usage::sequence(
                 {usage::optional({usage::choice({usage::option(QStringLiteral("json")),
                                                  usage::option(QStringLiteral("csv"))})}),
                  usage::optional({usage::option(QStringLiteral("records"))}),
                  usage::optional({usage::argument(QStringLiteral("UNIT"))})}),
             usage::sequence({usage::argument(QStringLiteral("UNIT")),
                              usage::option(QStringLiteral("record")),
                              usage::option(QStringLiteral("out")),
                              usage::optional({usage::option(QStringLiteral("force"))}),
                              usage::optional({usage::option(QStringLiteral("records"))})})})},
        .summary = QStringLiteral("print a unit's records, or save the block of one record"),
        .description = QString::fromUtf8(kDescription),
        .options = {jsonOption(QStringLiteral("Print the records as JSON, for programs.")),
                    csvOption(),
                    recordNumberOption(QStringLiteral("The record whose block --out saves.")),
                    outOption(), forceOption(QStringLiteral("Replace FILE if it exists.")),
                    recordsOption()},
        .arguments = {{.name = QStringLiteral("UNIT"),
                       .description = QStringLiteral("The unit's identity."),
                       .valueKind = ValueKind::Unit}},
        .takeArguments = takeUnitArgument,
        .statuses = {ExitCode::Mismatch, ExitCode::NoRecords},
        .statusWords =
            {
                {ExitCode::File,
                 QStringLiteral(
                     "the unit records cannot be used, or hold no such record; FILE cannot be "
                     "written (the system's reason follows), or exists and --force is not given")},
                {ExitCode::Mismatch, QStringLiteral("a record it would show or save, or its block, "
                                                    "no longer matches its SHA-256")},
            },
        .run = runHistory,
    };
    return command;
}

}  // namespace tavrel::cli

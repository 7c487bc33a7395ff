// tavrel-cli records check: proves the history whole, or names the first record that is not as
// it was written; prints the head it proved, and proves a head noted earlier.

#include <QJsonObject>

#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "RecordedUnits.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

// Proves the chain of records in one pass and reports the verdict as an exit code with text, and
// as JSON when asked. The option's parsing step leaves an optional noted head in the request; the
// run opens the existing records, hands that head to the store's check and works from the single
// result it gets back. The JSON and the text are both drawn from that one result, so they cannot
// disagree. Failing to open or read the records ends the run before anything of the check is
// printed, while a history that is not whole still prints its JSON before the run fails.
const char kDescription[] =
    "Reads every record and checks that each still has the SHA-256 it was written with and\n"
    "carries the SHA-256 of the record before it, so no record was changed or removed since\n"
    "(records are only ever added). Names the first record that was changed or removed, or\n"
    "prints the head it proved: the newest record's number and SHA-256. Someone who can write\n"
    "the database can still rewrite records and chain them anew; a line that notes the head\n"
    "in its paperwork proves with --head N:SHA256 that record N is still the one it saw, with\n"
    "every record before it. The records are read in one snapshot, so benches go on recording\n"
    "while the check runs. Nothing is made where there is no records database.";

// Fills request.head from the command line. The lambda captures the option by value because it is
// kept in the returned CliOption and runs after this function's local is gone.
CliOption headOption() {
    const QCommandLineOption option(
        QStringLiteral("head"),
        QStringLiteral("Prove also that record N is still there with this SHA-256, as a head "
                       "printed earlier."),
        QStringLiteral("N:SHA256"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        // Without --head the request is left alone, and the check then proves the chain by itself
        // with no noted head to hold it against.
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        // Text that does not parse leaves request.head empty, which the next test turns into a
        // usage message instead of a check that silently ignores the option. The count is tested
        // too because value() gives only the last of several: with two heads given, the first
        // would otherwise go unproved without a word.
        request.head = records::ChainHead::fromText(parser.value(option));
        if (!request.head || parser.values(option).size() > 1) {
            return QStringLiteral(
                       "--head takes one head as records check prints it, a record number, a "
                       "colon and 64 hex digits: %1")
                .arg(parser.values(option).join(QLatin1Char(' ')));
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

// These words go out under "fault" in the JSON, so changing one changes what programs read. None
// leaves the switch and gives an empty string; the caller asks for a word only when the history is
// not whole.
QString faultWord(records::ChainCheck::Fault fault) {
    switch (fault) {
        case records::ChainCheck::Fault::None:
            break;
        case records::ChainCheck::Fault::Changed:
            return QStringLiteral("changed");
        case records::ChainCheck::Fault::Removed:
            return QStringLiteral("removed");
        case records::ChainCheck::Fault::Unlinked:
            return QStringLiteral("unlinked");
        case records::ChainCheck::Fault::NotAsNoted:
            return QStringLiteral("not as noted");
        case records::ChainCheck::Fault::Summary:
            return QStringLiteral("summary");
    }
    return {};
}

// The check as a program reads it: the count, the head proved, the first record at fault and
// the head noted, as values.
QJsonObject checkJson(const records::ChainCheck& check, const QString& where,
                      const std::optional<records::ChainHead>& noted) {
    // Number 0 stands for a history without records. Such a history can be whole and still have no
    // head, so its JSON says whole is true and head is null.
    const bool hasHead = check.whole() && check.head.number != 0;
    // The five keys here are present in every result, with null where there is no value: head and
    // firstBad are never both filled. The keys inserted further down appear only in their own
    // cases, so a reader has to test for them.
    QJsonObject json{
        {QStringLiteral("records"), where},
        {QStringLiteral("count"), check.checked},
        {QStringLiteral("whole"), check.whole()},
        {QStringLiteral("head"), hasHead ? QJsonValue(check.head.text()) : QJsonValue()},
        {QStringLiteral("firstBad"),
         check.whole() ? QJsonValue()
                       : QJsonValue(QJsonObject{{QStringLiteral("record"), check.record},
                                                {QStringLiteral("fault"), faultWord(check.fault)},
                                                {QStringLiteral("message"), check.describe()}})},
    };
    if (check.whole()) {
        json.insert(QStringLiteral("units"), check.units);
    }
    // This relies on the same head having been given to the store's check: a noted head that does
    // not match is itself a fault there, so whole() answers for it as well.
    if (noted) {
        // Proved only with every record before it: a history not whole holds no noted head.
        json.insert(QStringLiteral("noted"), QJsonObject{{QStringLiteral("head"), noted->text()},
                                                         {QStringLiteral("holds"), check.whole()}});
    }
    return json;
}

ExitCode runRecordsCheck(const CliRequest& request, Console& console, const RunSettings&) {
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
        bench::openExistingRecords(request.records);
    if (!opened.ok()) {
        return fail(console, recordsStatus(opened.error()), recordsErrorText(opened.error()));
    }
    records::RecordsResult<records::ChainCheck> check = opened.value()->check(request.head);
    if (!check.ok()) {
        return fail(console, recordsStatus(check.error()), recordsErrorText(check.error()));
    }
    const QString where = opened.value()->location().describe();
    // Printed before the verdict is acted on, so a program gets the record at fault even when the
    // run ends with Mismatch.
    if (request.json) {
        printJson(console, checkJson(check.value(), where, request.head));
    }
    // The exit code carries the verdict with or without --json, and the success text below is
    // never built for a history that failed.
    if (!check->whole()) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the records in %1 are not whole: %2 (%3 records read)")
                        .arg(where, check->describe())
                        .arg(check->checked));
    }
    QString text = QStringLiteral("%1: %2\n").arg(where, check->describe());
    // Only a whole history gets this far, and the check was given this head, so the line can state
    // it as proved without comparing again.
    if (request.head) {
        text += QStringLiteral("record %1 is the one noted, %2\n")
                    .arg(request.head->number)
                    .arg(request.head->text());
    }
    text += check->head.number == 0 ? QStringLiteral("head: none, no record yet\n")
                                    : QStringLiteral("head %1\n").arg(check->head.text());
    // With --json the text is normally dropped, since it would spoil the JSON on standard output.
    // It is kept only when that output has already failed.
    if (!request.json) {
        console.out << text;
    } else if (outputStatus(console) != ExitCode::Ok) {
        // Output that is gone takes the JSON, not the head proved: it is told at the end.
        keepVerdict(console, text);
    }
    // Output that could not be written decides the exit code even though the check passed, so a
    // caller does not take a missing result for a good one.
    return outputStatus(console);
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the reference handed
// out stays valid.
const CliCommand& recordsCheckCommand() {
    static const CliCommand command{
        .name = QStringLiteral("records check"),
        .summary = QStringLiteral("prove the unit records whole, or name the first record changed"),
        .description = QString::fromUtf8(kDescription),
        .options = {headOption(),
                    jsonOption(QStringLiteral("Print the check as JSON, for programs: the count, "
                                              "the head, the first record at fault.")),
                    recordsOption()},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("records check")),
        .statuses = {ExitCode::Mismatch, ExitCode::NoRecords},
        .statusWords =
            {
                {ExitCode::Ok, QStringLiteral("the records are whole (and hold the --head given)")},
                {ExitCode::File, QStringLiteral("the unit records cannot be used")},
                {ExitCode::Mismatch, QStringLiteral("a record was changed or removed, or the "
                                                    "records do not hold the --head given")},
            },
        .run = runRecordsCheck,
    };
    return command;
}

}  // namespace tavrel::cli

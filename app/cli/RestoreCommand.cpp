// tavrel-cli restore: a recorded block back into the radio, through everything write does.

#include <QJsonObject>

#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "OutsideText.h"
#include "RadioOperations.h"
#include "RadioSession.h"
#include "RecordedUnits.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

// Puts a recorded block back into a radio by gathering the request into RestoreOptions and handing
// them to bench::restoreRecord. The option parsing first makes sure that either a record number or
// the unit's first block was chosen, not both and not neither. One RestoreFace serves the whole
// run: it supplies the radio link, is passed along to be told which record is restored and of a
// forced calibration, and at the end turns the outcome into the exit code. The command runs
// through the recorded wrapper, yet the restore has to work without a recording too.
const char kDescription[] =
    "Writes a recorded block of UNIT back into the radio: the block record N holds (its\n"
    "read-back, else its read), or with --first the block the unit held when these records\n"
    "first saw it, what it came to the bench with. The block goes through everything write\n"
    "does: the checks, the read of the radio saved as UNIT.backup-YYYYMMDD-HHMMSS.bin in the\n"
    "current folder, the write and the read-back. Before writing it compares the radio's\n"
    "sensitivity rows with the record's: when most points differ, the record looks like\n"
    "another unit's calibration and nothing is written unless --force. With --limits, a\n"
    "block outside a rule of LIMITS is refused before the radio is asked anything. The\n"
    "restore is recorded too.";

// Settles the choice between --record and --first for both options. It reads request.record, so it
// has to stay listed after the record number option, which fills that field.
CliOption firstOption() {
    const QCommandLineOption option(
        QStringLiteral("first"),
        QStringLiteral("Restore the block the unit came to the bench with."));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        // There is no early return when --first is absent, because its absence matters as well.
        // Record 0 means no number was given: --record 12 alone passes, --record 12 with --first
        // is refused by the first test, and neither of them by the second.
        request.first = parser.isSet(option);
        if (request.first && request.record != 0) {
            return QStringLiteral("--record N or --first, not both");
        }
        if (!request.first && request.record == 0) {
            return QStringLiteral("--record N or --first is missing: which block to restore");
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

// What restore tells as it goes: which record it writes, and a calibration written over.
class RestoreFace : public RadioFace {
public:
    // The console goes to the base class and is also kept here, because the calibration warning is
    // written straight to its error stream.
    RestoreFace(const CliRequest& request, Console& console, const RunSettings& settings)
        : RadioFace(request, console, settings), console_(console) {}

    void restoring(const records::UnitRecord& record) override {
        // The number is filled in first and the three texts in a single call, so a percent sign in
        // recorded text is not taken for a placeholder: a unit named "%3" stays "%3" instead of
        // turning into the command. The texts are escaped because they come from the records and
        // end up in front of a person.
        setLabel(QStringLiteral("record %1 of unit %2 (%3, %4)")
                     .arg(record.number)
                     .arg(records::escapedText(record.unit), records::escapedText(record.command),
                          records::storedTime(record.time)));
        // The unit and command go in unescaped here, since the JSON writer does its own escaping
        // and a program needs the values exactly as recorded.
        addJson(QStringLiteral("restored"),
                QJsonObject{{QStringLiteral("record"), record.number},
                            {QStringLiteral("unit"), record.unit},
                            {QStringLiteral("command"), record.command},
                            {QStringLiteral("time"), records::storedTime(record.time)}});
    }

    // Goes to the error stream, so that standard output still parses under --json. The counts are
    // filled in order, the differing points and then all those compared: 9 of 12 reads "at 9 of 12
    // points".
    void calibrationForced(const bench::CalibrationLikeness& likeness) override {
        console_.err << QStringLiteral(
                            "tavrel-cli: warning: the radio's sensitivity rows differ from the "
                            "record's at %1 of %2 points; written all the same (--force)\n")
                            .arg(likeness.differing)
                            .arg(likeness.points);
    }

private:
    // Borrowed, not owned: the console has to outlive this object, which holds in runRestore,
    // where the face is a local and the console belongs to the caller.
    Console& console_;
};

// The unit is checked before the face is made, so a request without one ends before a radio link
// is asked for.
ExitCode runRestore(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (request.records.unit.isEmpty()) {
        const QString missing = QStringLiteral("--unit UNIT is missing");
        // This form of fail also takes the recording and the kind of failure, not just the message
        // for the console. The recording is passed on as it is and may be null, as the test on it
        // further down shows.
        return fail(console, settings.record, ExitCode::Usage, bench::RequestFailed{missing},
                    missing);
    }
    // Has to live until finishWrite returns, since the link comes from it and the restore reports
    // to it.
    RestoreFace face(request, console, settings);
    bench::RestoreOptions options;
    // The unit is kept with the records settings because --unit does two jobs: it names the unit
    // whose block is looked up and the unit this run is recorded under.
    options.unit = request.records.unit;
    options.record = request.record;
    options.first = request.first;
    // The records are read whether or not this restore is recorded.
    options.store = settings.record != nullptr ? settings.record->store() : nullptr;
    // Given along with the store because that pointer is null when this run is not recorded; these
    // settings still say which records are meant.
    options.records = request.records;
    // Filled by position, so the order has to follow the struct: the force flag, the limits path
    // as given, the same path made fit for messages, then the time source from the settings.
    // Swapping the two forms of the path could still compile.
    options.checks = {request.force, request.limits, shown(request.limits), settings.now};
    // The restore runs to its end before finishWrite is entered, so the exit code is drawn from a
    // finished outcome. The same face is used on both sides, which lets the label and JSON it
    // gathered on the way be part of the final report.
    return face.finishWrite(bench::restoreRecord(face.link(), options, face));
}

}  // namespace

// Built once, on the first call, and shared by every later caller, so nothing that belongs to a
// single run may be stored in it; that travels in the request and the settings.
const CliCommand& restoreCommand() {
    static const CliCommand command{
        .name = QStringLiteral("restore"),
        .usage = {usage::option(QStringLiteral("port")), usage::option(QStringLiteral("unit")),
                  usage::choice({usage::option(QStringLiteral("record")),
                                 usage::option(QStringLiteral("first"))}),
                  usage::option(QStringLiteral("force")), usage::option(QStringLiteral("limits")),
                  usage::option(QStringLiteral("json")), usage::option(QStringLiteral("trace")),
                  usage::option(QStringLiteral("quiet")), usage::option(QStringLiteral("operator")),
                  usage::option(QStringLiteral("bench")), usage::option(QStringLiteral("records")),
                  usage::option(QStringLiteral("no-records")),
                  usage::option(QStringLiteral("records-required"))},
        .summary = QStringLiteral("write a recorded block of a unit back into its radio"),
        .description = QString::fromUtf8(kDescription),
        .options = withRecording(
            {portOption(), recordNumberOption(QStringLiteral("Restore the block of record N.")),
             firstOption(),
             forceOption(QStringLiteral("Write even what the checks or the limits refuse, or "
                                        "another unit's calibration.")),
             limitsOption(kLimitsHelp, false), jsonOption(kRadioJsonHelp), traceOption(),
             quietOption()},
            UnitNeed::Required),
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("restore")),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::Mismatch, ExitCode::Refused},
        .statusWords =
            {
                {ExitCode::File,
                 QStringLiteral("the unit records cannot be used, or hold no such record of the "
                                "unit; the backup cannot be written")},
                {ExitCode::Mismatch,
                 QStringLiteral(
                     "the record, or its block, no longer matches its SHA-256 (nothing is "
                     "written); or the read-back of the radio differs from the recorded block")},
                {ExitCode::Refused,
                 QStringLiteral("the checks before a write refused the recorded block, it is "
                                "outside the rules of LIMITS, or the radio holds another unit's "
                                "calibration; nothing was written")},
            },
        .run = recorded<runRestore>,
    };
    return command;
}

}  // namespace tavrel::cli

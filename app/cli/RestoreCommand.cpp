// tavrel-cli restore: a recorded block back into the radio, through everything write does.

#include <QRegularExpression>
#include <optional>
#include <vector>

#include "BlockFile.h"
#include "CalibrationLikeness.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "LimitsCheck.h"
#include "OutsideText.h"
#include "RadioSession.h"
#include "RecordedUnits.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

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

CliOption firstOption() {
    const QCommandLineOption option(
        QStringLiteral("first"),
        QStringLiteral("Restore the block the unit came to the bench with."));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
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

// The backup's stem: the unit's identity with anything a file name should not hold replaced.
QString backupStem(const QString& unit) {
    QString stem = unit;
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char('-'))) {
        stem.prepend(QStringLiteral("unit"));
    }
    return stem + QStringLiteral(".bin");
}

/** The recorded block the request names, or the status of the failure told and noted. */
std::optional<ExitCode> recordedBlock(const CliRequest& request, Console& console,
                                      CommandRecord* command, records::RecordStore& store,
                                      TuneBlock& block, QString& label) {
    const QString& unit = request.records.unit;
    records::RecordsResult<records::UnitRecord> found =
        request.first ? store.firstRecordWithBlock(unit) : store.record(request.record);
    if (!found.ok()) {
        // A record changed since it was written (Mismatch) never reaches the radio.
        return fail(console, command, recordsStatus(found.error()),
                    bench::RecordsFailed{found.error()},
                    QStringLiteral("nothing written: ") + recordsErrorText(found.error()));
    }
    const records::UnitRecord& record = found.value();
    if (record.unit != unit) {
        const QString message = QStringLiteral("record %1 is not of unit %2 but of %3")
                                    .arg(record.number)
                                    .arg(records::escapedText(unit),
                                         record.unit.isEmpty() ? QStringLiteral("no unit")
                                                               : records::escapedText(record.unit));
        return fail(console, command, ExitCode::File,
                    bench::RecordsFailed{{records::RecordsError::Kind::NotFound, message}},
                    QStringLiteral("nothing written: ") + message);
    }
    const std::optional<records::RecordedBlock>& recorded =
        request.first ? record.blockFound() : record.blockHeld();
    if (!recorded) {
        const QString message = QStringLiteral("record %1 holds no block: its %2 did not read one")
                                    .arg(record.number)
                                    .arg(records::escapedText(record.command));
        return fail(console, command, ExitCode::File,
                    bench::RecordsFailed{{records::RecordsError::Kind::NotFound, message}},
                    QStringLiteral("nothing written: ") + message);
    }
    label = QStringLiteral("record %1 of unit %2 (%3, %4)")
                .arg(record.number)
                .arg(records::escapedText(unit), records::escapedText(record.command),
                     records::storedTime(record.time));
    block = *recorded;
    return std::nullopt;
}

ExitCode runRestore(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (request.records.unit.isEmpty()) {
        const QString missing = QStringLiteral("--unit UNIT is missing");
        return fail(console, settings.record, ExitCode::Usage, bench::RequestFailed{missing},
                    missing);
    }
    // The records are read whether or not this restore is recorded.
    std::unique_ptr<records::RecordStore> own;
    records::RecordStore* store = settings.record != nullptr ? settings.record->store() : nullptr;
    if (store == nullptr) {
        records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
            bench::openRecords(request.records);
        if (!opened.ok()) {
            return fail(console, settings.record, ExitCode::File,
                        bench::RecordsFailed{opened.error()},
                        QStringLiteral("nothing written: ") + recordsErrorText(opened.error()));
        }
        own = std::move(opened.value());
        store = own.get();
    }
    QString label;
    TuneBlock block{};
    if (auto failed = recordedBlock(request, console, settings.record, *store, block, label)) {
        return *failed;
    }
    // A recorded block outside the line's limits never reaches the radio.
    limits::RuleSet rules;
    if (auto failed = loadLimits(console, settings.record, request.limits, rules)) {
        return *failed;
    }
    if (auto refused = limitsRefusal(console, settings.record, request, rules, block, label)) {
        return *refused;
    }
    const std::vector<Finding> findings = tellWarnings(console, block, label);
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock previous{};
        if (auto failed = readBeforeWrite(radio, console, previous)) {
            return *failed;
        }
        const bench::CalibrationLikeness likeness = bench::compareCalibration(previous, block);
        if (likeness.looksLikeAnotherUnit() && !request.force) {
            const QString finding =
                QStringLiteral(
                    "the radio's sensitivity rows differ from the record's at %1 of "
                    "%2 points; it looks like another unit's calibration")
                    .arg(likeness.differing)
                    .arg(likeness.points);
            return fail(console, settings.record, ExitCode::Refused,
                        bench::Refused{bench::Refused::By::Calibration, {finding}},
                        QStringLiteral("nothing written: %1 is refused:\n  refused: %2\n"
                                       "Check that the radio is unit %3; give --force to write "
                                       "the record all the same.")
                            .arg(label, finding, records::escapedText(request.records.unit)));
        }
        if (likeness.looksLikeAnotherUnit()) {
            console.err << QStringLiteral(
                               "tavrel-cli: warning: the radio's sensitivity rows differ from "
                               "the record's at %1 of %2 points; written all the same "
                               "(--force)\n")
                               .arg(likeness.differing)
                               .arg(likeness.points);
        }
        if (auto refused =
                refusal(console, settings.record, request, findings, block, previous, label)) {
            return *refused;
        }
        QString backup;
        if (auto failed = saveRadioBackup(console, settings, backupStem(request.records.unit),
                                          previous, backup)) {
            return *failed;
        }
        return writeAndReadBack(radio, request, console, block, label, backup);
    });
}

}  // namespace

const CliCommand& restoreCommand() {
    static const CliCommand command{
        .name = QStringLiteral("restore"),
        .usage = {usage::option(QStringLiteral("port")), usage::option(QStringLiteral("unit")),
                  usage::choice({usage::option(QStringLiteral("record")),
                                 usage::option(QStringLiteral("first"))}),
                  usage::option(QStringLiteral("force")), usage::option(QStringLiteral("limits")),
                  usage::option(QStringLiteral("trace")), usage::option(QStringLiteral("quiet")),
                  usage::option(QStringLiteral("operator")), usage::option(QStringLiteral("bench")),
                  usage::option(QStringLiteral("records")),
                  usage::option(QStringLiteral("no-records")),
                  usage::option(QStringLiteral("records-required"))},
        .summary = QStringLiteral("write a recorded block of a unit back into its radio"),
        .description = QString::fromUtf8(kDescription),
        .options = withRecording(
            {portOption(), recordNumberOption(QStringLiteral("Restore the block of record N.")),
             firstOption(),
             forceOption(QStringLiteral("Write even what the checks or the limits refuse, or "
                                        "another unit's calibration.")),
             limitsOption(kLimitsHelp, false), traceOption(), quietOption()},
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

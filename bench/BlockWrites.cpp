// The writes of the bench: a block file, a template's fields and a recorded block, each through
// the same checks, backup, write and read-back.

#include <QRegularExpression>

#include "BlockMerge.h"
#include "FieldRules.h"
#include "LimitValues.h"
#include "OperationRadio.h"
#include "OutsideText.h"
#include "RadioOperations.h"

namespace tavrel::bench {

namespace {

/** What every write does once it knows its block: judge it, keep the radio's, send it. */
class BlockWrite {
public:
    BlockWrite(const RadioLink& link, OperationObserver& observer, Outcome& outcome,
               const WriteChecks& checks)
        : radio(link, observer, outcome), observer_(observer), outcome_(outcome), checks_(checks) {}

    OperationRadio radio;

    /** Reads the rules of the limits file, if one is named; false when it cannot be used. */
    bool loadLimits() {
        rules_ = readLimits(checks_.limits);
        if (rules_.ok()) {
            return true;
        }
        // A file that cannot be read is a file error; a line that is no rule a wrong request.
        const QString errors = limits::formatErrors(rules_, checks_.limitsName).trimmed();
        outcome_.endWith(rules_.unreadable ? End{FileFailed{errors, FileFailed::Of::Limits}}
                                           : End{RequestFailed{errors}});
        return false;
    }

    /** A block outside the limits is refused, unless forced: then the observer hears of it. */
    bool passesLimits(const TuneBlock& block) {
        if (checks_.limits.isEmpty()) {
            return true;
        }
        const QStringList outside = valuesOutside(rules_, block, checks_.limitsName);
        if (outside.isEmpty()) {
            return true;
        }
        if (checks_.force) {
            observer_.outsideLimitsForced(outside);
            return true;
        }
        outcome_.endWith(Refused{Refused::By::Limits, outside});
        return false;
    }

    /** The findings of block, told to the observer. */
    std::vector<Finding> check(const TuneBlock& block) {
        std::vector<Finding> findings = checkBlock(block);
        observer_.checked(findings);
        return findings;
    }

    /**
     * The refusals among findings that the radio's block (when read) does not already hold stop
     * the write, unless forced.
     */
    bool passesChecks(const std::vector<Finding>& findings, const TuneBlock& block,
                      const std::optional<TuneBlock>& radioBlock) {
        if (checks_.force) {
            return true;
        }
        const std::vector<Finding> standing = standingRefusals(findings, block, radioBlock);
        if (standing.empty()) {
            return true;
        }
        Refused refused{Refused::By::Checks, {}};
        for (const Finding& finding : standing) {
            refused.findings << finding.text;
        }
        outcome_.endWith(std::move(refused));
        return false;
    }

    /** Saves the radio's block beside file; false when it cannot be kept. */
    bool saveBackup(const QString& file, const TuneBlock& previous) {
        QString backup;
        if (FileResult saved = tavrel::saveBackup(file, previous, checks_.now(), backup);
            !saved.ok()) {
            outcome_.endWith(FileFailed{saved.error, FileFailed::Of::Backup});
            return false;
        }
        outcome_.backup = backup;
        observer_.backupSaved(backup);
        return true;
    }

    /** Writes block, reads it back and compares. */
    void writeAndReadBack(const TuneBlock& block) {
        TuneBlock readBack{};
        if (radio.write(block, TransferPhase::Write) &&
            radio.read(readBack, TransferPhase::ReadBack) && readBack != block) {
            outcome_.endWith(Mismatch{block, readBack});
        }
    }

private:
    OperationObserver& observer_;
    Outcome& outcome_;
    const WriteChecks& checks_;
    limits::RuleSet rules_;
};

/** The block of file, or false with the outcome's end set. */
bool loadInto(const QString& file, TuneBlock& block, Outcome& outcome) {
    if (FileResult loaded = loadBlock(file, block); !loaded.ok()) {
        outcome.endWith(FileFailed{loaded.error});
        return false;
    }
    return true;
}

/** The recorded block options name, or false with the outcome's end set. */
bool recordedBlock(const RestoreOptions& options, records::RecordStore& store, Outcome& outcome,
                   OperationObserver& observer, TuneBlock& block) {
    const QString& unit = options.unit;
    records::RecordsResult<records::UnitRecord> found =
        options.first ? store.firstRecordWithBlock(unit) : store.record(options.record);
    if (!found.ok()) {
        // A record changed since it was written (Tampered) never reaches the radio.
        outcome.endWith(RecordsFailed{found.error(), RecordsFailed::In::Lookup});
        return false;
    }
    const records::UnitRecord& record = found.value();
    const auto unusable = [&](const QString& message) {
        outcome.endWith(RecordsFailed{{records::RecordsError::Kind::NotFound, message},
                                      RecordsFailed::In::Record});
        return false;
    };
    if (record.unit != unit) {
        return unusable(QStringLiteral("record %1 is not of unit %2 but of %3")
                            .arg(record.number)
                            .arg(records::escapedText(unit),
                                 record.unit.isEmpty() ? QStringLiteral("no unit")
                                                       : records::escapedText(record.unit)));
    }
    const std::optional<records::RecordedBlock>& recorded =
        options.first ? record.blockFound() : record.blockHeld();
    if (!recorded) {
        return unusable(QStringLiteral("record %1 holds no block: its %2 did not read one")
                            .arg(record.number)
                            .arg(records::escapedText(record.command)));
    }
    observer.restoring(record);
    block = *recorded;
    return true;
}

}  // namespace

std::vector<const fields::Field*> defaultAppliedFields() {
    std::vector<const fields::Field*> taken;
    for (const fields::Field& f : fields::kFields) {
        // Each radio's own calibration; the flag bits come with the whole RxAgc byte.
        if (!fields::isGridRow(f) && !fields::isFlag(f)) {
            taken.push_back(&f);
        }
    }
    return taken;
}

QString restoreBackupStem(const QString& unit) {
    QString stem = unit;
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char('-'))) {
        stem.prepend(QStringLiteral("unit"));
    }
    return stem + QStringLiteral(".bin");
}

QString calibrationFinding(const CalibrationLikeness& likeness) {
    return QStringLiteral(
               "the radio's sensitivity rows differ from the record's at %1 of %2 points; it "
               "looks like another unit's calibration")
        .arg(likeness.differing)
        .arg(likeness.points);
}

Outcome writeBlock(const RadioLink& link, const WriteOptions& options,
                   OperationObserver& observer) {
    Outcome outcome;
    outcome.operation = Operation::Write;
    TuneBlock block{};
    if (!loadInto(options.file, block, outcome)) {
        return outcome;
    }
    BlockWrite write(link, observer, outcome, options.checks);
    // A block outside the line's limits never reaches the radio, not even its backup read.
    if (!write.loadLimits() || !write.passesLimits(block)) {
        return outcome;
    }
    const std::vector<Finding> findings = write.check(block);
    if (!options.backup) {
        // Without the backup read the radio cannot show that it holds the refused bytes already.
        if (write.passesChecks(findings, block, std::nullopt)) {
            write.writeAndReadBack(block);
        }
        return outcome;
    }
    TuneBlock previous{};
    if (write.radio.read(previous, TransferPhase::Backup) &&
        write.passesChecks(findings, block, previous) && write.saveBackup(options.file, previous)) {
        write.writeAndReadBack(block);
    }
    return outcome;
}

Outcome applyTemplate(const RadioLink& link, const ApplyOptions& options,
                      OperationObserver& observer) {
    Outcome outcome;
    outcome.operation = Operation::Apply;
    TuneBlock templ{};
    if (!loadInto(options.templateFile, templ, outcome)) {
        return outcome;
    }
    if (!options.fieldsError.isEmpty()) {
        outcome.endWith(RequestFailed{options.fieldsError});
        return outcome;
    }
    BlockWrite write(link, observer, outcome, options.checks);
    TuneBlock previous{};
    if (!write.loadLimits() || !write.radio.read(previous, TransferPhase::Backup)) {
        return outcome;
    }
    const TuneBlock result =
        withRadioFlags(withFields(previous, templ, options.fields), previous, options.fields);
    observer.merged(previous, templ, result);
    const std::vector<Finding> findings = write.check(result);
    if (write.passesChecks(findings, result, previous) && write.passesLimits(result) &&
        write.saveBackup(options.templateFile, previous)) {
        write.writeAndReadBack(result);
    }
    return outcome;
}

Outcome restoreRecord(const RadioLink& link, const RestoreOptions& options,
                      OperationObserver& observer) {
    Outcome outcome;
    outcome.operation = Operation::Restore;
    // The records are read whether or not this restore is recorded.
    std::unique_ptr<records::RecordStore> own;
    records::RecordStore* store = options.store;
    if (store == nullptr) {
        records::RecordsResult<std::unique_ptr<records::RecordStore>> opened =
            openRecords(options.records);
        if (!opened.ok()) {
            outcome.endWith(RecordsFailed{opened.error(), RecordsFailed::In::Open});
            return outcome;
        }
        own = std::move(opened.value());
        store = own.get();
    }
    TuneBlock block{};
    if (!recordedBlock(options, *store, outcome, observer, block)) {
        return outcome;
    }
    BlockWrite write(link, observer, outcome, options.checks);
    // A recorded block outside the line's limits never reaches the radio.
    if (!write.loadLimits() || !write.passesLimits(block)) {
        return outcome;
    }
    const std::vector<Finding> findings = write.check(block);
    TuneBlock previous{};
    if (!write.radio.read(previous, TransferPhase::Backup)) {
        return outcome;
    }
    const CalibrationLikeness likeness = compareCalibration(previous, block);
    if (likeness.looksLikeAnotherUnit()) {
        if (!options.checks.force) {
            outcome.endWith(Refused{Refused::By::Calibration, {calibrationFinding(likeness)}});
            return outcome;
        }
        observer.calibrationForced(likeness);
    }
    if (write.passesChecks(findings, block, previous) &&
        write.saveBackup(restoreBackupStem(options.unit), previous)) {
        write.writeAndReadBack(block);
    }
    return outcome;
}

}  // namespace tavrel::bench

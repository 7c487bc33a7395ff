#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockFile.h"
#include "CalibrationLikeness.h"
#include "FieldTable.h"
#include "LimitJudge.h"
#include "LimitRules.h"
#include "OperationObserver.h"
#include "Outcome.h"
#include "RadioRead.h"
#include "RecordStore.h"
#include "SafeFile.h"
#include "UnitRecord.h"
#include "UnitRecords.h"

// The bench's operations on a radio: a read into a file, a verify, a check against limits, and
// the writes (a block file, a template's fields, a recorded block) with their checks, backup and
// read-back. Each takes the port, its own options and an observer, and returns what happened as
// an Outcome; it prints nothing. The faces word the outcome and keep its record.
namespace tavrel::bench {

/** How every write of the bench judges its block before it sends it. */
struct WriteChecks {
    /** Write even what the checks or the limits refuse, or another unit's calibration. */
    bool force = false;
    /** The limits file the block must pass; empty for none. */
    QString limits;
    /** The limits file as messages and the record name it. */
    QString limitsName;
    /** The time that names the backup. */
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

/** A read of the radio into a new block file. */
struct ReadOptions {
    QString file;
    /** Replace a file that is there. */
    bool replace = false;
};

/**
 * What a read would be lost to if it were saved only after the radio was read: file is no
 * regular file, is there (unless replace), or has no folder; ok when it can be saved.
 */
FileResult newFileProblem(const QString& file, bool replace);

/** Reads the radio's block and saves it in a new file. */
Outcome readToFile(const RadioLink& link, const ReadOptions& options, OperationObserver& observer);

/** Reads the radio's block and compares it with the block file's: a difference is a Mismatch. */
Outcome verifyBlock(const RadioLink& link, const QString& file, OperationObserver& observer);

/** A check of the radio's block, and its verdict when the block was read. */
struct RadioCheck {
    Outcome outcome;
    std::optional<limits::Verdict> verdict;
};

/**
 * Reads the radio's block and judges it by rules; a failed rule ends it OutOfLimits, with the
 * limits file as limitsName names it in the record.
 */
RadioCheck checkRadio(const RadioLink& link, const limits::RuleSet& rules,
                      const QString& limitsName, OperationObserver& observer);

/** A write of a block file into the radio. */
struct WriteOptions {
    QString file;
    /** Read and save the radio's block first; without it the radio has no say in the checks. */
    bool backup = true;
    WriteChecks checks;
};

/**
 * Writes the block file into the radio: its limits and checks first, then the radio's block read
 * and saved beside the file, the write, and the read-back compared.
 */
Outcome writeBlock(const RadioLink& link, const WriteOptions& options, OperationObserver& observer);

/** A template's fields written into a radio that keeps the rest of its block. */
struct ApplyOptions {
    QString templateFile;
    /** The fields taken from the template (defaultAppliedFields() for the usual). */
    std::vector<const fields::Field*> fields;
    /** The face's words for field names that are no field: the apply ends with them. */
    QString fieldsError;
    WriteChecks checks;
};

/** Every field but the two sensitivity rows, each radio's own, and the flags, which ride on a byte.
 */
std::vector<const fields::Field*> defaultAppliedFields();

/**
 * Reads the radio, takes the fields from the template, checks and writes the result beside a
 * backup saved by the template, reads it back and compares.
 */
Outcome applyTemplate(const RadioLink& link, const ApplyOptions& options,
                      OperationObserver& observer);

/** A recorded block of a unit written back into its radio. */
struct RestoreOptions {
    QString unit;
    /** The record whose block is restored; 0 with first. */
    qint64 record = 0;
    /** The block the unit came to the bench with. */
    bool first = false;
    /** The records to read: store when given, else those that records names, opened for this. */
    records::RecordStore* store = nullptr;
    RecordsOptions records;
    WriteChecks checks;
};

/** The backup file of a restore of unit: its identity with what no file name should hold replaced.
 */
QString restoreBackupStem(const QString& unit);

/** The finding of a calibration that looks like another unit's, as the record keeps it. */
QString calibrationFinding(const CalibrationLikeness& likeness);

/** Writes a recorded block back into the radio, through everything writeBlock() does. */
Outcome restoreRecord(const RadioLink& link, const RestoreOptions& options,
                      OperationObserver& observer);

}  // namespace tavrel::bench

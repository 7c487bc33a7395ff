#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "BlockFile.h"
#include "Console.h"
#include "ExitCode.h"
#include "LimitJudge.h"
#include "UnitRecords.h"

// What check, plot and report read of the unit records, and the record check leaves: each
// failure worded once, as a file error (the records are the data these commands read).
namespace tavrel::cli {

/** The error as one line for standard error: "records: ..." with the database's own words. */
QString recordsErrorText(const records::RecordsError& error);

/**
 * The exit status of a command that reads records and met the error: NoRecords for a location
 * without records, Mismatch for a record changed since it was written, else File.
 */
ExitCode recordsStatus(const records::RecordsError& error);


/** Opens the records the options name; a file error when they cannot be opened. */
std::optional<ExitCode> openUnitRecords(Console& console, const bench::RecordsOptions& options,
                                        std::unique_ptr<records::RecordStore>& store);

/** The unit's latest done block; a file error naming the unit when the records have none. */
std::optional<ExitCode> recordedBlock(Console& console, records::RecordStore& store,
                                      const QString& unit, TuneBlock& block);

/** A recorded block as a block file holds it. */
TuneBlock toBlock(const records::RecordedBlock& recorded);

/** A check's outcome: done when every rule passed, failed naming each value outside otherwise. */
records::RecordOutcome checkOutcome(const limits::Verdict& verdict, const QString& limitsFile);

/**
 * Records a check of a unit's recorded block by operatorName (empty: the login name), with the
 * block judged; no radio and no port take part. A record that cannot be written is a warning:
 * the verdict stands.
 */
void recordCheck(Console& console, records::RecordStore& store, const QString& unit,
                 const QString& operatorName, const QString& bench, const TuneBlock& block,
                 const limits::Verdict& verdict, const QString& limitsFile, const QDateTime& now);

}  // namespace tavrel::cli

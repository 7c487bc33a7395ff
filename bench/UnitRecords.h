#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "RecordStore.h"
#include "RecordsLocation.h"
#include "RecordsResult.h"
#include "UnitRecord.h"

// The unit records as the bench's operations see them: which database the options name,
// opening it, and the lookups the operations and the readers of records make.
namespace tavrel::bench {

/** What the command line says of the records; the radio commands and the readers take it. */
struct RecordsOptions {
    bool enabled = true;    // --no-records clears it
    bool required = false;  // --records-required: no radio is touched without them
    QString location;       // --records URL; empty: $TAVREL_RECORDS, else the bench's own file
    QString unit;           // --unit ID (a "-" already read from standard input)
    QString operatorName;   // --operator NAME; empty: the login name
    QString bench;          // --bench NAME, else $TAVREL_BENCH; empty: the host name
};

/** The environment variable that names the bench when --bench does not. */
inline constexpr char kBenchVariable[] = "TAVREL_BENCH";

/** The bench as its records name it: the options' bench, else the host name. */
QString benchName(const RecordsOptions& options);

/** The environment variable that names the records when --records does not. */
inline constexpr char kRecordsVariable[] = "TAVREL_RECORDS";

/** Where the records are: --records, else $TAVREL_RECORDS, else the bench's own database. */
records::RecordsResult<records::RecordsLocation> recordsLocation(const RecordsOptions& options);

/** Opens the database the options name, creating it on first use. */
records::RecordsResult<std::unique_ptr<records::RecordStore>> openRecords(
    const RecordsOptions& options);

/**
 * Opens the database the options name for reading what is there: a location without a
 * database, or one whose tables are gone, is NoStore and nothing is made there.
 */
records::RecordsResult<std::unique_ptr<records::RecordStore>> openExistingRecords(
    const RecordsOptions& options);

/** The unit's latest record that ended done and holds a block (its blockHeld()); NotFound. */
records::RecordsResult<records::UnitRecord> latestDoneBlock(records::RecordStore& store,
                                                            const QString& unit);

/**
 * The unit's last tuning: its latest write, apply or restore that ended done with the block
 * before (blockBefore) and the block after (blockAfter); NotFound when it has none.
 */
records::RecordsResult<records::UnitRecord> lastTuning(records::RecordStore& store,
                                                       const QString& unit);

/** For every identified unit its latest done record with a block, newest first. */
records::RecordsResult<QList<records::UnitRecord>> latestDoneBlockOfEveryUnit(
    records::RecordStore& store);

/** The commands whose records are tunings: they wrote into the radio. */
bool isTuningCommand(const QString& command);

}  // namespace tavrel::bench

/*
 * Finds and opens the database of unit records that the options name, and looks up earlier records
 * in it. Both open functions go through recordsLocation() and differ only in whether a database
 * may be created. The lookups for a single unit walk its history, pass the store's errors on
 * unchanged and answer NotFound when no record fits.
 */
#include "UnitRecords.h"
#include "BenchIdentity.h"
#include "OutsideText.h"

#include <QProcessEnvironment>

namespace tavrel::bench {

using records::RecordsError;
using records::RecordsResult;
using records::RecordStore;
using records::UnitRecord;

QString benchName(const RecordsOptions& options) {
    return options.bench.isEmpty() ? records::hostName() : options.bench;
}

RecordsResult<records::RecordsLocation> recordsLocation(const RecordsOptions& options) {
    if (!options.location.isEmpty()) {
        return records::parseRecordsLocation(options.location);
    }
    const QString named =
        QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(kRecordsVariable));
    // A variable set to an empty string counts as not set and leads to the default.
    if (!named.isEmpty()) {
        RecordsResult<records::RecordsLocation> parsed = records::parseRecordsLocation(named);
        if (!parsed.ok()) {
            // The message is prefixed with the variable's name, because the bad location came from
            // the environment and not from the command line.
            RecordsError error = parsed.error();
            error.message =
                QStringLiteral("%1: %2").arg(QString::fromLatin1(kRecordsVariable), error.message);
            return error;
        }
        return parsed;
    }
    return records::defaultRecordsLocation();
}

RecordsResult<std::unique_ptr<RecordStore>> openRecords(const RecordsOptions& options) {
    RecordsResult<records::RecordsLocation> location = recordsLocation(options);
    if (!location.ok()) {
        return location.error();
    }
    return RecordStore::open(location.value());
}

RecordsResult<std::unique_ptr<RecordStore>> openExistingRecords(const RecordsOptions& options) {
    RecordsResult<records::RecordsLocation> location = recordsLocation(options);
    if (!location.ok()) {
        return location.error();
    }
    return RecordStore::open(location.value(), {.create = false});
}

RecordsResult<UnitRecord> latestDoneBlock(RecordStore& store, const QString& unit) {
    RecordsResult<QList<UnitRecord>> history = store.unitHistory(unit);
    if (!history.ok()) {
        return history.error();
    }
    // The first fit is returned, so it is the latest only while unitHistory() lists the newest
    // record first; lastTuning() relies on the same order.
    for (const UnitRecord& record : history.value()) {
        if (record.outcome.kind == records::RecordOutcome::Kind::Done && record.blockHeld()) {
            return record;
        }
    }
    return RecordsError{
        RecordsError::Kind::NotFound,
        QStringLiteral("no done record of unit %1 holds a block").arg(records::escapedText(unit))};
}

// The comparison is exact and case-sensitive: "write" counts, "Write" does not.
bool isTuningCommand(const QString& command) {
    return command == QLatin1String("write") || command == QLatin1String("apply") ||
           command == QLatin1String("restore");
}

RecordsResult<UnitRecord> lastTuning(RecordStore& store, const QString& unit) {
    RecordsResult<QList<UnitRecord>> history = store.unitHistory(unit);
    if (!history.ok()) {
        return history.error();
    }
    for (const UnitRecord& record : history.value()) {
        // A record that misses one of these conditions is passed over and the search goes on:
        // after a failed write, an older apply that ended done with both blocks is returned.
        if (isTuningCommand(record.command) &&
            record.outcome.kind == records::RecordOutcome::Kind::Done && record.blockBefore &&
            record.blockAfter) {
            return record;
        }
    }
    return RecordsError{
        RecordsError::Kind::NotFound,
        QStringLiteral("unit %1 has no recorded tuning").arg(records::escapedText(unit))};
}

RecordsResult<QList<UnitRecord>> latestDoneBlockOfEveryUnit(RecordStore& store) {
    return store.latestDoneBlocks();
}

}  // namespace tavrel::bench

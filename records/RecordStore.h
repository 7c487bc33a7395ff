#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "RecordsLocation.h"
#include "RecordsResult.h"
#include "UnitRecord.h"

namespace tavrel::records {

/** What check() found: the history whole, or the first record that is not as it was written. */
struct ChainCheck {
    enum class Fault {
        None,
        Changed,   // the record's content no longer matches its digest
        Removed,   // a record of this number was written and is gone
        Unlinked,  // the record does not carry the digest of the one before: that one was
                   // rewritten whole, digest and all, or this one's link was
    };

    Fault fault = Fault::None;
    /** The first record at fault; 0 when whole. */
    qint64 record = 0;
    /** How many records were read. */
    qint64 checked = 0;

    bool whole() const { return fault == Fault::None; }
    /** "record 7 was changed", "record 7 was removed", ... */
    QString describe() const;
};

/**
 * The unit records of one database, SQLite or PostgreSQL, through Qt SQL. Records are only
 * ever appended; each carries the digest of the one before, so check() can prove the history
 * whole. Appends from several processes at once are serialized by the database (SQLite's
 * write lock, taken at the start of the transaction; a transaction lock in PostgreSQL), so
 * none is lost and the chain stays one line. One store is used from one thread.
 */
class RecordStore {
public:
    /** The version of the schema this program writes. */
    static constexpr int kSchemaVersion = 2;
    /** How long a SQLite append waits for another process's append to finish. */
    static constexpr int kBusyTimeoutMs = 10000;
    /** How long a PostgreSQL server may take to answer the connection. */
    static constexpr int kConnectTimeoutSeconds = 5;

    /**
     * Opens the database, creating its schema on first use or bringing an older one up to
     * date in one transaction. A database written by a newer program is refused.
     */
    static RecordsResult<std::unique_ptr<RecordStore>> open(const RecordsLocation& location);

    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const RecordsLocation& location() const { return location_; }

    /**
     * Adds the record at the end of the history and gives it back as stored: its number,
     * its time (now, when it had none), its place in the chain.
     */
    RecordsResult<UnitRecord> append(const UnitRecord& record);

    /** The unit's records, newest first. */
    RecordsResult<QList<UnitRecord>> unitHistory(const QString& unit);
    /**
     * The latest record of every unit, newest first; records without a unit identity are
     * keyed by their port, so each port's latest such record is among them.
     */
    RecordsResult<QList<UnitRecord>> latestOfEveryUnit();
    /** One record by its number; NotFound when there is none. */
    RecordsResult<UnitRecord> record(qint64 number);
    /** The unit's first record, whatever it holds; NotFound for a unit never seen. */
    RecordsResult<UnitRecord> firstRecord(const QString& unit);
    /**
     * The unit's first record that holds a block: what the unit came to the bench with is
     * its blockFound(). NotFound when no record of the unit holds one.
     */
    RecordsResult<UnitRecord> firstRecordWithBlock(const QString& unit);
    /**
     * For every identified unit, its latest record that ended done and holds a block
     * (blockHeld()), newest first.
     */
    RecordsResult<QList<UnitRecord>> latestDoneBlocks();

    /** Reads the whole history and proves it whole, or names the first record at fault. */
    RecordsResult<ChainCheck> check();

private:
    RecordStore(RecordsLocation location, QString connection);

    RecordsResult<QList<UnitRecord>> select(const QString& where, const QList<QVariant>& values,
                                            const QString& order, int limit = -1);

    RecordsLocation location_;
    QString connection_;  // the Qt SQL connection's name, ours alone
};

}  // namespace tavrel::records

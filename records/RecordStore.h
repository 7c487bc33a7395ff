#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "RecordsLocation.h"
#include "RecordsResult.h"
#include "UnitRecord.h"

class QThread;

namespace tavrel::records {

/**
 * The newest record of a history, by number and SHA-256. Every record carries the digest of
 * the one before, so the head stands for the whole history up to it: a line that notes it in
 * its paperwork can later prove, with check(), that those records are still the ones it saw,
 * even against someone who rewrote records and built the chain anew. Number 0, no digest, for
 * a history without records.
 */
struct ChainHead {
    qint64 number = 0;
    QByteArray sha256;  // lower-case hex

    /** "7:9c1e…", as records check prints it and --head takes it; "0:" for no records. */
    QString text() const;
    /** The head of text() (upper-case hex taken too); none for anything else. */
    static std::optional<ChainHead> fromText(const QString& text);

    bool operator==(const ChainHead&) const = default;
};

/** What check() found: the history whole, or the first record that is not as it was written. */
struct ChainCheck {
    enum class Fault {
        None,
        Changed,     // the record's content no longer matches its digest
        Removed,     // a record of this number was written and is gone
        Unlinked,    // the record does not carry the digest of the one before: that one was
                     // rewritten whole, digest and all, or this one's link was
        NotAsNoted,  // the record is whole in its chain but not the one noted: the history up
                     // to it was rewritten and chained anew
        Summary,     // the history is whole, but the summary of each unit's latest records
                     // does not say what the records do: record is the one it should name
    };

    Fault fault = Fault::None;
    /** The first record at fault; 0 when whole. */
    qint64 record = 0;
    /** How many records were read. */
    qint64 checked = 0;
    /** Whole: the head that was proved, the newest record read. */
    ChainHead head;
    /** NotAsNoted: the digest the record carries now. */
    QByteArray foundSha256;
    /** Whole: how many units (and ports of records without one) the summary was proved for. */
    qint64 units = 0;
    /** Summary: the unit (or "port P" for records without one) and what its row says. */
    QString summaryFault;

    bool whole() const { return fault == Fault::None; }
    /** "record 7 was changed", "record 7 was removed", ... */
    QString describe() const;
};

/**
 * The unit records of one database, SQLite or PostgreSQL, through Qt SQL. Records are only
 * ever appended; each carries the digest of the one before, so check() can prove the history
 * whole. Appends from several processes at once are serialized by the database (SQLite's
 * write lock, taken at the start of the transaction; a transaction lock in PostgreSQL), so
 * none is lost and the chain stays one line. Reading takes no write lock. One store is used
 * from one thread.
 */
class RecordStore {
public:
    /** The version of the schema this program writes. */
    static constexpr int kSchemaVersion = 4;
    /**
     * How long an append waits for another process's append to finish (SQLite's busy
     * timeout, PostgreSQL's lock timeout) before it gives up with an error.
     */
    static constexpr int kBusyTimeoutMs = 10000;
    /** How long a PostgreSQL server may take to answer the connection. */
    static constexpr int kConnectTimeoutSeconds = 5;

    struct Options {
        /**
         * Make the database and its schema when there are none: what a command that records
         * wants. A reader (records check, history) says instead that there is nothing there
         * (NoStore), and leaves no file behind.
         */
        bool create = true;
        int lockWaitMs = kBusyTimeoutMs;
    };

    /**
     * Opens the database, creating its schema on first use (Options::create) or bringing an
     * older one up to date in one transaction. A database written by a newer program is
     * refused.
     */
    static RecordsResult<std::unique_ptr<RecordStore>> open(const RecordsLocation& location,
                                                            const Options& options);
    static RecordsResult<std::unique_ptr<RecordStore>> open(const RecordsLocation& location) {
        return open(location, Options{});
    }

    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    const RecordsLocation& location() const { return location_; }

    /**
     * Hands the connection to thread, called on the thread that holds it: a Qt SQL connection
     * is used only by the thread it belongs to, so one opened on a worker is handed back
     * before another thread uses the store. False when it could not be handed over.
     */
    bool moveToThread(QThread* thread);

    /**
     * Adds the record at the end of the history and gives it back as stored: its number,
     * its time (now, when it had none), its place in the chain.
     */
    RecordsResult<UnitRecord> append(const UnitRecord& record);
    /**
     * Adds the records in order in one transaction, as append() adds each: all or none. For
     * a program that brings many at once (an import, a benchmark's store).
     */
    RecordsResult<QList<UnitRecord>> append(const QList<UnitRecord>& records);

    /** Called with each record of an answer, in order; false stops the answer there. */
    using RecordSink = std::function<bool(const UnitRecord&)>;

    // Every record a query gives has been checked against its own SHA-256 and its blocks
    // against theirs; one that does not match fails the query as Tampered, naming it, so a
    // block changed behind the program's back is never used.

    // The answers that may be long also come one record at a time to a sink, so a program
    // prints them without holding them all. The sink is only called once every record of the
    // answer has been checked in the same snapshot: a Tampered answer gives it none.

    /** The unit's records, newest first. */
    RecordsResult<QList<UnitRecord>> unitHistory(const QString& unit);
    RecordsError unitHistory(const QString& unit, const RecordSink& sink);
    /**
     * The latest record of every unit, newest first; records without a unit identity are
     * keyed by their port, so each port's latest such record is among them. Read through the
     * summary: one record per unit, whatever the size of the history.
     */
    RecordsResult<QList<UnitRecord>> latestOfEveryUnit();
    RecordsError latestOfEveryUnit(const RecordSink& sink);
    /**
     * One record by its number; NotFound when there is none. Its block is what a restore
     * writes, so it is also Tampered when the record after it (or the head) no longer carries
     * its digest: one rewritten with a digest made anew is not given either.
     */
    RecordsResult<UnitRecord> record(qint64 number);
    /** The unit's first record, whatever it holds; NotFound for a unit never seen. */
    RecordsResult<UnitRecord> firstRecord(const QString& unit);
    /**
     * The unit's first record that holds a block: what the unit came to the bench with is
     * its blockFound(). NotFound when no record of the unit holds one; Tampered as record().
     */
    RecordsResult<UnitRecord> firstRecordWithBlock(const QString& unit);
    /**
     * The unit's latest record that ended done and holds a block (blockHeld()), through the
     * summary as latestDoneBlocks(): a session's end that read the radio is such a record.
     * NotFound when the unit has none.
     */
    RecordsResult<UnitRecord> latestDoneBlock(const QString& unit);
    /**
     * For every identified unit, its latest record that ended done and holds a block
     * (blockHeld()), newest first; through the summary, as latestOfEveryUnit().
     */
    RecordsResult<QList<UnitRecord>> latestDoneBlocks();
    RecordsError latestDoneBlocks(const RecordSink& sink);

    /** The newest record's number and SHA-256, as the store knows it. */
    RecordsResult<ChainHead> head();

    /** Called with how many records were read: 0 once the snapshot is taken, then after each. */
    using CheckProgress = std::function<void(qint64 checked)>;

    /**
     * Reads the whole history in one snapshot and proves it whole, or names the first record
     * at fault. With a noted head, also proves that its record is still there with that
     * digest. Then proves the summary of every unit's latest records against the records.
     * Takes no write lock: other programs append meanwhile, unseen by the check.
     */
    RecordsResult<ChainCheck> check(const std::optional<ChainHead>& noted = std::nullopt,
                                    const CheckProgress& progress = {});

private:
    RecordStore(RecordsLocation location, QString connection, int lockWaitMs);

    /** The record found, if the record after it, or the head, still carries its digest. */
    RecordsResult<UnitRecord> followed(RecordsResult<UnitRecord> found);
    RecordsResult<QList<UnitRecord>> select(const QString& where, const QList<QVariant>& values,
                                            const QString& order, int limit = -1);
    /** Each record of the query to the sink as it is proved, stopping where the sink says. */
    RecordsError selectEach(const QString& where, const QList<QVariant>& values,
                            const QString& order, int limit, const RecordSink& sink);
    /** A reading that gives each record to a sink as it is proved. */
    using Reading = std::function<RecordsError(const RecordSink&)>;
    enum class Given { InOrder, Reversed };
    /**
     * The records of the reading, the sink given them only once every one is proved, in the
     * order read or the other way.
     */
    static RecordsError whenAllProved(const Reading& read, const RecordSink& sink,
                                      Given given = Given::InOrder);
    /**
     * The records the summary's column (latest, latest_done_block) names, oldest first, each
     * to the sink as proved.
     */
    RecordsError eachOfNumbers(const QString& column, const RecordSink& sink);
    /** The same as one list, newest first. */
    RecordsResult<QList<UnitRecord>> listOfNumbers(const QString& column);

    RecordsLocation location_;
    QString connection_;  // the Qt SQL connection's name, ours alone
    int lockWaitMs_;
};

}  // namespace tavrel::records

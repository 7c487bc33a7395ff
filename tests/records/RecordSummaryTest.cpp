// The summary of each unit's latest records: built from a version-2 store's records by the
// migration, moved by every append, read by the questions that look across units, proved by
// the check. And what else a year of records leans on: many appends in one transaction,
// answers given one record at a time, stored times read without the system's zone.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "RecordStore.h"
#include "RecordsBackend.h"
#include "RecordsTestSupport.h"

namespace tavrel::test {
namespace {

using records::ChainCheck;
using records::RecordOutcome;
using records::RecordsError;
using records::RecordStore;
using records::UnitRecord;

using RecordSummaryTest = RecordsBackendTest;

// Qt binds a null QString as SQL NULL, which the NOT NULL digest columns would refuse. A missing
// digest, such as the previous digest of record 1, therefore becomes a string that is empty but
// not null.
QString hex(const QByteArray& digest) {
    return digest.isEmpty() ? QStringLiteral("") : QString::fromLatin1(digest);
}

// A present block is copied as 256 raw bytes. An absent one becomes a null variant that still
// carries the byte-array type, so the nullable column gets SQL NULL and not a value of zero
// length.
QVariant blockColumn(const std::optional<records::RecordedBlock>& block) {
    return block ? QVariant(QByteArray(reinterpret_cast<const char*>(block->data()), 256))
                 : QVariant(QMetaType(QMetaType::QByteArray));
}

/** The units and ports of the version-2 fixture, in the order their records were made. */
QList<UnitRecord> versionTwoHistory() {
    // A record's place in this list becomes its number: the first one added is record 1. The
    // summaries, answers and faults expected further down are written in these numbers, so adding,
    // dropping or moving a line changes them all.
    QList<UnitRecord> history;
    // Starts from a sample record and overrides the kind, the port and, where asked, the blocks.
    // Anything else stays as sampleRecord() made it for that unit and index.
    const auto add = [&history](const QString& unit, int index, RecordOutcome::Kind kind,
                                const QString& port, bool block) {
        UnitRecord record = sampleRecord(unit, index);
        record.outcome.kind = kind;
        if (kind == RecordOutcome::Kind::Failed) {
            record.outcome.failure = QStringLiteral("no answer");
        }
        // Both blocks and the changed fields go together, so the record tells of no block at all.
        // That is why 4711's latest record, 5, cannot also be its latest done block, which stays
        // at record 2.
        if (!block) {
            record.blockBefore.reset();
            record.blockAfter.reset();
            record.changedFields.clear();
        }
        record.port = port;
        history.append(record);
    };
    const QString com3 = QStringLiteral("COM3");
    add(QStringLiteral("4711"), 0, RecordOutcome::Kind::Done, com3, true);         // 1
    add(QStringLiteral("4711"), 1, RecordOutcome::Kind::Done, com3, true);         // 2 write
    add(QStringLiteral("0815"), 2, RecordOutcome::Kind::Done, com3, true);         // 3
    add(QString(), 4, RecordOutcome::Kind::Done, com3, true);                      // 4 no unit
    add(QStringLiteral("4711"), 6, RecordOutcome::Kind::Failed, com3, false);      // 5
    add(QString(), 8, RecordOutcome::Kind::Done, QStringLiteral("COM4"), true);    // 6 no unit
    add(QStringLiteral("0815"), 3, RecordOutcome::Kind::Refused, com3, true);      // 7
    add(QStringLiteral("9001"), 5, RecordOutcome::Kind::Failed, com3, false);      // 8 no block
    return history;
}

/**
 * A store as version 2 made it, by its own statements, holding versionTwoHistory() chained
 * as its appends chained it.
 */
QList<UnitRecord> makeVersionTwo(const records::RecordsLocation& location, Backend backend) {
    // SQLite creates a missing file but not a missing folder, and the fixture's path lies in a
    // subfolder that nothing has made yet.
    if (backend == Backend::Sqlite) {
        QDir().mkpath(QFileInfo(location.path).absolutePath());
    }
    RawConnection raw(location);
    // The two databases name their integer and byte types differently; these words fill %1 and %2
    // in the table below, %2 for both block columns.
    const QString number =
        backend == Backend::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    const QString bytes =
        backend == Backend::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    // The column order matters, because the insert below names no columns and fills them by
    // position. There is no unit_summary table here: making it is the migration's work. The head
    // starts as '0' and is set once the records are in.
    raw.exec({
        QStringLiteral("CREATE TABLE tavrel_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE unit_records ("
            "number %1 PRIMARY KEY, recorded_at TEXT NOT NULL, unit_id TEXT NOT NULL, "
            "operator_name TEXT NOT NULL, host TEXT NOT NULL, program_version TEXT NOT NULL, "
            "command TEXT NOT NULL, port TEXT NOT NULL, device TEXT NOT NULL, "
            "usb_manufacturer TEXT NOT NULL DEFAULT '', usb_product TEXT NOT NULL DEFAULT '', "
            "usb_serial TEXT NOT NULL DEFAULT '', "
            "outcome TEXT NOT NULL, failure TEXT NOT NULL, cause TEXT NOT NULL, "
            "findings TEXT NOT NULL, frames INTEGER NOT NULL, "
            "block_before %2, block_before_sha256 TEXT NOT NULL, "
            "block_after %2, block_after_sha256 TEXT NOT NULL, "
            "changed_fields TEXT NOT NULL, "
            "previous_sha256 TEXT NOT NULL, record_sha256 TEXT NOT NULL)")
            .arg(number, bytes),
        QStringLiteral("CREATE INDEX unit_records_by_unit ON unit_records (unit_id, number)"),
        QStringLiteral("INSERT INTO tavrel_meta (name, value) VALUES ('head', '0')"),
        QStringLiteral("INSERT INTO tavrel_meta (name, value) VALUES ('schema', '2')"),
    });
    QList<UnitRecord> history = versionTwoHistory();
    QByteArray previous;
    // Builds the chain in order. Number, time and previous digest are set before the digest is
    // taken, since a value changed afterwards would no longer be the one the digest was made from.
    for (qsizetype i = 0; i < history.size(); ++i) {
        UnitRecord& record = history[i];
        record.number = i + 1;
        // Fixed times one minute apart, so that each run makes the same records: record 1 at 08:00
        // UTC, record 8 at 08:07.
        record.time = QDateTime(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc()).addSecs(60 * i);
        record.previousSha256 = previous;
        record.sha256 = records::recordDigest(record);
        // Written out by hand instead of by the store's code, so it has to say the same as the
        // record's changedFields; otherwise the record read back would not equal the one in the
        // returned history.
        const QString fields = record.changedFields.isEmpty()
                                   ? QStringLiteral("[]")
                                   : QStringLiteral("[[\"Sensitivity 1\",\"40\",\"41\"]]");
        const QString failure = record.outcome.failure.isEmpty() ? QStringLiteral("")
                                                                 : record.outcome.failure;
        // Fourteen bound values run from the number to the failure, then come three literals for
        // cause, findings and frames, then seven bound values from the first block to the record's
        // own digest: 24 columns in all. The values below must keep this order.
        raw.exec(QStringLiteral(
                     "INSERT INTO unit_records VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "'', '[]', 0, ?, ?, ?, ?, ?, ?, ?)"),
                 {record.number, records::storedTime(record.time), record.unit.isEmpty()
                                                                      ? QStringLiteral("")
                                                                      : record.unit,
                  record.operatorName, record.host, record.programVersion, record.command,
                  record.port, record.device, record.usbManufacturer, record.usbProduct,
                  record.usbSerialNumber, records::outcomeWord(record.outcome.kind), failure,
                  blockColumn(record.blockBefore), hex(records::blockSha256(record.blockBefore)),
                  blockColumn(record.blockAfter), hex(records::blockSha256(record.blockAfter)),
                  fields, hex(record.previousSha256), hex(record.sha256)});
        // Carried into the next round, where it becomes the following record's previousSha256.
        // Record 1 has found it empty.
        previous = record.sha256;
    }
    // The head holds the count and the last record's digest, parted by a blank: here "8 " and the
    // digest of record 8. It is what ties the end of the chain down.
    raw.exec(QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
             {QStringLiteral("%1 %2").arg(history.size()).arg(hex(previous))});
    // The copies returned have their numbers, times and digests filled in, so a test can compare a
    // record read from the store with them as a whole.
    return history;
}

// Reduces an answer to its record numbers, in the order given. A failed answer marks the test as
// failed and yields an empty list, so value() is not called on an error and the caller can still
// go on.
QList<qint64> numbers(const records::RecordsResult<QList<UnitRecord>>& found) {
    EXPECT_TRUE(found.ok()) << found.error().message.toStdString();
    QList<qint64> list;
    if (found.ok()) {
        for (const UnitRecord& record : found.value()) {
            list.append(record.number);
        }
    }
    return list;
}

/** The summary's rows as "unit|port latest done", in a stable order. */
QStringList summaryRows(RawConnection& raw) {
    // Sorting by latest gives a fixed order, as no two rows of these tests share a latest record.
    // "4711| 5 2" reads: unit 4711, no port key, latest record 5, latest done block 2. "|COM3 4 -"
    // is the row for records without a unit on COM3, with NULL shown as a dash.
    QSqlQuery query(raw.database());
    EXPECT_TRUE(query.exec(QStringLiteral(
        "SELECT unit_id, port_key, latest, latest_done_block FROM unit_summary ORDER BY latest")));
    QStringList rows;
    while (query.next()) {
        rows << QStringLiteral("%1|%2 %3 %4")
                    .arg(query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toString(),
                         query.value(3).isNull() ? QStringLiteral("-") : query.value(3).toString());
    }
    return rows;
}

// Writes the old store by hand, lets the opening migrate it, then compares the summary, both
// questions across units and the check with what the eight records call for. A last append shows
// that the migrated rows can be moved on.
TEST_P(RecordSummaryTest, TheMigrationFromVersionTwoBuildsTheSummaryFromTheRecords) {
    const QList<UnitRecord> history = makeVersionTwo(location_, GetParam());
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    {
        // The scope ends this second connection before the store is used further, so the two do
        // not overlap during the append below.
        RawConnection raw(location_);
        EXPECT_EQ(raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'"))
                      .toString(),
                  QString::number(RecordStore::kSchemaVersion));
        // 4711's latest is a failure without a block, 0815's a refusal: their latest done
        // blocks are older records; 9001 has none.
        EXPECT_EQ(summaryRows(raw), (QStringList{"|COM3 4 -", "4711| 5 2", "|COM4 6 -",
                                                 "0815| 7 3", "9001| 8 -"}));
    }
    // Newest first, one record for each summary row. The two groups without a unit count here,
    // with records 6 and 4.
    EXPECT_EQ(numbers(store->latestOfEveryUnit()), (QList<qint64>{8, 7, 6, 5, 4}));
    // Only 0815 and 4711 have a done block in the summary. Records 4 and 6 are done and have
    // blocks, but belong to no unit, and their rows hold none.
    EXPECT_EQ(numbers(store->latestDoneBlocks()), (QList<qint64>{3, 2}));
    records::RecordsResult<QList<UnitRecord>> latest = store->latestOfEveryUnit();
    ASSERT_TRUE(latest.ok());
    // Position 1 of the answer is record 7, which is history[6] because the list counts from 0.
    // Comparing the whole record covers the columns that the number alone would not.
    EXPECT_EQ(latest->at(1), history[6]) << "the record as it was written";

    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, 8);
    // Five rows, not three: units 4711, 0815 and 9001, and the ports COM3 and COM4 standing in for
    // the records without a unit.
    EXPECT_EQ(check->units, 5);

    // Appends go on from the migrated summary.
    UnitRecord next = sampleRecord(QStringLiteral("9001"), 10);
    // This becomes record 9. Unit 9001 had no done block until now, so 9 joins the done blocks at
    // the front, while in the other answer it takes the place of record 8.
    ASSERT_TRUE(store->append(next).ok());
    EXPECT_EQ(numbers(store->latestDoneBlocks()), (QList<qint64>{9, 3, 2}));
    EXPECT_EQ(numbers(store->latestOfEveryUnit()), (QList<qint64>{9, 7, 6, 5, 4}));
    check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
}

// The migration has to be all or nothing: after it fails, the schema still reads 2 and the eight
// records are still there. Only the table made here beforehand has been added.
TEST_P(RecordSummaryTest, AMigrationThatFailsLeavesTheVersionTwoStoreAsItWas) {
    makeVersionTwo(location_, GetParam());
    {
        // A table of that name already there makes the migration's first statement fail.
        RawConnection raw(location_);
        raw.exec({QStringLiteral("CREATE TABLE unit_summary (x TEXT)")});
    }
    records::RecordsResult<std::unique_ptr<RecordStore>> store = RecordStore::open(location_);
    ASSERT_FALSE(store.ok());
    // The kind is checked as well as the failure, so that a store that could not be opened for
    // another reason does not pass for a failed migration.
    EXPECT_EQ(store.error().kind, RecordsError::Kind::Migration);
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QStringLiteral("2"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM unit_records")).toInt(), 8);
}

// One way to make the summary disagree with the records, and what the check must then say. The
// statements run in order over an intact store, and said is a part of the check's description, not
// the whole of it.
struct SummaryFault {
    const char* name;
    QStringList statements;
    // Where the records have a matching one, it is theirs: with latest moved back to 1, the check
    // names 5. For a row whose unit has no records it is the summary's own number, such as 3 for
    // the made-up unit 7777.
    qint64 record;  // the record the check names
    const char* said;
};

// Over the store of appendedHistory(): 4711's latest is 5 and its latest done block 2.
const SummaryFault kSummaryFaults[] = {
    {"LatestMovedBack",
     {"UPDATE unit_summary SET latest = 1 WHERE unit_id = '4711'"},
     5,
     "unit 4711 has record 1 as its latest in the summary, the records record 5"},
    {"DoneBlockForgotten",
     {"UPDATE unit_summary SET latest_done_block = NULL WHERE unit_id = '4711'"},
     2,
     "unit 4711 has none as its latest done block in the summary, the records record 2"},
    {"UnitGone", {"DELETE FROM unit_summary WHERE unit_id = '0815'"}, 7, "unit 0815 is missing"},
    {"UnitMadeUp",
     {"INSERT INTO unit_summary VALUES ('7777', '', 3, 3)"},
     3,
     "unit 7777 is in the summary (latest record 3) but has no records"},
    {"PortOfARecordWithoutAUnit",
     {"UPDATE unit_summary SET latest = 4 WHERE port_key = 'COM4'"},
     6,
     "port COM4 (records without a unit) has record 4"},
    // The newest record removed and the head moved back over it, the summary left.
    {"NewestRemoved",
     {"DELETE FROM unit_records WHERE number = 8",
      "UPDATE tavrel_meta SET value = (SELECT '7 ' || record_sha256 FROM unit_records WHERE "
      "number = 7) WHERE name = 'head'"},
     8,
     "unit 9001 is in the summary (latest record 8) but has no records"},
};

// First shows that appends keep the same summary as the migration builds, then damages the tables
// one case at a time and expects the check to name the damage. The opening of the store must
// succeed each time, since finding the fault is the check's part.
TEST_P(RecordSummaryTest, AppendsKeepTheSummaryAndTheCheckProvesItAgainstTheRecords) {
    QList<UnitRecord> history = versionTwoHistory();
    {
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        // One at a time and several in one transaction keep it alike.
        ASSERT_TRUE(store->append(history.first()).ok());
        records::RecordsResult<QList<UnitRecord>> rest = store->append(history.mid(1));
        ASSERT_TRUE(rest.ok()) << rest.error().message.toStdString();
        EXPECT_EQ(numbers(rest), (QList<qint64>{2, 3, 4, 5, 6, 7, 8}));
        // Inside a batch each record must still link to the one just before it: record 8 carries
        // the digest of record 7, which was made in the same call.
        EXPECT_EQ(rest->last().previousSha256, rest->at(rest->size() - 2).sha256);
        RawConnection raw(location_);
        EXPECT_EQ(summaryRows(raw), (QStringList{"|COM3 4 -", "4711| 5 2", "|COM4 6 -",
                                                 "0815| 7 3", "9001| 8 -"}));
        records::RecordsResult<ChainCheck> check = store->check();
        ASSERT_TRUE(check.ok());
        EXPECT_TRUE(check->whole()) << check->describe().toStdString();
        EXPECT_EQ(check->units, 5);
        EXPECT_TRUE(check->describe().contains(QStringLiteral("the latest of each of 5 units")))
            << check->describe().toStdString();
    }
    RawConnection raw(location_);
    // The copies hold the rows but not the keys and indexes, as CREATE TABLE AS does not take
    // those over. Restoring therefore empties and refills the original tables instead of replacing
    // them.
    raw.exec({QStringLiteral("CREATE TABLE kept AS SELECT * FROM unit_summary"),
              QStringLiteral("CREATE TABLE kept_records AS SELECT * FROM unit_records"),
              QStringLiteral("CREATE TABLE kept_meta AS SELECT * FROM tavrel_meta")});
    for (const SummaryFault& fault : kSummaryFaults) {
        SCOPED_TRACE(fault.name);
        raw.exec(fault.statements);
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<ChainCheck> check = store->check();
        ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
        // The kind of fault matters as much as finding one: a break in the chain reported here
        // would mean that the case had damaged more than the summary's agreement with the records.
        EXPECT_EQ(check->fault, ChainCheck::Fault::Summary) << check->describe().toStdString();
        EXPECT_EQ(check->record, fault.record) << check->describe().toStdString();
        EXPECT_TRUE(check->describe().contains(QString::fromUtf8(fault.said)))
            << check->describe().toStdString();
        // The store is closed before its tables are rewritten, so that no connection of its own is
        // in the way of the raw one.
        store.reset();
        // All three tables are put back, not the summary alone, because a case may also change the
        // records and the head. Each case thus starts from the same eight records.
        raw.exec({QStringLiteral("DELETE FROM unit_summary"),
                  QStringLiteral("INSERT INTO unit_summary SELECT * FROM kept"),
                  QStringLiteral("DELETE FROM unit_records"),
                  QStringLiteral("INSERT INTO unit_records SELECT * FROM kept_records"),
                  QStringLiteral("DELETE FROM tavrel_meta"),
                  QStringLiteral("INSERT INTO tavrel_meta SELECT * FROM kept_meta")});
    }
}

// The questions can hand their records to a function one by one. The test covers order, stopping
// early, and that a changed record anywhere in the answer keeps the whole answer back.
TEST_P(RecordSummaryTest, LongAnswersComeOneRecordAtATimeAndNoneWhenOneWasChanged) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(versionTwoHistory()).ok());

    QList<qint64> given;
    // Makes a sink that notes each number and returns whether it wants more. With take(2), the
    // first record leaves 1 < 2, so it goes on; the second leaves 2 < 2, which is false, and the
    // answer ends. The list is shared, hence the clear() before each question.
    const auto take = [&given](int stopAfter) {
        return [&given, stopAfter](const UnitRecord& record) {
            given.append(record.number);
            return given.size() < stopAfter;
        };
    };
    EXPECT_FALSE(store->unitHistory(QStringLiteral("4711"), take(100)).failed());
    EXPECT_EQ(given, (QList<qint64>{5, 2, 1}));
    given.clear();
    EXPECT_FALSE(store->latestOfEveryUnit(take(2)).failed());
    EXPECT_EQ(given, (QList<qint64>{8, 7})) << "the sink stops the answer";
    given.clear();
    EXPECT_FALSE(store->latestDoneBlocks(take(100)).failed());
    EXPECT_EQ(given, (QList<qint64>{3, 2}));

    // The oldest of the answer changed: the sink is given none of it.
    RawConnection raw(location_);
    // Record 1 comes last in 4711's answer of 5, 2, 1. A store that proved each record only as it
    // handed it over would have given 5 and 2 before noticing, so the empty list shows that the
    // proof comes first.
    raw.exec({QStringLiteral("UPDATE unit_records SET operator_name = 'eve' WHERE number = 1")});
    given.clear();
    const RecordsError history = store->unitHistory(QStringLiteral("4711"), take(100));
    EXPECT_EQ(history.kind, RecordsError::Kind::Tampered) << history.message.toStdString();
    EXPECT_TRUE(given.isEmpty());
    // Record 4 is the last of the latest records, 8, 7, 6, 5, 4. Record 1 is still changed but not
    // part of this answer, so the message has to name record 4.
    raw.exec({QStringLiteral("UPDATE unit_records SET operator_name = 'eve' WHERE number = 4")});
    const RecordsError latest = store->latestOfEveryUnit(take(100));
    EXPECT_EQ(latest.kind, RecordsError::Kind::Tampered) << latest.message.toStdString();
    EXPECT_TRUE(latest.message.contains(QStringLiteral("record 4")));
    EXPECT_TRUE(given.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordSummaryTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// Stored times are read as UTC, whatever zone the bench's system is in, and only in the one
// shape the store writes.
TEST(StoredTime, ReadsTheStoredShapeAsUtcInAnyLocalZone) {
    // A null value means that TZ was not set at all, which the end of the test must be able to
    // tell from a value that is set but empty.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Pacific/Chatham");  // +12:45 or +13:45, with summer time
    // Makes the C library take over the changed variable; without it, local time could go on using
    // the zone read earlier.
    tzset();
    const QDateTime read = records::timeFromStored(QStringLiteral("2024-03-31T01:59:59.999Z"));
    // In this zone the offset on that day is +13:45, so text wrongly read as local time would come
    // out as 12:14:59.999 UTC on the day before.
    EXPECT_EQ(read, QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59, 999), QTimeZone::utc()));
    EXPECT_EQ(records::storedTime(read), QStringLiteral("2024-03-31T01:59:59.999Z"));
    EXPECT_EQ(read.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QStringLiteral("2024-03-31 01:59:59"));
    // Most of these depart from the stored shape in one way: no milliseconds, a blank for the T,
    // month 13, 30 February, hour 24, a sign for the Z, a letter in the month, a blank at the end.
    // A lenient ISO parser could take some of them, hour 24 for one as the next midnight.
    for (const char* unreadable :
         {"", "2024-03-31T01:59:59Z", "2024-03-31 01:59:59.999Z", "2024-13-01T00:00:00.000Z",
          "2024-02-30T00:00:00.000Z", "2024-03-31T24:00:00.000Z", "2024-03-31T01:59:59.999+",
          "2024-0a-31T01:59:59.999Z", "2024-03-31T01:59:59.999Z "}) {
        EXPECT_FALSE(records::timeFromStored(QString::fromLatin1(unreadable)).isValid())
            << unreadable;
    }
    // The environment belongs to the whole process, so the former zone is put back for the tests
    // that run later, and the second tzset() makes it take effect.
    if (zone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone);
    }
    tzset();
}

}  // namespace
}  // namespace tavrel::test

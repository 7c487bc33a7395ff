// The store against real databases: the schema on first use, records read back as written,
// the queries a bench asks, and a history changed behind the program's back.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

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

using RecordStoreTest = RecordsBackendTest;

// A failed append is reported with EXPECT, since gtest's ASSERT macros need a function returning
// void. The test then goes on with an empty record, so later comparisons of number or digest fail
// as well; the first failure printed is the one that holds the store's own message.
UnitRecord append(RecordStore& store, const UnitRecord& record) {
    records::RecordsResult<UnitRecord> stored = store.append(record);
    EXPECT_TRUE(stored.ok()) << stored.error().message.toStdString();
    return stored.ok() ? stored.value() : UnitRecord{};
}

TEST_P(RecordStoreTest, CreatesTheSchemaWithItsVersionOnFirstUse) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    if (GetParam() == Backend::Sqlite) {
        EXPECT_TRUE(QFileInfo::exists(location_.path)) << "the folder is made as well";
    }
    // A second connection reads the tables while the store is still open, so what is checked is
    // what reached the database and not what the store says about itself.
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QString::number(RecordStore::kSchemaVersion));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM unit_records")).toInt(), 0);
    if (GetParam() == Backend::Sqlite) {
        // SQLite keeps WAL mode in the file itself, so a connection that never set it still
        // reports it.
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(),
                  QStringLiteral("wal"));
    }
    // The store is let go before the next one is opened. With the assignment alone, openStore()
    // would run first and both stores would be open at once.
    store.reset();

    // Opened again, the schema is found, not made twice.
    store = openStore();
    ASSERT_TRUE(store);
    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    // An empty history counts as whole, with no records checked, and is not an error.
    EXPECT_TRUE(check->whole());
    EXPECT_EQ(check->checked, 0);
}

TEST_P(RecordStoreTest, ARecordReadsBackAsItWasWrittenAndChainsToTheOneBefore) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    UnitRecord given = sampleRecord(QStringLiteral("4711"), 1);
    // The time is given eight hours ahead of UTC and with milliseconds: 14:03:07.250 at +8 h is
    // 06:03:07.250 UTC, the text expected below. A store that dropped the offset or the fraction
    // would fail here.
    given.time = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 250), QTimeZone(3600 * 8));
    // The findings hold text with spaces and text outside ASCII, so their way into a single column
    // and back has to keep both.
    given.outcome = {RecordOutcome::Kind::Refused, {}, {}, {"band low above band high", "é 中"}, 0};
    // The old text is null and the new one empty, the two ways a field can have nothing in it.
    given.changedFields.append({QStringLiteral("Squelch"), QString(), QStringLiteral("")});

    // This append comes first so that the record under test has a predecessor to chain to; a first
    // record has an empty previous digest.
    const UnitRecord first = append(*store, sampleRecord(QStringLiteral("4711"), 0));
    const UnitRecord stored = append(*store, given);
    EXPECT_EQ(first.number, 1);
    EXPECT_TRUE(first.previousSha256.isEmpty());
    EXPECT_TRUE(first.time.isValid()) << "a record without a time gets the time of its append";
    EXPECT_EQ(stored.number, 2);
    EXPECT_EQ(stored.previousSha256, first.sha256);
    // QDateTime compares moments and not zones, so this holds whether the time comes back in UTC
    // or at +8 h. The text form on the next line pins down the UTC spelling.
    EXPECT_EQ(stored.time, given.time);
    EXPECT_EQ(records::storedTime(stored.time), QStringLiteral("2024-05-01T06:03:07.250Z"));

    records::RecordsResult<UnitRecord> read = store->record(2);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    // What is expected is the record as given plus what the store fills in: its number, the digest
    // of the record before and its own digest. A field lost on the way through the database shows
    // up in the comparison.
    UnitRecord expected = given;
    expected.number = 2;
    expected.previousSha256 = first.sha256;
    expected.sha256 = stored.sha256;
    expected.changedFields.last().oldText = QStringLiteral("");
    EXPECT_EQ(read.value(), expected);
    EXPECT_EQ(read->blockAfter, given.blockAfter);

    RawConnection raw(location_);
    // The digest of the block has a column of its own, as text, and must match the digest taken
    // from the bytes the test handed in.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT block_before_sha256 FROM unit_records WHERE "
                                       "number = 2"))
                  .toString()
                  .toLatin1(),
              records::blockSha256(given.blockBefore));

    // Two records were appended, so 3 is the first number past the end. The answer is the NotFound
    // kind, not an empty record.
    const records::RecordsResult<UnitRecord> missing = store->record(3);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, RecordsError::Kind::NotFound);
}

TEST_P(RecordStoreTest, AnswersWhatABenchAsksOfItsUnits) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    const QString unit = QStringLiteral("4711");
    // 1: a read that failed before any block came; 2: the read it came with; 3: a write.
    UnitRecord failed = sampleRecord(unit, 0);
    // Numbers follow the order of the appends, and the expected lists below rest on it: 1 failed,
    // 2 cameWith, 3 otherUnit, 4 written, 5 unnamedA, 6 unnamedB, 7 latest, 8 latestOnCom4. An
    // append put in between shifts the numbers after it.
    failed.outcome = {RecordOutcome::Kind::Failed, "no answer", "echo only", {}, 0};
    // Without this block record 1 has none from before the command, which is what makes
    // firstRecord and firstRecordWithBlock give different answers below.
    failed.blockBefore.reset();
    append(*store, failed);
    const UnitRecord cameWith = append(*store, sampleRecord(unit, 2));
    const UnitRecord otherUnit = append(*store, sampleRecord(QStringLiteral("0815"), 0));
    const UnitRecord written = append(*store, sampleRecord(unit, 3));
    UnitRecord unnamedA = sampleRecord(QString(), 4);
    unnamedA.port = QStringLiteral("COM4");
    append(*store, unnamedA);
    const UnitRecord unnamedB = append(*store, sampleRecord(QString(), 6));  // on COM3
    UnitRecord interrupted = sampleRecord(unit, 5);
    interrupted.outcome = {RecordOutcome::Kind::Interrupted, {}, {}, {}, 9};
    const UnitRecord latest = append(*store, interrupted);
    UnitRecord unnamedC = sampleRecord(QString(), 8);
    unnamedC.port = QStringLiteral("COM4");
    const UnitRecord latestOnCom4 = append(*store, unnamedC);

    // Reduces a result to its record numbers in the order found, so a wrong order fails as well as
    // a wrong set. A failed query is reported and gives an empty list.
    auto numbers = [](const records::RecordsResult<QList<UnitRecord>>& found) {
        EXPECT_TRUE(found.ok()) << found.error().message.toStdString();
        QList<qint64> list;
        if (found.ok()) {
            for (const UnitRecord& record : found.value()) {
                list.append(record.number);
            }
        }
        return list;
    };
    // Newest first, and with every outcome: 7, 4, 2, 1. Neither the failed nor the interrupted
    // record is left out.
    EXPECT_EQ(numbers(store->unitHistory(unit)),
              (QList<qint64>{latest.number, written.number, cameWith.number, 1}));
    // A unit never seen has an empty history and no error, whereas firstRecord for the same unit
    // answers NotFound.
    EXPECT_EQ(numbers(store->unitHistory(QStringLiteral("9999"))), QList<qint64>{});
    // Records without a unit id are told apart by port. On COM4 record 8 hides 5, while 6 on COM3
    // stays, so the list is 8, 7, 6, 3.
    EXPECT_EQ(
        numbers(store->latestOfEveryUnit()),
        (QList<qint64>{latestOnCom4.number, latest.number, unnamedB.number, otherUnit.number}));
    // Only finished commands on named units count here. The interrupted record 7 is passed over,
    // so unit 4711 answers with 4, and the unnamed 5, 6 and 8 do not appear.
    EXPECT_EQ(numbers(store->latestDoneBlocks()),
              (QList<qint64>{written.number, otherUnit.number}));

    records::RecordsResult<UnitRecord> first = store->firstRecord(unit);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->number, 1);
    records::RecordsResult<UnitRecord> withBlock = store->firstRecordWithBlock(unit);
    ASSERT_TRUE(withBlock.ok());
    // Record 1 is the unit's first but came without a block, so the answer is record 2.
    EXPECT_EQ(withBlock->number, cameWith.number);
    EXPECT_EQ(withBlock->blockFound(), cameWith.blockBefore);
    EXPECT_EQ(store->firstRecord(QStringLiteral("9999")).error().kind,
              RecordsError::Kind::NotFound);
}

TEST_P(RecordStoreTest, RefusesADatabaseOfANewerSchemaAndLeavesItAlone) {
    // The store made here is a temporary that ends with this statement. The schema exists
    // afterwards, and no store is open while the version is changed.
    ASSERT_TRUE(openStore());
    {
        RawConnection raw(location_);
        // Any version above kSchemaVersion would do; 99 leaves room for the schema to grow without
        // touching this test.
        raw.exec({QStringLiteral("UPDATE tavrel_meta SET value = '99' WHERE name = 'schema'")});
    }
    // Opened directly and not through openStore(), because the error itself is what the test looks
    // at.
    records::RecordsResult<std::unique_ptr<RecordStore>> store = RecordStore::open(location_);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().kind, RecordsError::Kind::NewerSchema);
    EXPECT_TRUE(store.error().message.contains(QStringLiteral("schema version 99")))
        << store.error().message.toStdString();
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QStringLiteral("99"));
}

/** A digest as a column holds it: text, empty and never NULL. */
QString hex(const QByteArray& digest) {
    // Qt binds a null QString as SQL NULL, which the NOT NULL digest columns would refuse. The
    // first record has no previous digest, so it needs this.
    return digest.isEmpty() ? QStringLiteral("") : QString::fromLatin1(digest);
}

/** A database as version 1 made it, without the adapter's identity, holding two records. */
void makeVersionOne(const records::RecordsLocation& location, Backend backend,
                    const QStringList& extraColumns = {}) {
    // SQLite creates a missing file but not a missing folder.
    if (backend == Backend::Sqlite) {
        QDir().mkpath(QFileInfo(location.path).absolutePath());
    }
    RawConnection raw(location);
    const QString bytes =
        backend == Backend::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    // %1 is the backend's type for bytes and fills both block columns. %2 adds extraColumns behind
    // the last column, or nothing. This text must stay as version 1 had it: if it followed the
    // current schema, there would be nothing left to migrate.
    raw.exec(
        {QStringLiteral("CREATE TABLE tavrel_meta (name TEXT PRIMARY KEY, value TEXT NOT "
                        "NULL)"),
         QStringLiteral("CREATE TABLE unit_records (number BIGINT PRIMARY KEY, "
                        "recorded_at TEXT NOT NULL, unit_id TEXT NOT NULL, operator_name "
                        "TEXT NOT NULL, host TEXT NOT NULL, program_version TEXT NOT NULL, "
                        "command TEXT NOT NULL, port TEXT NOT NULL, device TEXT NOT NULL, "
                        "outcome TEXT NOT NULL, failure TEXT NOT NULL, cause TEXT NOT NULL, "
                        "findings TEXT NOT NULL, frames INTEGER NOT NULL, block_before %1, "
                        "block_before_sha256 TEXT NOT NULL, block_after %1, "
                        "block_after_sha256 TEXT NOT NULL, changed_fields TEXT NOT NULL, "
                        "previous_sha256 TEXT NOT NULL, record_sha256 TEXT NOT NULL%2)")
             .arg(bytes, extraColumns.isEmpty()
                             ? QString()
                             : QStringLiteral(", ") + extraColumns.join(QStringLiteral(", ")))});
    QByteArray previous;
    for (int number = 1; number <= 2; ++number) {
        UnitRecord record = sampleRecord(QStringLiteral("4711"), number);
        // The version 1 table has no columns for these three, so they must be empty before the
        // digest is taken. Otherwise the digest would cover values that cannot be read back.
        record.usbManufacturer.clear();
        record.usbProduct.clear();
        record.usbSerialNumber.clear();
        record.number = number;
        record.time = QDateTime(QDate(2023, 1, number), QTime(8, 0), QTimeZone::utc());
        record.previousSha256 = previous;
        // The digest comes last, once number, time and previous digest are set. A field set after
        // it would make the record look changed to check().
        record.sha256 = records::recordDigest(record);
        // A record without a block after the command gets a typed null, stored as NULL. Otherwise
        // the 256 bytes are copied into the value.
        QVariant after = record.blockAfter
                             ? QVariant(QByteArray(
                                   reinterpret_cast<const char*>(record.blockAfter->data()), 256))
                             : QVariant(QMetaType(QMetaType::QByteArray));
        // The columns are named, so extraColumns stay NULL in these rows. The fixed values, such
        // as 'done' and the empty findings, and the changed fields spelled out below must say the
        // same as the sample record, because the digest was taken from that record and not from
        // this row.
        raw.exec(
            QStringLiteral("INSERT INTO unit_records (number, recorded_at, unit_id, "
                           "operator_name, host, program_version, command, port, device, "
                           "outcome, failure, cause, findings, frames, block_before, "
                           "block_before_sha256, block_after, block_after_sha256, "
                           "changed_fields, previous_sha256, record_sha256) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, 'done', '', '', '[]', 0, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            {number, records::storedTime(record.time), record.unit, record.operatorName,
             record.host, record.programVersion, record.command, record.port, record.device,
             QByteArray(reinterpret_cast<const char*>(record.blockBefore->data()), 256),
             hex(records::blockSha256(record.blockBefore)), after,
             hex(records::blockSha256(record.blockAfter)),
             record.changedFields.isEmpty() ? QStringLiteral("[]")
                                            : QStringLiteral("[[\"Sensitivity 1\",\"40\",\"41\"]]"),
             hex(record.previousSha256), hex(record.sha256)});
        // Carries the chain forward: record 2 stores the digest of record 1, and after the loop
        // this is the digest of the last record, which the head needs.
        previous = record.sha256;
    }
    raw.exec({QStringLiteral("INSERT INTO tavrel_meta VALUES ('schema', '1')")});
    // The head is the last record's number, a space and its digest, so here it begins with "2 ".
    // It has to agree with the last row inserted.
    raw.exec(QStringLiteral("INSERT INTO tavrel_meta VALUES ('head', ?)"),
             {QStringLiteral("2 ") + QString::fromLatin1(previous)});
}

TEST_P(RecordStoreTest, BringsAnOlderSchemaUpToDateWithItsHistoryWhole) {
    makeVersionOne(location_, GetParam());
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QString::number(RecordStore::kSchemaVersion));

    records::RecordsResult<UnitRecord> old = store->record(2);
    ASSERT_TRUE(old.ok()) << old.error().message.toStdString();
    // A record from before the USB columns existed reads back with an empty manufacturer and is
    // not an error.
    EXPECT_EQ(old->usbManufacturer, QString());
    records::RecordsResult<UnitRecord> write = store->record(1);
    ASSERT_TRUE(write.ok()) << write.error().message.toStdString();
    // Record 1 was made with a changed field written as JSON by hand, so this shows that the old
    // text form is still understood.
    EXPECT_EQ(write->changedFields, sampleRecord(QStringLiteral("4711"), 1).changedFields);
    UnitRecord next = sampleRecord(QStringLiteral("4711"), 3);
    // Appending after the migration has to go on from the old head: number 3, linked to the digest
    // version 1 gave record 2.
    const UnitRecord stored = append(*store, next);
    EXPECT_EQ(stored.number, 3);
    EXPECT_EQ(stored.previousSha256, old->sha256);
    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    // Whole over all 3 records means that digests made under version 1 still match after the new
    // columns came in. A new field that altered the digest of old records would break this.
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, 3);
}

TEST_P(RecordStoreTest, AMigrationThatFailsLeavesTheOlderDatabaseAsItWas) {
    // A column of the new version already there makes its ALTER fail half-way through.
    makeVersionOne(location_, GetParam(), {QStringLiteral("usb_product TEXT")});
    records::RecordsResult<std::unique_ptr<RecordStore>> store = RecordStore::open(location_);
    ASSERT_FALSE(store.ok());
    // A failed migration has an error kind of its own, and its message tells the user that the
    // database was left alone.
    EXPECT_EQ(store.error().kind, RecordsError::Kind::Migration);
    EXPECT_TRUE(store.error().message.contains(QStringLiteral("left as it was")));

    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QStringLiteral("1"));
    // The first ALTER, which had worked, was undone with the rest.
    QSqlQuery query(raw.database());
    EXPECT_FALSE(query.exec(QStringLiteral("SELECT usb_manufacturer FROM unit_records")));
}

/** Builds a record's digest anew for a forged row, as someone who knew the format would. */
QString forgedDigest(UnitRecord record) {
    // The record passed in still carries its old sha256. The forged cases below count on the new
    // digest not depending on that field.
    return QString::fromLatin1(records::recordDigest(record));
}

// One way of changing the history by hand and what check() must say of it. The function gets a raw
// connection and the three records as stored, so stored[1] is record 2; fault and record are the
// first break check() is to report.
struct Tampering {
    const char* name;
    std::function<void(RawConnection&, const QList<UnitRecord>&)> tamper;
    ChainCheck::Fault fault;
    qint64 record;
};

// Passes a single statement without values; statements with bound values call raw.exec directly.
void run(RawConnection& raw, const QString& statement) { raw.exec(QStringList{statement}); }

// Each case starts from a new history of exactly three records, made from samples 0, 1 and 2. The
// record numbers written into the SQL depend on that.
const Tampering kTamperings[] = {
    {"OperatorChanged",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         run(raw, QStringLiteral("UPDATE unit_records SET operator_name = 'lin' WHERE number = 2"));
     },
     ChainCheck::Fault::Changed, 2},
    {"ChangedFieldRewritten",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         // Record 2 comes from sample 1, whose field went from 40 to 41. The new text is still
         // well formed, so only the digest can give it away.
         run(raw, QStringLiteral("UPDATE unit_records SET changed_fields = "
                                 "'[[\"Sensitivity 1\",\"40\",\"45\"]]' WHERE number = 2"));
     },
     ChainCheck::Fault::Changed, 2},
    {"BlockBytesChanged",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         // The digest column beside the block is left as it was and no longer fits the bytes.
         run(raw,
             QStringLiteral("UPDATE unit_records SET block_before = block_after WHERE number = 2"));
     },
     ChainCheck::Fault::Changed, 2},
    {"BlockDigestChanged",
     [](RawConnection& raw, const QList<UnitRecord>& stored) {
         // The digest put in is a real one, but of record 1's block, so its form is right and only
         // its match with the bytes fails.
         raw.exec(QStringLiteral("UPDATE unit_records SET block_after_sha256 = ? WHERE number = 2"),
                  {QString::fromLatin1(records::blockSha256(stored[0].blockBefore))});
     },
     ChainCheck::Fault::Changed, 2},
    {"RemovedInTheMiddle",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         run(raw, QStringLiteral("DELETE FROM unit_records WHERE number = 2"));
     },
     ChainCheck::Fault::Removed, 2},
    {"LastRemoved",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         // Records 1 and 2 still form an unbroken chain, so no gap shows in the rows. The loss can
         // be told only from the head, which still ends at 3.
         run(raw, QStringLiteral("DELETE FROM unit_records WHERE number = 3"));
     },
     ChainCheck::Fault::Removed, 3},
    {"RenumberedOverTheGap",
     [](RawConnection& raw, const QList<UnitRecord>&) {
         // The deletion has to come first, as number is the primary key and 2 must be free. The
         // moved row also links to the record now gone, yet the expected fault is Changed: a
         // record's own digest is reported ahead of its link.
         run(raw, QStringLiteral("DELETE FROM unit_records WHERE number = 2"));
         run(raw, QStringLiteral("UPDATE unit_records SET number = 2 WHERE number = 3"));
     },
     ChainCheck::Fault::Changed, 2},
    {"RewrittenWithItsDigestMadeAnew",
     [](RawConnection& raw, const QList<UnitRecord>& stored) {
         // Record 2 now agrees with its own digest and passes. The break shows one further on,
         // where record 3 still holds the old digest of 2.
         UnitRecord forged = stored[1];
         forged.operatorName = QStringLiteral("lin");
         raw.exec(QStringLiteral("UPDATE unit_records SET operator_name = 'lin', "
                                 "record_sha256 = ? WHERE number = 2"),
                  {forgedDigest(forged)});
     },
     ChainCheck::Fault::Unlinked, 3},
    // The next record relinked to the rewritten one: its own digest covers its link.
    {"RewrittenAndTheNextRelinked",
     [](RawConnection& raw, const QList<UnitRecord>& stored) {
         UnitRecord forged = stored[1];
         forged.operatorName = QStringLiteral("lin");
         const QString digest = forgedDigest(forged);
         raw.exec(QStringLiteral("UPDATE unit_records SET operator_name = 'lin', "
                                 "record_sha256 = ? WHERE number = 2"),
                  {digest});
         // The link from 3 to 2 fits again, but record 3's own digest was made with the old link
         // in it, so the fault moves from Unlinked to Changed. Hiding the change would mean
         // redoing every later record and the head.
         raw.exec(QStringLiteral("UPDATE unit_records SET previous_sha256 = ? WHERE number = 3"),
                  {digest});
     },
     ChainCheck::Fault::Changed, 3},
    {"AddedPastTheEnd",
     [](RawConnection& raw, const QList<UnitRecord>& stored) {
         // A copy of record 3 as number 4, with a right link and a right digest. Nothing is wrong
         // with the row itself; it is found because the head ends at 3.
         UnitRecord forged = stored[2];
         forged.number = 4;
         forged.previousSha256 = stored[2].sha256;
         // The INSERT names no columns, so the SELECT has to list them in the order of the table.
         // A new column in the schema has to be added here too, in its place.
         raw.exec(QStringLiteral("INSERT INTO unit_records SELECT 4, recorded_at, unit_id, "
                                 "operator_name, host, program_version, command, port, device, "
                                 "usb_manufacturer, usb_product, usb_serial, outcome, failure, "
                                 "cause, findings, frames, block_before, block_before_sha256, "
                                 "block_after, block_after_sha256, changed_fields, ?, ?, "
                                 "session, window_end, window_end_code, window_writes, "
                                 "window_duration_ms FROM unit_records WHERE number = 3"),
                  {QString::fromLatin1(forged.previousSha256), forgedDigest(forged)});
     },
     ChainCheck::Fault::Unlinked, 4},
};

TEST_P(RecordStoreTest, CheckNamesTheFirstRecordChangedOrRemovedBehindTheProgramsBack) {
    for (const Tampering& tampering : kTamperings) {
        // All cases share one test, so this puts the name of the case into each failure message.
        SCOPED_TRACE(tampering.name);
        QList<UnitRecord> stored;
        {
            std::unique_ptr<RecordStore> store = openStore();
            ASSERT_TRUE(store);
            for (int i = 0; i < 3; ++i) {
                stored.append(append(*store, sampleRecord(QStringLiteral("4711"), i)));
            }
            // Checking before the change makes sure that a fault found later comes from the
            // tampering and not from the way the records were written.
            records::RecordsResult<ChainCheck> before = store->check();
            ASSERT_TRUE(before.ok());
            EXPECT_TRUE(before->whole()) << before->describe().toStdString();
            EXPECT_EQ(before->checked, 3);
        }
        RawConnection raw(location_);
        tampering.tamper(raw, stored);
        {
            // Opening must succeed even on a changed history; it is check() that reports the
            // fault, as a result and not as an error.
            std::unique_ptr<RecordStore> store = openStore();
            ASSERT_TRUE(store);
            records::RecordsResult<ChainCheck> check = store->check();
            ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
            EXPECT_EQ(check->fault, tampering.fault) << check->describe().toStdString();
            EXPECT_EQ(check->record, tampering.record) << check->describe().toStdString();
        }
        // The cases share one database. Dropping both tables makes the next openStore() build the
        // schema anew and number from 1 again; with a leftover tavrel_meta the old head and
        // version would outlive their records.
        run(raw, QStringLiteral("DROP TABLE unit_records"));
        run(raw, QStringLiteral("DROP TABLE tavrel_meta"));
    }
}

TEST_P(RecordStoreTest, ARecordThatCannotBeReadBackIsAnErrorNotAGuess) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    append(*store, sampleRecord(QStringLiteral("4711"), 0));
    RawConnection raw(location_);
    // substr counts from 1 and works on bytes in both databases, so this cuts the block from 256
    // bytes to 255.
    run(raw, QStringLiteral("UPDATE unit_records SET block_before = substr(block_before, 1, 255)"));
    records::RecordsResult<UnitRecord> read = store->record(1);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, RecordsError::Kind::Corrupt);
    // The message has to name the record, so that a user with a long history knows which one is
    // damaged.
    EXPECT_TRUE(read.error().message.contains(QStringLiteral("record 1")));
}

// Two benches' first commands at once on a new file: both switch it to WAL, and the one that
// loses the race waits and goes on instead of failing with "database is locked".
TEST(SqliteRecordStore, TwoProgramsOpeningANewFileAtOnceBothGetIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The race exists only while the file is being created, so each round takes a new file name. A
    // single round could easily miss the overlap.
    for (int round = 0; round < 40; ++round) {
        records::RecordsLocation location;
        location.path = folder.filePath(QStringLiteral("records-%1.sqlite").arg(round));
        // A starting gate: each thread counts itself in and spins until both are there, so that
        // the two calls to open fall as close together as possible.
        std::atomic<int> ready{0};
        std::array<QString, 2> failures;
        auto open = [&](int which) {
            ++ready;
            while (ready.load() < 2) {
            }
            // The store lives and ends inside the thread that opened it, as Qt wants a database
            // connection used only in its own thread.
            records::RecordsResult<std::unique_ptr<RecordStore>> store =
                RecordStore::open(location);
            if (!store.ok()) {
                // Each thread writes only its own slot, so no lock is needed. Failures are kept as
                // text and judged on the main thread.
                failures[static_cast<std::size_t>(which)] = store.error().message;
            }
        };
        std::thread first(open, 0);
        std::thread second(open, 1);
        // Both joins come before the checks. They make the slots safe to read, and a failing
        // ASSERT leaves the function at once, which with a thread still joinable would end the
        // whole program.
        first.join();
        second.join();
        for (const QString& failure : failures) {
            ASSERT_TRUE(failure.isEmpty()) << "round " << round << ": " << failure.toStdString();
        }
    }
}

// Runs every TEST_P above once for each backend, with backendName supplying the suffix of the
// test's name. The SQLite race test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, RecordStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace tavrel::test

// Tuning sessions in the records: a store of schema version 3 brought to 4 with its records and
// their digests as they were, a session's records read back as written and proved by the check,
// the summary's latest done block moved by a session's end, and session columns changed behind
// the program's back found.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTimeZone>
#include <functional>

#include "RecordStore.h"
#include "RecordsBackend.h"
#include "RecordsTestSupport.h"
#include "SessionRecords.h"

namespace tavrel::test {
namespace {

using records::ChainCheck;
using records::RecordedBlock;
using records::RecordOutcome;
using records::RecordsError;
using records::RecordStore;
using records::SessionRecords;
using records::UnitRecord;
using records::WindowEnd;

using SessionStoreTest = RecordsBackendTest;

// Drives one scripted tuning session through SessionRecords and a RecordStore and checks what
// comes back. appendSession() lets SessionRecords build each record, appends it, and tells the
// session the number its start was given, which the later records carry. The store tests run on
// both backends: they read the session back, tamper with its rows over a raw connection and
// migrate a store stripped to version 3. Expected values follow from blockOf(1) and the script's
// edits, so changing the script moves record numbers, field texts and counts in several tests. The
// plain tests at the end use no database.
const QString kUnit = QStringLiteral("4711");

// Fills the block with a run that goes up by one from seed, the cast wrapping it past 255 to 0.
// With seed 1, byte 7 holds 8, byte 8 holds 9 and byte 9 holds 10: the old values the tests expect
// in changed fields.
RecordedBlock blockOf(std::uint8_t seed) {
    RecordedBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(seed + i);
    }
    return block;
}

/** Stands for the field model: one "byte N" per byte that differs. */
QList<records::ChangedField> byteChanges(const RecordedBlock& before, const RecordedBlock& after) {
    // Fields come in byte order with both values in decimal, so the lists the tests expect must
    // keep that order and form.
    QList<records::ChangedField> fields;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            fields.append({QStringLiteral("byte %1").arg(i), QString::number(before[i]),
                           QString::number(after[i])});
        }
    }
    return fields;
}

// What the session's records have in common: a sample record for the unit, less its block, since a
// block before must come from what the session itself read or wrote.
UnitRecord identity() {
    UnitRecord record = sampleRecord(kUnit, 0);
    record.blockBefore.reset();
    return record;
}

RecordedBlock withByte(RecordedBlock block, std::size_t at, std::uint8_t value) {
    block[at] = value;
    return block;
}

/**
 * A session as the session command appends it: came with A, the window reads A, writes B,
 * a write of C fails, reads B, writes D, is closed; the unit leaves with D.
 */
QList<UnitRecord> appendSession(RecordStore& store, const RecordOutcome& endOutcome = {}) {
    const RecordedBlock a = blockOf(1);
    const RecordedBlock b = withByte(a, 7, 99);
    const RecordedBlock c = withByte(b, 8, 98);
    // Built from b and not from c: the write of c fails, so its byte 8 must not show up in what
    // the unit leaves with.
    const RecordedBlock d = withByte(b, 9, 97);
    SessionRecords session(identity(), byteChanges);
    QList<UnitRecord> stored;
    // Appends one record and keeps it as the store gave it back, number included. A refused append
    // is reported and an empty record put in its place, so the indexes into the list stay the
    // same.
    const auto add = [&](const UnitRecord& record) {
        records::RecordsResult<UnitRecord> appended = store.append(record);
        EXPECT_TRUE(appended.ok()) << appended.error().message.toStdString();
        stored.append(appended.ok() ? appended.value() : UnitRecord{});
        return stored.last().number;
    };
    // The start's number exists only once the store has appended it, so the session learns it
    // here, before the first window record is made. With one record already in the store it is 2,
    // and the six records after the start carry session 2.
    session.started(add(session.start(a, {})));
    add(session.windowRead(a, {}));
    add(session.windowWrite(b, {}));
    add(session.windowWrite(c, {RecordOutcome::Kind::Failed,
                                QStringLiteral("port lost"),
                                QStringLiteral("the cable was pulled"),
                                {},
                                0}));
    add(session.windowRead(b, {}));
    add(session.windowWrite(d, {}));
    // The arguments run how, code, duration, while SessionEnd lists writes, duration, how, code.
    // The count of writes isn't passed: the session keeps it, 3 here with the failed one.
    add(session.end(d, WindowEnd::Closed, 0, 61'500, endOutcome));
    return stored;
}

TEST_P(SessionStoreTest, ASessionReadsBackAsItsCommandMadeItAndTheCheckProvesIt) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(sampleRecord(kUnit, 0)).ok());
    const QList<UnitRecord> session = appendSession(*store);
    ASSERT_EQ(session.size(), 7);
    const qint64 start = session.first().number;
    EXPECT_EQ(start, 2);

    const UnitRecord& first = session[0];
    EXPECT_EQ(first.command, records::kSessionCommand);
    // A start carries session 0 like a record outside a session; it is known by its command, and
    // the records after it point to its number.
    EXPECT_EQ(first.session, 0);
    EXPECT_EQ(first.blockBefore, blockOf(1));
    EXPECT_FALSE(first.blockAfter);
    for (qsizetype i = 1; i < session.size(); ++i) {
        EXPECT_EQ(session[i].session, start) << i;
    }
    const UnitRecord& write = session[2];
    EXPECT_EQ(write.command, records::kWindowWriteCommand);
    EXPECT_EQ(write.blockBefore, blockOf(1));
    EXPECT_EQ(write.changedFields, (QList<records::ChangedField>{{"byte 7", "8", "99"}}));
    // The failed write changed the radio in a way nobody knows: what it set out to change is
    // kept, and the session knows no block until the window reads one.
    const UnitRecord& failed = session[3];
    EXPECT_FALSE(failed.blockAfter);
    EXPECT_EQ(failed.changedFields, (QList<records::ChangedField>{{"byte 8", "9", "98"}}));
    // This is the write of D. The read just before it gave the session B again, so B is its block
    // before, though the write of C lay in between.
    EXPECT_EQ(session[5].blockBefore, withByte(blockOf(1), 7, 99));
    const UnitRecord& end = session.last();
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    // The end spans the whole session, from the block the unit came with to the one it leaves
    // with. Bytes 7 and 9 are therefore listed together, and byte 8, which was set only in the
    // failed write, isn't.
    EXPECT_EQ(end.blockBefore, blockOf(1));
    EXPECT_EQ(end.blockAfter, withByte(withByte(blockOf(1), 7, 99), 9, 97));
    EXPECT_EQ(end.changedFields,
              (QList<records::ChangedField>{{"byte 7", "8", "99"}, {"byte 9", "10", "97"}}));
    ASSERT_TRUE(end.sessionEnd);
    EXPECT_EQ(*end.sessionEnd, (records::SessionEnd{3, 61'500, WindowEnd::Closed, 0}));

    // What the store gives back is what was appended, session items and all.
    records::RecordsResult<QList<UnitRecord>> history = store->unitHistory(kUnit);
    ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
    ASSERT_EQ(history->size(), 8);
    // The history runs newest first and the session list oldest first: with 7 session records,
    // session[0] is met at index 6, and index 7 holds the record from before the session.
    for (qsizetype i = 0; i < session.size(); ++i) {
        EXPECT_EQ(history->at(session.size() - 1 - i), session[i]) << session[i].number;
    }
    records::RecordsResult<UnitRecord> latest = store->latestDoneBlock(kUnit);
    ASSERT_TRUE(latest.ok()) << latest.error().message.toStdString();
    EXPECT_EQ(latest->number, end.number);
    EXPECT_EQ(latest->blockHeld(), end.blockAfter);
    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, 8);
}

TEST_P(SessionStoreTest, AnEndThatFailedTheLimitsIsNoDoneBlockAsACheckThatFailedIsNone) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    const QList<UnitRecord> session =
        appendSession(*store, {RecordOutcome::Kind::Failed,
                               QStringLiteral("outside the limits of line.limits"),
                               QStringLiteral("Squelch = 9 (0..5)"),
                               {},
                               0});
    records::RecordsResult<UnitRecord> latest = store->latestDoneBlock(kUnit);
    ASSERT_TRUE(latest.ok()) << latest.error().message.toStdString();
    // The last write that went through holds the block the end read again.
    EXPECT_EQ(latest->number, session[5].number);
    // A failed end still keeps its block after, unlike a failed window write: the limits judge the
    // block, they don't make it unknown.
    EXPECT_EQ(latest->blockHeld(), session.last().blockAfter);
    EXPECT_EQ(store->latestDoneBlock(QStringLiteral("0815")).error().kind,
              RecordsError::Kind::NotFound);
    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
}

TEST_P(SessionStoreTest, ARecordNamingNoEarlierRecordAsItsSessionIsRefused) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    // The store is empty, so the record would get number 1. Session 1 would then name the record
    // itself, -1 is no record number and 5 lies ahead of the chain.
    for (qint64 session : {qint64{1}, qint64{-1}, qint64{5}}) {
        UnitRecord record = sampleRecord(kUnit, 1);
        record.session = session;
        records::RecordsResult<UnitRecord> stored = store->append(record);
        ASSERT_FALSE(stored.ok()) << session;
        EXPECT_EQ(stored.error().kind, RecordsError::Kind::BadRecord);
    }
    records::RecordsResult<records::ChainHead> head = store->head();
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->number, 0);
}

// One change made to a stored row behind the store's back. The name goes into the failure trace,
// the statement is run as it stands on either backend, and the record is the number the check must
// report.
struct SessionTampering {
    const char* name;
    const char* statement;
    qint64 record;
};

// The session built by appendSession() after one record outside it: the start is 2, the
// window write 4, the end 8.
const SessionTampering kSessionTamperings[] = {
    {"WriteMovedOutOfItsSession", "UPDATE unit_records SET session = 0 WHERE number = 4", 4},
    {"WriteMovedToAnotherSession", "UPDATE unit_records SET session = 1 WHERE number = 4", 4},
    {"StartMadeAWindowRecord", "UPDATE unit_records SET session = 1 WHERE number = 2", 2},
    {"WritesCountedAnew", "UPDATE unit_records SET window_writes = 0 WHERE number = 8", 8},
    {"DurationChanged", "UPDATE unit_records SET window_duration_ms = 1 WHERE number = 8", 8},
    {"EndWordChanged", "UPDATE unit_records SET window_end = 'killed' WHERE number = 8", 8},
    {"EndCodeChanged", "UPDATE unit_records SET window_end_code = 9 WHERE number = 8", 8},
    {"EndWordUnknown", "UPDATE unit_records SET window_end = 'exploded' WHERE number = 8", 8},
    {"EndWordRemoved", "UPDATE unit_records SET window_end = '' WHERE number = 8", 8},
    {"EndGivenToAnOlderRecord", "UPDATE unit_records SET window_writes = 3 WHERE number = 1", 1},
    {"NegativeSession", "UPDATE unit_records SET session = -2 WHERE number = 1", 1},
};

TEST_P(SessionStoreTest, SessionItemsChangedBehindTheProgramsBackAreFound) {
    {
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->append(sampleRecord(kUnit, 0)).ok());
        appendSession(*store);
    }
    RawConnection raw(location_);
    // A copy of the untouched rows, taken before the first change. Each round ends by putting it
    // back, so a round has one change in it and the order of the tamperings doesn't matter.
    raw.exec({QStringLiteral("CREATE TABLE kept_records AS SELECT * FROM unit_records")});
    for (const SessionTampering& tampering : kSessionTamperings) {
        SCOPED_TRACE(tampering.name);
        raw.exec({QString::fromUtf8(tampering.statement)});
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<ChainCheck> check = store->check();
        ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
        EXPECT_EQ(check->fault, ChainCheck::Fault::Changed) << check->describe().toStdString();
        EXPECT_EQ(check->record, tampering.record);
        // Nor is it given to a reader.
        const records::RecordsResult<QList<UnitRecord>> history = store->unitHistory(kUnit);
        ASSERT_FALSE(history.ok());
        // Either kind will do: a changed value no longer matches the digest, while a word such as
        // 'exploded' names no window end and may not be readable as a record at all.
        EXPECT_TRUE(history.error().kind == RecordsError::Kind::Tampered ||
                    history.error().kind == RecordsError::Kind::Corrupt)
            << history.error().message.toStdString();
        // The store lets go of the database before the rows are put back. Both SELECT * copies
        // rely on the two tables having the same column order, which CREATE TABLE AS gives.
        store.reset();
        raw.exec({QStringLiteral("DELETE FROM unit_records"),
                  QStringLiteral("INSERT INTO unit_records SELECT * FROM kept_records")});
    }
}

/**
 * A store as version 3 left it: records appended, then the columns version 4 added taken away
 * and the version set back, so its tables are as version 3 made them.
 */
QList<UnitRecord> makeVersionThree(const records::RecordsLocation& at,
                                   const std::function<std::unique_ptr<RecordStore>()>& open) {
    QList<UnitRecord> history;
    {
        std::unique_ptr<RecordStore> store = open();
        EXPECT_TRUE(store);
        if (!store) {
            return history;
        }
        for (int i = 0; i < 4; ++i) {
            // The third record belongs to another unit, so the unit under test has numbers 1, 2
            // and 4 and the fleet has two units. Times are a minute apart, from 08:00 to 08:03.
            UnitRecord record = sampleRecord(i == 2 ? QStringLiteral("0815") : kUnit, i);
            record.time =
                QDateTime(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc()).addSecs(60 * i);
            records::RecordsResult<UnitRecord> stored = store->append(record);
            EXPECT_TRUE(stored.ok());
            history.append(stored.ok() ? stored.value() : UnitRecord{});
        }
    }
    RawConnection raw(at);
    QStringList statements;
    // These five columns hold the session items. Dropping them leaves the digests valid, since a
    // session of 0 and no session end don't change a record's digest.
    for (const char* column :
         {"session", "window_end", "window_end_code", "window_writes", "window_duration_ms"}) {
        statements << QStringLiteral("ALTER TABLE unit_records DROP COLUMN %1").arg(column);
    }
    statements << QStringLiteral("UPDATE tavrel_meta SET value = '3' WHERE name = 'schema'");
    raw.exec(statements);
    return history;
}

TEST_P(SessionStoreTest, TheMigrationFromVersionThreeKeepsEveryRecordAndItsDigest) {
    const QList<UnitRecord> before = makeVersionThree(location_, [this] { return openStore(); });
    ASSERT_EQ(before.size(), 4);
    {
        RawConnection raw(location_);
        QSqlQuery query(raw.database());
        ASSERT_FALSE(query.exec(QStringLiteral("SELECT session FROM unit_records")))
            << "the fixture is a version-3 store";
    }
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QStringLiteral("4"));
    records::RecordsResult<QList<UnitRecord>> history = store->unitHistory(kUnit);
    ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
    ASSERT_EQ(history->size(), 3);
    // Newest first, and without before[2], which belongs to unit 0815.
    EXPECT_EQ(history->at(0), before[3]);
    EXPECT_EQ(history->at(1), before[1]);
    EXPECT_EQ(history->at(2), before[0]);
    EXPECT_EQ(history->at(0).session, 0);
    EXPECT_FALSE(history->at(0).sessionEnd);

    // A session appended after them chains on and moves the unit's latest done block.
    const QList<UnitRecord> session = appendSession(*store);
    ASSERT_EQ(session.size(), 7);
    EXPECT_EQ(session.first().previousSha256, before.last().sha256);
    EXPECT_EQ(session.first().number, 5);
    records::RecordsResult<UnitRecord> latest = store->latestDoneBlock(kUnit);
    ASSERT_TRUE(latest.ok());
    EXPECT_EQ(latest->number, session.last().number);
    records::RecordsResult<QList<UnitRecord>> fleet = store->latestDoneBlocks();
    ASSERT_TRUE(fleet.ok());
    ASSERT_EQ(fleet->size(), 2);
    EXPECT_EQ(fleet->first().number, session.last().number);
    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    // 4 migrated records and 7 of the session, from units 4711 and 0815.
    EXPECT_EQ(check->checked, 11);
    EXPECT_EQ(check->units, 2);
}

TEST_P(SessionStoreTest, AMigrationFromVersionThreeThatFailsLeavesItAsItWas) {
    makeVersionThree(location_, [this] { return openStore(); });
    {
        // A column of version 4 already there makes the migration fail after its first ALTERs.
        RawConnection raw(location_);
        raw.exec({QStringLiteral("ALTER TABLE unit_records ADD COLUMN window_writes TEXT")});
    }
    // Opened directly and not through openStore(), because the test needs the error and
    // openStore() hands back just a store.
    records::RecordsResult<std::unique_ptr<RecordStore>> store = RecordStore::open(location_);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().kind, RecordsError::Kind::Migration);
    EXPECT_TRUE(store.error().message.contains(QStringLiteral("from schema version 3 to 4")))
        << store.error().message.toStdString();
    RawConnection raw(location_);
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT value FROM tavrel_meta WHERE name = 'schema'")).toString(),
        QStringLiteral("3"));
    QSqlQuery query(raw.database());
    EXPECT_FALSE(query.exec(QStringLiteral("SELECT session FROM unit_records")))
        << "the columns added before the failure are gone with it";
}

// Runs each TEST_P above once on SQLite and once on PostgreSQL, with the backend in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, SessionStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(SessionRecordDigest, ARecordOutsideASessionKeepsTheDigestItWasWrittenWith) {
    // Made by the digest before sessions were recorded: a session of 0 and no session end
    // must leave it as it was, or every older history would stop proving whole.
    UnitRecord record = sampleRecord(kUnit, 1);
    record.number = 1;
    record.time = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 123), QTimeZone::utc());
    // The digest below was made with these three empty, with number 1 and with a time that has
    // milliseconds; a change to one of them, or to what sampleRecord() fills in, may give another
    // digest.
    record.usbManufacturer.clear();
    record.usbProduct.clear();
    record.usbSerialNumber.clear();
    for (std::size_t i = 0; i < 256; ++i) {
        (*record.blockBefore)[i] = static_cast<std::uint8_t>(i);
    }
    record.blockAfter = withByte(*record.blockBefore, 0x10, 0x11);
    // A fixed value and not one computed here, since a digest computed by the same code would
    // change along with it. If this fails, records already stored would fail the check as well.
    EXPECT_EQ(records::recordDigest(record),
              QByteArray("7df1ed8de54b8b1ad99b7171a2387c28d48b481aebe74ec2e8504bc5356ddf71"));

    // Each session item is digested, a session end's zeros too.
    UnitRecord inSession = record;
    inSession.session = 1;
    EXPECT_NE(records::recordDigest(inSession), records::recordDigest(record));
    UnitRecord ended = record;
    ended.sessionEnd = records::SessionEnd{};
    EXPECT_NE(records::recordDigest(ended), records::recordDigest(record));
    UnitRecord killed = ended;
    killed.sessionEnd->how = WindowEnd::Killed;
    EXPECT_NE(records::recordDigest(killed), records::recordDigest(ended));
}

TEST(SessionRecordsMaker, KeepsWhatTheSessionKnowsOfTheRadio) {
    const RecordedBlock a = blockOf(1);
    const RecordedBlock b = withByte(a, 3, 50);
    {
        // A start whose read failed knows no block: the writes have none before them.
        SessionRecords session(identity(), byteChanges);
        const UnitRecord start = session.start(a, {RecordOutcome::Kind::Failed,
                                                   QStringLiteral("no answer"),
                                                   QStringLiteral("the radio did not answer"),
                                                   {},
                                                   0});
        EXPECT_FALSE(start.blockBefore);
        session.started(9);
        const UnitRecord write = session.windowWrite(b, {});
        EXPECT_EQ(write.session, 9);
        EXPECT_FALSE(write.blockBefore);
        // With no block before there is nothing to compare, so the list is empty although b was
        // written. The block after is still known, since the write went through.
        EXPECT_TRUE(write.changedFields.isEmpty());
        EXPECT_EQ(write.blockAfter, b);
        const UnitRecord end =
            session.end(b, WindowEnd::Stopped, 15, 10,
                        RecordOutcome::interrupted(RecordOutcome::kWindowPhase, 0, QString()));
        EXPECT_FALSE(end.blockBefore);
        EXPECT_EQ(end.blockAfter, b);
        EXPECT_EQ(*end.sessionEnd, (records::SessionEnd{1, 10, WindowEnd::Stopped, 15}));
    }
    {
        // Cancelled before its first frame, a write changed nothing; after frames, it did.
        SessionRecords session(identity(), byteChanges);
        session.start(a, {});
        session.started(1);
        const UnitRecord cancelled = session.windowWrite(b, RecordOutcome::cancelled(0, {}));
        EXPECT_TRUE(cancelled.outcome.isCancelled());
        EXPECT_FALSE(cancelled.blockAfter);
        EXPECT_EQ(session.known(), a);
        // Four frames went out before the cancel, so the radio holds neither a nor b for certain
        // and the session forgets its block.
        session.windowWrite(b, RecordOutcome::cancelled(4, {}));
        EXPECT_FALSE(session.known());
        const UnitRecord read = session.windowRead(
            b, {RecordOutcome::Kind::Failed, QStringLiteral("no answer"), {}, {}, 0});
        EXPECT_FALSE(read.blockBefore) << "a failed read keeps no block";
        session.windowRead(b, {});
        EXPECT_EQ(session.known(), b);
        // Both cancelled writes count, the one that sent nothing too; reads don't.
        EXPECT_EQ(session.windowWrites(), 2);
    }
}

TEST(SessionRecordWords, EveryWindowEndHasAWordThatReadsBack) {
    for (WindowEnd how :
         {WindowEnd::Closed, WindowEnd::Killed, WindowEnd::Crashed, WindowEnd::Stopped}) {
        EXPECT_EQ(records::windowEndFromWord(records::windowEndWord(how)), how);
    }
    EXPECT_EQ(records::windowEndWord(WindowEnd::Stopped), QStringLiteral("stopped"));
    EXPECT_FALSE(records::windowEndFromWord(QStringLiteral("Closed")));
    EXPECT_FALSE(records::windowEndFromWord(QString()));
}

}  // namespace
}  // namespace tavrel::test

// Records used only when they prove whole: a block or a record changed behind the program's
// back is never given, a reader makes no database where there is none, a noted head proves a
// history rebuilt whole, a check lets benches append while it reads, and an append waits for
// PostgreSQL's lock only so long.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "RecordStore.h"
#include "RecordsBackend.h"
#include "RecordsTestSupport.h"
#include "StoreSql.h"

namespace tavrel::test {
namespace {

using records::ChainCheck;
using records::ChainHead;
using records::RecordsError;
using records::RecordStore;
using records::UnitRecord;

using RecordIntegrityTest = RecordsBackendTest;

/** Three records of unit 4711: a read, a write (before and after), a read. */
QList<UnitRecord> appendThree(RecordStore& store) {
    QList<UnitRecord> stored;
    for (int i = 0; i < 3; ++i) {
        records::RecordsResult<UnitRecord> appended =
            store.append(sampleRecord(QStringLiteral("4711"), i));
        EXPECT_TRUE(appended.ok()) << appended.error().message.toStdString();
        stored.append(appended.ok() ? appended.value() : UnitRecord{});
    }
    return stored;
}

QString hexOf(const QByteArray& digest) { return QString::fromLatin1(digest); }

/** A record's digest made anew after a change, as someone who knew the format would. */
QString forged(UnitRecord record, const std::function<void(UnitRecord&)>& change) {
    change(record);
    return hexOf(records::recordDigest(record));
}

// What a fetch of a record's block must refuse: the block's bytes changed, with or without
// its SHA-256 made to match, and the record's digest made anew over the changed block.
struct BlockTampering {
    const char* name;
    std::function<void(RawConnection&, const UnitRecord& write)> tamper;
};

QByteArray otherBytes(const UnitRecord& record) {
    QByteArray bytes(reinterpret_cast<const char*>(record.blockAfter->data()), 256);
    bytes[0x20] = static_cast<char>(bytes[0x20] ^ 0x5A);
    return bytes;
}

records::RecordedBlock toRecorded(const QByteArray& bytes) {
    records::RecordedBlock block{};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

const BlockTampering kBlockTamperings[] = {
    {"BlockBytesOnly",
     [](RawConnection& raw, const UnitRecord& write) {
         raw.exec(QStringLiteral("UPDATE unit_records SET block_after = ? WHERE number = 2"),
                  {otherBytes(write)});
     }},
    {"BlockBytesAndTheirSha256",
     [](RawConnection& raw, const UnitRecord& write) {
         const QByteArray bytes = otherBytes(write);
         raw.exec(QStringLiteral("UPDATE unit_records SET block_after = ?, block_after_sha256 = ? "
                                 "WHERE number = 2"),
                  {bytes, hexOf(records::blockSha256(toRecorded(bytes)))});
     }},
    {"BlockAndRecordDigestMadeAnew",
     [](RawConnection& raw, const UnitRecord& write) {
         const QByteArray bytes = otherBytes(write);
         raw.exec(QStringLiteral("UPDATE unit_records SET block_after = ?, block_after_sha256 = ?, "
                                 "record_sha256 = ? WHERE number = 2"),
                  {bytes, hexOf(records::blockSha256(toRecorded(bytes))),
                   forged(write, [&bytes](UnitRecord& r) { r.blockAfter = toRecorded(bytes); })});
     }},
    {"RecordTextOnly",
     [](RawConnection& raw, const UnitRecord&) {
         raw.exec(
             {QStringLiteral("UPDATE unit_records SET unit_id = '4711' , operator_name = "
                             "'eve' WHERE number = 2")});
     }},
};

TEST_P(RecordIntegrityTest, ARecordOrBlockChangedBehindTheProgramsBackIsNeverGiven) {
    for (const BlockTampering& tampering : kBlockTamperings) {
        SCOPED_TRACE(tampering.name);
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        const QList<UnitRecord> stored = appendThree(*store);
        ASSERT_TRUE(store->record(2).ok());
        {
            RawConnection raw(location_);
            tampering.tamper(raw, stored[1]);
        }
        const std::function<records::RecordsResult<UnitRecord>()> fetches[] = {
            [&] { return store->record(2); },
            [&] {
                // The unit's first record with a block is record 1: make 2 the first.
                RawConnection raw(location_);
                raw.exec(
                    {QStringLiteral("UPDATE unit_records SET unit_id = 'X' WHERE number = 1")});
                records::RecordsResult<UnitRecord> found =
                    store->firstRecordWithBlock(QStringLiteral("4711"));
                raw.exec(
                    {QStringLiteral("UPDATE unit_records SET unit_id = '4711' WHERE "
                                    "number = 1")});
                return found;
            },
        };
        for (const auto& fetch : fetches) {
            const records::RecordsResult<UnitRecord> found = fetch();
            ASSERT_FALSE(found.ok()) << "a changed record was given";
            EXPECT_EQ(found.error().kind, RecordsError::Kind::Tampered);
            EXPECT_TRUE(found.error().message.startsWith(QStringLiteral("record 2 was changed")))
                << found.error().message.toStdString();
        }
        // The records around it are still given.
        EXPECT_TRUE(store->record(3).ok());
        store.reset();
        RawConnection raw(location_);
        raw.exec(
            {QStringLiteral("DROP TABLE unit_records"), QStringLiteral("DROP TABLE tavrel_meta")});
    }
}

TEST_P(RecordIntegrityTest, AReaderMakesNothingWhereThereAreNoRecords) {
    const RecordStore::Options reader{.create = false};
    if (GetParam() == Backend::Sqlite) {
        // No file, nor its folder.
        records::RecordsResult<std::unique_ptr<RecordStore>> none =
            RecordStore::open(location_, reader);
        ASSERT_FALSE(none.ok());
        EXPECT_EQ(none.error().kind, RecordsError::Kind::NoStore);
        EXPECT_TRUE(none.error().message.contains(location_.path))
            << none.error().message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(location_.path));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(location_.path).absolutePath()));
    }
    {
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        appendThree(*store);
    }
    records::RecordsResult<std::unique_ptr<RecordStore>> existing =
        RecordStore::open(location_, reader);
    ASSERT_TRUE(existing.ok()) << existing.error().message.toStdString();
    existing = RecordStore::open(location_);  // the reader is closed before the tables go

    struct Loss {
        QStringList dropped;
        QString said;
    };
    for (const Loss& loss : {Loss{{QStringLiteral("unit_records")}, QStringLiteral("unit_records")},
                             Loss{{QStringLiteral("tavrel_meta")}, QStringLiteral("tavrel_meta")},
                             Loss{{}, QStringLiteral("no records")}}) {
        SCOPED_TRACE(loss.said.toStdString());
        {
            RawConnection raw(location_);
            raw.exec({QStringLiteral("DROP TABLE IF EXISTS unit_records"),
                      QStringLiteral("DROP TABLE IF EXISTS tavrel_meta")});
            std::unique_ptr<RecordStore> made = openStore();  // both tables, empty
            ASSERT_TRUE(made);
            made.reset();
            for (const QString& table : loss.dropped.isEmpty()
                                            ? QStringList{"unit_records", "tavrel_meta"}
                                            : loss.dropped) {
                raw.exec({QStringLiteral("DROP TABLE ") + table});
            }
        }
        records::RecordsResult<std::unique_ptr<RecordStore>> lost =
            RecordStore::open(location_, reader);
        ASSERT_FALSE(lost.ok());
        EXPECT_EQ(lost.error().kind, RecordsError::Kind::NoStore);
        EXPECT_TRUE(lost.error().message.contains(loss.said)) << lost.error().message.toStdString();
        // Nothing was made anew.
        RawConnection raw(location_);
        QSqlQuery query(raw.database());
        for (const QString& table :
             {QStringLiteral("unit_records"), QStringLiteral("tavrel_meta")}) {
            const bool dropped = loss.dropped.isEmpty() || loss.dropped.contains(table);
            EXPECT_EQ(query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table), !dropped)
                << table.toStdString();
        }
    }
}

TEST(ChainHeadText, ReadsOnlyAHeadAsRecordsCheckPrintsIt) {
    const QString digest = QStringLiteral("9c1e") + QString(60, QLatin1Char('a'));
    struct Case {
        QString text;
        std::optional<ChainHead> head;
    };
    const Case cases[] = {
        {QStringLiteral("7:") + digest, ChainHead{7, digest.toLatin1()}},
        {QStringLiteral("123456:") + digest.toUpper(), ChainHead{123456, digest.toLatin1()}},
        {QStringLiteral("0:") + digest, std::nullopt},
        {QStringLiteral("07:") + digest, std::nullopt},
        {QStringLiteral("-7:") + digest, std::nullopt},
        {QStringLiteral(" 7:") + digest, std::nullopt},
        {QStringLiteral("7 :") + digest, std::nullopt},
        {QStringLiteral("7:") + digest + QStringLiteral("a"), std::nullopt},
        {QStringLiteral("7:") + digest.left(63), std::nullopt},
        {QStringLiteral("7:") + digest.left(63) + QStringLiteral("g"), std::nullopt},
        {QStringLiteral("7") + digest, std::nullopt},
        {QStringLiteral("7:"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChainHead::fromText(c.text), c.head) << c.text.toStdString();
    }
    EXPECT_EQ((ChainHead{7, digest.toLatin1()}.text()), QStringLiteral("7:") + digest);
}

/** Rewrites record `from` (its operator) and every record after it, chained anew, head too. */
void rebuildFrom(RawConnection& raw, const QList<UnitRecord>& stored, int from) {
    QByteArray previous = from > 1 ? stored[from - 2].sha256 : QByteArray();
    for (int number = from; number <= stored.size(); ++number) {
        UnitRecord record = stored[number - 1];
        if (number == from) {
            record.operatorName = QStringLiteral("eve");
        }
        record.previousSha256 = previous;
        record.sha256 = records::recordDigest(record);
        raw.exec(QStringLiteral("UPDATE unit_records SET operator_name = ?, previous_sha256 = ?, "
                                "record_sha256 = ? WHERE number = ?"),
                 {record.operatorName, previous.isEmpty() ? QStringLiteral("") : hexOf(previous),
                  hexOf(record.sha256), number});
        previous = record.sha256;
    }
    raw.exec(QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
             {QStringLiteral("%1 %2").arg(stored.size()).arg(hexOf(previous))});
}

TEST_P(RecordIntegrityTest, ANotedHeadProvesAHistoryThatWasRebuiltWhole) {
    QList<UnitRecord> stored;
    {
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<ChainHead> empty = store->head();
        ASSERT_TRUE(empty.ok());
        EXPECT_EQ(empty.value(), ChainHead{});
        stored = appendThree(*store);
    }
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    const ChainHead newest{3, stored[2].sha256};
    const ChainHead second{2, stored[1].sha256};
    records::RecordsResult<ChainHead> head = store->head();
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head.value(), newest);

    records::RecordsResult<ChainCheck> check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole());
    EXPECT_EQ(check->head, newest) << "the head it proved";
    for (const ChainHead& noted : {newest, second}) {
        check = store->check(noted);
        ASSERT_TRUE(check.ok());
        EXPECT_TRUE(check->whole()) << check->describe().toStdString();
        EXPECT_EQ(check->head, newest);
    }

    // Record 2 rewritten and every record after it chained anew: whole to anyone who did not
    // note a head, not to one who did.
    {
        RawConnection raw(location_);
        rebuildFrom(raw, stored, 2);
    }
    check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole()) << "a rebuilt chain cannot be told without a noted head";
    struct Noted {
        ChainHead head;
        ChainCheck::Fault fault;
        qint64 record;
    };
    for (const Noted& noted : {Noted{newest, ChainCheck::Fault::NotAsNoted, 3},
                               Noted{second, ChainCheck::Fault::NotAsNoted, 2},
                               Noted{{1, stored[0].sha256}, ChainCheck::Fault::None, 0},
                               Noted{{4, stored[2].sha256}, ChainCheck::Fault::Removed, 4}}) {
        SCOPED_TRACE(noted.head.text().toStdString());
        check = store->check(noted.head);
        ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
        EXPECT_EQ(check->fault, noted.fault) << check->describe().toStdString();
        EXPECT_EQ(check->record, noted.record);
        if (noted.fault == ChainCheck::Fault::NotAsNoted) {
            EXPECT_TRUE(check->describe().startsWith(
                QStringLiteral("record %1 is not the one noted").arg(noted.record)))
                << check->describe().toStdString();
        }
    }

    // The last record removed and the head moved back over it.
    {
        RawConnection raw(location_);
        const QString rebuilt =
            raw.value(QStringLiteral("SELECT record_sha256 FROM unit_records WHERE number = 2"))
                .toString();
        raw.exec({QStringLiteral("DELETE FROM unit_records WHERE number = 3")});
        raw.exec(QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
                 {QStringLiteral("2 ") + rebuilt});
        // The summary made to agree, as someone who knew the format would.
        raw.exec({QStringLiteral("UPDATE unit_summary SET latest = 2, latest_done_block = 2")});
    }
    check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole());
    check = store->check(newest);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check->fault, ChainCheck::Fault::Removed) << check->describe().toStdString();
    EXPECT_EQ(check->record, 3);
}

std::unique_ptr<QProcess> startAppender(const QString& url, const QString& unit, int count) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(TAVREL_RECORDS_APPENDER), {url, unit, QString::number(count)});
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// Another bench appends while the check holds its read open, at its start and in the middle of
// the records: the appends go through at once, and the check proves the history as it was when
// it began.
TEST_P(RecordIntegrityTest, BenchesAppendWhileACheckReads) {
    {
        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        appendThree(*store);
    }
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    QStringList appended;
    const auto appendMeanwhile = [&](qint64 checked) {
        if (checked != 0 && checked != 2) {
            return;
        }
        auto appender = startAppender(url_, QStringLiteral("B%1").arg(checked), 4);
        // Far below the 10 s an append would wait for a write lock held by the check.
        EXPECT_TRUE(appender->waitForFinished(60000));
        const QString err = QString::fromUtf8(appender->readAllStandardError());
        appended.append(appender->exitCode() == 0 ? QStringLiteral("ok") : err);
    };
    records::RecordsResult<ChainCheck> check = store->check(std::nullopt, appendMeanwhile);
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_EQ(appended, (QStringList{"ok", "ok"}));
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, 3) << "the check reads one snapshot";

    check = store->check();
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, 11);
}

// A bench whose append finds the write lock held (a stuck program, a long transaction) gives
// up after the lock wait with an error, on PostgreSQL as on SQLite, instead of waiting for
// ever. The lock is held by another connection, which the test lets go at the end.
TEST_P(RecordIntegrityTest, AnAppendWaitsForAHeldWriteLockOnlySoLong) {
    ASSERT_TRUE(openStore()) << "the schema is there before the lock is taken";
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    QString holdError;
    std::thread holder([&] {
        RawConnection raw(location_);
        QSqlQuery query(raw.database());
        const bool ok = GetParam() == Backend::Sqlite
                            ? query.exec(QStringLiteral("BEGIN IMMEDIATE"))
                            : query.exec(QStringLiteral("BEGIN")) &&
                                  query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)")
                                                 .arg(records::sql::kWriteLockKey));
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        holdError = ok ? QString() : query.lastError().text();
        changed.notify_all();
        // Bounded, so that a store that waited for ever would still see the lock go.
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        query.exec(QStringLiteral("ROLLBACK"));
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    ASSERT_TRUE(holdError.isEmpty()) << holdError.toStdString();

    records::RecordsResult<std::unique_ptr<RecordStore>> store =
        RecordStore::open(location_, {.lockWaitMs = 300});
    std::optional<records::RecordsResult<UnitRecord>> blocked;
    if (store.ok()) {
        blocked.emplace(store.value()->append(sampleRecord(QStringLiteral("4711"), 0)));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    holder.join();
    ASSERT_TRUE(store.ok()) << store.error().message.toStdString();
    ASSERT_FALSE(blocked->ok()) << "the append waited until the lock was let go";
    EXPECT_EQ(blocked->error().kind, RecordsError::Kind::Query);
    EXPECT_TRUE(blocked->error().message.startsWith(
        QStringLiteral("waiting for the database's write lock")))
        << blocked->error().message.toStdString();

    // Once the lock is free the same store appends, the failed one left no trace.
    records::RecordsResult<UnitRecord> next =
        store.value()->append(sampleRecord(QStringLiteral("4711"), 1));
    ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
    EXPECT_EQ(next->number, 1);
}

// Rows are read and proved a batch at a time, the next batch read while one is proved: a
// history of several batches is given whole and in order, and a change deep in it is found at
// its record, with nothing of the answer given.
TEST_P(RecordIntegrityTest, ALongHistoryIsProvedWholeAndAChangeDeepInItIsFoundWhereItIs) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    constexpr int kRecords = 1300;  // more than two of the batches a reading proves at once
    constexpr int kUnits = 7;
    QList<UnitRecord> given;
    for (int i = 0; i < kRecords; ++i) {
        given.append(sampleRecord(QStringLiteral("U%1").arg(i % kUnits), i));
    }
    const auto appended = store->append(given);
    ASSERT_TRUE(appended.ok()) << appended.error().message.toStdString();

    const auto whole = store->check();
    ASSERT_TRUE(whole.ok()) << whole.error().message.toStdString();
    EXPECT_TRUE(whole->whole()) << whole->describe().toStdString();
    EXPECT_EQ(whole->checked, kRecords);
    EXPECT_EQ(whole->head.number, kRecords);
    EXPECT_EQ(whole->units, kUnits);
    const auto history = store->unitHistory(QStringLiteral("U3"));
    ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
    ASSERT_EQ(history->size(), (kRecords - 3 + kUnits - 1) / kUnits);
    const qsizetype newest = kRecords - 1 - (kRecords - 1 - 3) % kUnits;  // U3's last
    for (qsizetype i = 0; i < history->size(); ++i) {
        EXPECT_EQ(history->at(i), appended->at(newest - i * kUnits))
            << "newest first, each as written";
    }
    const auto latest = store->latestOfEveryUnit();
    ASSERT_TRUE(latest.ok()) << latest.error().message.toStdString();
    ASSERT_EQ(latest->size(), kUnits);
    EXPECT_EQ(latest->first(), appended->last());

    // Deep in the third batch, and in unit 3's history.
    const qint64 changed = 1 + 3 + kUnits * 160;
    ASSERT_EQ(appended->at(changed - 1).unit, QStringLiteral("U3"));
    {
        RawConnection raw(location_);
        raw.exec(QStringLiteral("UPDATE unit_records SET host = ? WHERE number = ?"),
                 {QStringLiteral("bench-9"), changed});
    }
    const auto found = store->check();
    ASSERT_TRUE(found.ok()) << found.error().message.toStdString();
    EXPECT_EQ(found->fault, ChainCheck::Fault::Changed);
    EXPECT_EQ(found->record, changed);
    int shown = 0;
    const RecordsError refused =
        store->unitHistory(QStringLiteral("U3"), [&shown](const UnitRecord&) {
            ++shown;
            return true;
        });
    EXPECT_EQ(refused.kind, RecordsError::Kind::Tampered);
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("record %1 was changed").arg(changed)))
        << refused.message.toStdString();
    EXPECT_EQ(shown, 0) << "a changed record shows none of the history";
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordIntegrityTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace tavrel::test

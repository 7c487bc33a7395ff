// The digests every existing database was written with: each kind of record digests to the
// bytes it always did, through the digest of a record in hand and through every path that
// reads records back from a store and proves them (whatever their texts hold: plain ASCII,
// other scripts, characters beyond the basic plane, nothing at all).

#include <gtest/gtest.h>

#include <QTimeZone>

#include "RecordStore.h"
#include "RecordsBackend.h"
#include "RecordsTestSupport.h"

namespace tavrel::test {
namespace {

using records::ChangedField;
using records::RecordedBlock;
using records::RecordOutcome;
using records::RecordStore;
using records::SessionEnd;
using records::UnitRecord;
using records::WindowEnd;

RecordedBlock countingBlock(std::uint8_t from) {
    RecordedBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(from + i);
    }
    return block;
}

QDateTime at(int hour, int msec) {
    return QDateTime(QDate(2026, 3, 14), QTime(hour, 15, 9, msec), QTimeZone::utc());
}

struct PinnedRecord {
    const char* name;
    UnitRecord record;
    const char* digest;
};

/** Records of every shape a store holds, each with the digest it was written with. */
QList<PinnedRecord> pinnedRecords() {
    QList<PinnedRecord> pinned;
    {
        UnitRecord r;  // as little as a record holds: a port, a failure, no block
        r.number = 1;
        r.time = at(8, 0);
        r.command = QStringLiteral("read");
        r.port = QStringLiteral("COM3");
        r.outcome = {RecordOutcome::Kind::Failed, QStringLiteral("no answer"), QString(), {}, 0};
        pinned.append({"PortOnlyFailure", r,
                       "566205317689fa884c8a7c18117d6458af511753f5c7927845d702cfbaee6104"});
    }
    {
        UnitRecord r = sampleRecord(QStringLiteral("4711"), 1);  // a write: both blocks
        r.number = 2;
        r.previousSha256 = QByteArray(64, 'a');
        r.time = at(9, 7);
        r.blockBefore = countingBlock(3);
        r.blockAfter = countingBlock(4);
        r.changedFields = {
            {QStringLiteral("Sensitivity[3]"), QStringLiteral("35"), QStringLiteral("36")},
            {QStringLiteral("Note"), QString(), QStringLiteral("new")}};
        pinned.append({"WriteWithBothBlocks", r,
                       "2f7f0f8c4e1ff34b68617d7ed9e743233f4fe63829b43898707bac32b7ae0a7d"});
    }
    {
        UnitRecord r;  // texts beyond ASCII, findings, a refusal
        r.number = 3;
        r.previousSha256 = QByteArray(64, 'b');
        r.time = at(23, 999);
        r.unit = QStringLiteral("Ünit-温度-7");
        r.operatorName = QString::fromUtf8("Mei Lín 🎛");
        r.host = QStringLiteral("bench-π");
        r.programVersion = QStringLiteral("1.0.4");
        r.command = QStringLiteral("apply");
        r.port = QStringLiteral("/dev/ttyUSB0");
        r.device = QStringLiteral("/dev/ttyUSB0");
        r.usbProduct = QStringLiteral("Câble série");
        r.outcome.kind = RecordOutcome::Kind::Refused;
        r.outcome.findings = {QStringLiteral("BandLow 435 ≠ 430"), QString(),
                              QStringLiteral("line\nbreak")};
        r.blockBefore = countingBlock(9);
        pinned.append({"TextsBeyondAsciiAndFindings", r,
                       "ed1b4559c409abdb1b26edffb987321c5071334ab407379c5ee6116a635800b6"});
    }
    {
        UnitRecord r;  // a session's end, interrupted
        r.number = 40;
        r.previousSha256 = QByteArray(64, 'c');
        r.time = at(12, 1);
        r.unit = QStringLiteral("4711");
        r.operatorName = QStringLiteral("mei");
        r.command = records::kSessionEndCommand;
        r.port = QStringLiteral("COM3");
        r.outcome = RecordOutcome::interrupted(RecordOutcome::kWindowPhase, 17,
                                               QStringLiteral("stopped on SIGTERM"));
        r.blockBefore = countingBlock(1);
        r.blockAfter = countingBlock(2);
        r.changedFields = {{QStringLiteral("Squelch"), QStringLiteral("3"), QStringLiteral("4")}};
        r.session = 37;
        r.sessionEnd = SessionEnd{2, 754321, WindowEnd::Stopped, 15};
        pinned.append(
            {"SessionEnd", r, "541126687db4126d37769656b950286a4cc5a7bfc3533e3ae323730d4b7237a9"});
    }
    return pinned;
}

TEST(RecordDigest, EachKindOfRecordKeepsTheDigestItWasWrittenWith) {
    for (const PinnedRecord& pinned : pinnedRecords()) {
        EXPECT_EQ(records::recordDigest(pinned.record).toStdString(), std::string(pinned.digest))
            << pinned.name;
    }
    EXPECT_EQ(records::blockSha256(countingBlock(0)).toStdString(),
              std::string("40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"));
    EXPECT_TRUE(records::blockSha256(std::nullopt).isEmpty());
}

using RecordDigestStoreTest = RecordsBackendTest;

TEST_P(RecordDigestStoreTest, EveryReadingPathProvesTheRecordsAsTheyWereWritten) {
    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_NE(store, nullptr);
    QList<UnitRecord> written;
    for (PinnedRecord& pinned : pinnedRecords()) {
        UnitRecord given = pinned.record;
        given.session = 0;  // a session is named by a record before it in this store
        auto appended = store->append(given);
        ASSERT_TRUE(appended.ok()) << pinned.name << ": " << appended.error().message.toStdString();
        EXPECT_EQ(appended->sha256, records::recordDigest(appended.value())) << pinned.name;
        written.append(appended.value());
    }
    for (const UnitRecord& record : written) {
        auto found = store->record(record.number);
        ASSERT_TRUE(found.ok()) << found.error().message.toStdString();
        EXPECT_EQ(found.value(), record);
        if (!record.unit.isEmpty()) {
            auto history = store->unitHistory(record.unit);
            ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
            EXPECT_TRUE(history->contains(record)) << record.number;
        }
    }
    auto latest = store->latestOfEveryUnit();
    ASSERT_TRUE(latest.ok()) << latest.error().message.toStdString();
    EXPECT_EQ(latest->size(), 3);  // the port's record, unit 4711's latest, the other unit
    auto done = store->latestDoneBlocks();
    ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
    auto check = store->check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, written.size());
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordDigestStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace tavrel::test

// Several programs recording into one database at once, and one killed in the middle of an
// append: nothing lost, the chain one whole line.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include "RecordStore.h"
#include "RecordsBackend.h"

namespace tavrel::test {
namespace {

using records::ChainCheck;
using records::RecordStore;
using records::UnitRecord;

using ConcurrentAppendTest = RecordsBackendTest;

std::unique_ptr<QProcess> startAppender(const QString& url, const QString& unit, int count) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(TAVREL_RECORDS_APPENDER),
                   {url, unit, QString::number(count)});
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

void expectWhole(RecordStore& store, qint64 records) {
    records::RecordsResult<ChainCheck> check = store.check();
    ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
    EXPECT_TRUE(check->whole()) << check->describe().toStdString();
    EXPECT_EQ(check->checked, records);
}

TEST_P(ConcurrentAppendTest, TwoProgramsAppendingAtOnceLoseNothing) {
    constexpr int kEach = 150;
    // The schema is made by whichever program comes first.
    auto first = startAppender(url_, QStringLiteral("A"), kEach);
    auto second = startAppender(url_, QStringLiteral("B"), kEach);
    for (QProcess* process : {first.get(), second.get()}) {
        ASSERT_TRUE(process->waitForFinished(100000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    std::unique_ptr<RecordStore> store = openStore();
    ASSERT_TRUE(store);
    expectWhole(*store, 2 * kEach);
    for (const QString& unit : {QStringLiteral("A"), QStringLiteral("B")}) {
        records::RecordsResult<QList<UnitRecord>> history = store->unitHistory(unit);
        ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
        ASSERT_EQ(history->size(), kEach) << unit.toStdString();
        // Each program's records are all there, in the order it made them.
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(history->at(kEach - 1 - i).command,
                      i % 2 == 0 ? QStringLiteral("read") : QStringLiteral("write"));
        }
    }
    // One latest record for each program's unit.
    records::RecordsResult<QList<UnitRecord>> latest = store->latestOfEveryUnit();
    ASSERT_TRUE(latest.ok());
    EXPECT_EQ(latest->size(), 2);
}

TEST_P(ConcurrentAppendTest, AProgramKilledInTheMiddleOfAnAppendLeavesTheHistoryWhole) {
    constexpr int kRounds = 6;
    qint64 seen = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto appender = startAppender(url_, QStringLiteral("K%1").arg(round), 0);
        // Let it get going, then kill it at a moment of chance, most likely inside an append.
        const QDeadlineTimer deadline(30000);
        qint64 now = seen;
        while (now < seen + 5 && !deadline.hasExpired()) {
            QThread::msleep(20);
            std::unique_ptr<RecordStore> peek = openStore();
            ASSERT_TRUE(peek);
            records::RecordsResult<ChainCheck> check = peek->check();
            ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
            now = check->checked;
        }
        ASSERT_EQ(appender->state(), QProcess::Running);
        QThread::usleep(QRandomGenerator::global()->bounded(20000u));
        appender->kill();
        ASSERT_TRUE(appender->waitForFinished(10000));
        EXPECT_EQ(appender->exitStatus(), QProcess::CrashExit);

        std::unique_ptr<RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<ChainCheck> check = store->check();
        ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
        EXPECT_TRUE(check->whole()) << check->describe().toStdString();
        EXPECT_GT(check->checked, seen);
        seen = check->checked;
        // The next append after the kill goes on from where the history ends. A commit the
        // killed program had sent may still land at the server after the check above read its
        // snapshot (the check takes no lock), so where it ends is proved after the append.
        records::RecordsResult<UnitRecord> next = store->append(UnitRecord{});
        ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
        EXPECT_GE(next->number, seen + 1);
        records::RecordsResult<ChainCheck> after = store->check();
        ASSERT_TRUE(after.ok()) << after.error().message.toStdString();
        EXPECT_TRUE(after->whole()) << after->describe().toStdString();
        EXPECT_EQ(after->checked, next->number) << "no gap and nothing after the append";
        seen = next->number;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentAppendTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace tavrel::test

// Tuning sessions through the real tavrel-cli, from records a session appends, in SQLite and in
// PostgreSQL: history lists each session's window records under its end, in text, JSON and CSV;
// check --unit, plot and report take the block the session left the unit with; report's last
// tuning is the session from its start to its end, with its window's writes; records check
// proves the history whole.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <memory>

#include "CliTestSupport.h"
#include "CommandRecord.h"
#include "ExitCode.h"
#include "HistoryReport.h"
#include "RecordsBackend.h"
#include "SessionRecords.h"
#include "TuneLayout.h"

namespace tavrel::cli {
namespace {

using records::RecordOutcome;
using records::UnitRecord;
using tavrel::test::Backend;
using test::at;
using test::CliRun;
using test::knownBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

const QDateTime kTuned(QDate(2026, 5, 4), QTime(9, 0), QTimeZone::utc());
const QDateTime kSession(QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc());

/** The blocks of unit U1: tuned by a write to came, then in a session to left. */
struct Line {
    TuneBlock old = [] {
        TuneBlock block = knownBlock();
        at(block, layout::kTxDeviationTotal) = 12;
        return block;
    }();
    TuneBlock came = knownBlock();  // TxDeviationTotal 9, Sensitivity[3] 43
    TuneBlock written = [this] {
        TuneBlock block = came;
        at(block, layout::kTxDeviationTotal) = 11;
        return block;
    }();
    TuneBlock left = [this] {
        TuneBlock block = written;
        at(block, layout::gridAddress(1, 3)) = 45;
        return block;
    }();
};

class HistorySessionTest : public tavrel::test::RecordsBackendTest {
protected:
    void SetUp() override {
        RecordsBackendTest::SetUp();
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        const auto add = [&store](const UnitRecord& record) {
            const records::RecordsResult<UnitRecord> stored = store->append(record);
            EXPECT_TRUE(stored.ok()) << stored.error().message.toStdString();
            return stored.ok() ? stored->number : 0;
        };
        // 1: U1 tuned by a write long before.
        add(test::tuningRecord(QStringLiteral("U1"), line_.old, line_.came, kTuned));
        // 2 to 8: the session, as the session command appends it.
        records::SessionRecords session(test::tuningRecord(QStringLiteral("U1"), {}, {}, {}),
                                        changedFields);
        const auto in = [](int seconds) { return kSession.addSecs(seconds); };
        session.started(add(session.start(line_.came, {}, in(0))));
        add(session.windowRead(line_.came, {}, in(20)));
        add(session.windowWrite(line_.written, {}, in(100)));
        add(session.windowWrite(line_.left,
                                {RecordOutcome::Kind::Failed,
                                 QStringLiteral("port lost"),
                                 QStringLiteral("the cable was pulled"),
                                 {},
                                 0},
                                in(200)));
        add(session.windowRead(line_.written, {}, in(300)));
        // Cancelled after some frames: only the end's read tells what the radio holds.
        add(session.windowWrite(
            line_.left, RecordOutcome::cancelled(4, QStringLiteral("cancelled in the window")),
            in(400)));
        add(session.end(line_.left, records::WindowEnd::Closed, 0, 754'000, {}, in(754)));
        // 9: U2 only read, after.
        UnitRecord read = test::tuningRecord(QStringLiteral("U2"), line_.came, line_.came,
                                             kSession.addSecs(3600));
        read.command = QStringLiteral("read");
        read.blockAfter.reset();
        add(read);
        ASSERT_TRUE(
            writeFile(path("line.limits"), "TxDeviationTotal = 10..12\nSensitivity[3] = 44..46\n"));
        ASSERT_TRUE(writeFile(path("came.limits"), "TxDeviationTotal = 8..10\n"));
    }

    CliRun cli(QStringList arguments) {
        arguments << QStringLiteral("--records") << url_;
        return test::runCli(folder_.path(), arguments);
    }
    QString path(const QString& name) const { return folder_.filePath(name); }

    QList<UnitRecord> unitHistory(const QString& unit) {
        std::unique_ptr<records::RecordStore> store = openStore();
        const auto history = store->unitHistory(unit);
        EXPECT_TRUE(history.ok());
        return history.ok() ? history.value() : QList<UnitRecord>{};
    }

    Line line_;
};

TEST_P(HistorySessionTest, HistoryListsTheSessionsWindowRecordsUnderItsEnd) {
    const CliRun run = cli({"history", "U1"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QList<UnitRecord> history = unitHistory(QStringLiteral("U1"));
    ASSERT_EQ(history.size(), 8);
    EXPECT_EQ(run.out, historyText(history));
    const QString cable = QStringLiteral(
        "    port COM34 (/dev/ttyUSB1), cable USB-Serial Cable A9XK2, bench bench-2, "
        "tavrel-cli \n");
    EXPECT_TRUE(run.out.startsWith(
        QStringLiteral("#8  2026-05-04 10:12:34 UTC  unit U1  mei  session end  done\n") + cable +
        QStringLiteral("    session #2: 3 window writes in 12 min 34 s; the window was closed\n"
                       "    Sensitivity[3]    43 → 45\n"
                       "    TxDeviationTotal   9 → 11\n"
                       "    #7  2026-05-04 10:06:40 UTC  window write  cancelled after 4 "
                       "frames\n"
                       "        cancelled in the window\n"
                       "        Sensitivity[3]  43 → 45\n"
                       "    #6  2026-05-04 10:05:00 UTC  window read  done\n"
                       "    #5  2026-05-04 10:03:20 UTC  window write  failed: port lost\n"
                       "        the cable was pulled\n"
                       "        Sensitivity[3]  43 → 45\n"
                       "    #4  2026-05-04 10:01:40 UTC  window write  done\n"
                       "        TxDeviationTotal  9 → 11\n"
                       "    #3  2026-05-04 10:00:20 UTC  window read  done\n"
                       "#2  2026-05-04 10:00:00 UTC  unit U1  mei  session  done\n") +
        cable))
        << run.describe();
    // The record before the session reads as it always did.
    EXPECT_TRUE(run.out.endsWith(historyEntryText(history.last()))) << run.describe();

    // The latest of every unit: U1's is its session's end.
    const CliRun latest = cli({"history"});
    ASSERT_EQ(latest.code, 0) << latest.describe();
    EXPECT_TRUE(latest.out.contains(QStringLiteral("unit U1  mei  session end  done\n") + cable +
                                    QStringLiteral("    session #2: 3 window writes")))
        << latest.describe();
}

TEST_P(HistorySessionTest, JsonAndCsvCarryEachRecordsSessionAndTheEndsWindow) {
    const CliRun json = cli({"history", "U1", "--json"});
    ASSERT_EQ(json.code, 0) << json.describe();
    const QJsonArray records =
        QJsonDocument::fromJson(json.out.toUtf8())[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 8);
    const QJsonObject end = records[0].toObject();
    EXPECT_EQ(end[QStringLiteral("command")].toString(), QStringLiteral("session end"));
    EXPECT_EQ(end[QStringLiteral("session")].toInteger(), 2);
    EXPECT_EQ(end[QStringLiteral("sessionEnd")].toObject(),
              (QJsonObject{{QStringLiteral("windowWrites"), 3},
                           {QStringLiteral("durationMs"), 754'000},
                           {QStringLiteral("windowEnd"), QStringLiteral("closed")},
                           {QStringLiteral("code"), 0}}));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(records[i][QStringLiteral("session")].toInteger(), 2) << i;
        EXPECT_FALSE(records[i].toObject().contains(QStringLiteral("sessionEnd"))) << i;
    }
    EXPECT_EQ(records[6][QStringLiteral("command")].toString(), QStringLiteral("session"));
    EXPECT_FALSE(records[6].toObject().contains(QStringLiteral("session")));
    EXPECT_FALSE(records[7].toObject().contains(QStringLiteral("session")));

    const CliRun csv = cli({"history", "U1", "--csv"});
    ASSERT_EQ(csv.code, 0) << csv.describe();
    const QStringList lines = csv.out.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10) << csv.describe();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral(",session,window_end,window_end_code,window_writes,window_duration_ms")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("8,")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",2,closed,0,3,754000"))) << csv.describe();
    EXPECT_TRUE(lines[4].contains(QStringLiteral(",failed,port lost: the cable was pulled,")))
        << csv.describe();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral(",2,,,,"))) << csv.describe();
    EXPECT_TRUE(lines[8].endsWith(QStringLiteral(",,,,,"))) << csv.describe();
}

// The block a unit left its session with is the one judged and drawn, through the summary of
// each unit's latest done block: not the last block the window read, which the cancelled write
// after it changed. And the history with its session proves whole.
TEST_P(HistorySessionTest, CheckAndPlotTakeTheBlockTheSessionLeftTheUnitWith) {
    CliRun run = cli({"check", "--unit", "U1", "--limits", "line.limits", "--no-records"});
    EXPECT_EQ(run.code, 0) << run.describe();
    run = cli({"check", "--unit", "U1", "--limits", "came.limits", "--no-records"});
    EXPECT_EQ(run.code, toInt(ExitCode::OutOfLimits)) << run.describe();
    run = cli({"records", "check"});
    EXPECT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("9 records, the history whole"))) << run.describe();

    // The same pictures as from records where U1 was written straight to that block.
    const QString reference = path("reference.sqlite");
    UnitRecord read = test::tuningRecord(QStringLiteral("U2"), line_.came, line_.came, kTuned);
    read.command = QStringLiteral("read");
    read.blockAfter.reset();
    ASSERT_TRUE(test::appendRecords(
        reference,
        {test::tuningRecord(QStringLiteral("U1"), line_.came, line_.left, kTuned), read}));
    ASSERT_TRUE(writeFile(path("other.bin"), toBytes(line_.old)));
    ASSERT_EQ(cli({"plot", "--fleet", "--unit", "U1", "--out", "session.svg"}).code, 0);
    ASSERT_EQ(test::runCli(folder_.path(), {"plot", "--fleet", "--unit", "U1", "--records",
                                            reference, "--out", "reference.svg"})
                  .code,
              0);
    EXPECT_EQ(readFile(path("session.svg")), readFile(path("reference.svg")));
    ASSERT_EQ(cli({"plot", "--fleet", "--out", "fleet.svg", "other.bin"}).code, 0);
    ASSERT_EQ(test::runCli(folder_.path(), {"plot", "--fleet", "--records", reference, "--out",
                                            "fleet-reference.svg", "other.bin"})
                  .code,
              0);
    EXPECT_EQ(readFile(path("fleet.svg")), readFile(path("fleet-reference.svg")));
}

TEST_P(HistorySessionTest, TheReportsLastTuningIsTheSessionFromItsStartToItsEnd) {
    CliRun run = cli({"report", "--unit", "U1", "--limits", "line.limits", "--out", "u1.html"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QString html = QString::fromUtf8(readFile(path("u1.html")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "A tuning session from 2026-05-04 10:00:00 UTC to 2026-05-04 10:12:34 UTC: 3 window "
        "writes in 12 min 34 s; the window was closed.")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Unit U1 &nbsp; PASS"))) << html.toStdString();
    // The window's writes, oldest first, each with its outcome and what it set out to change.
    const qsizetype writes = html.indexOf(QStringLiteral("The window's writes"));
    const qsizetype first = html.indexOf(QStringLiteral("TxDeviationTotal 9 → 11"), writes);
    const qsizetype failed = html.indexOf(QStringLiteral("failed: port lost"), writes);
    const qsizetype cancelled = html.indexOf(QStringLiteral("cancelled after 4 frames"), writes);
    const qsizetype last = html.lastIndexOf(QStringLiteral("Sensitivity[3] 43 → 45"));
    EXPECT_TRUE(writes >= 0 && writes < first && first < failed && failed < cancelled &&
                cancelled < last)
        << html.toStdString();
    // What changed from the start to the end, not what the write before the session did.
    const qsizetype changes = html.indexOf(QStringLiteral("From the session's start to its end"));
    EXPECT_GT(changes, last);
    EXPECT_TRUE(html.indexOf(QStringLiteral(">12<"), changes) < 0) << html.toStdString();

    // A batch of the day holds U1 once, by its session; U2 was never tuned.
    run = cli({"report", "--batch", "--from", "2026-05-04T00:00", "--to", "2026-05-04T23:59",
               "--out", "day.html"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("wrote the report of unit U1"))) << run.describe();
    EXPECT_TRUE(readFile(path("day.html")).contains("A tuning session from"));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistorySessionTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         tavrel::test::backendName);

}  // namespace
}  // namespace tavrel::cli

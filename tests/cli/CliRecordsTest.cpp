// The real tavrel-cli against the virtual radio, recording into a SQLite file in a temporary
// folder and into a database on a PostgreSQL server of the test's own: every radio command's
// record, history, records check and restore, two benches at once, and a command killed while
// it records.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <memory>

#include "CliTestSupport.h"
#include "CommandRecord.h"
#include "ExitCode.h"
#include "RecordsBackend.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using records::RecordOutcome;
using records::UnitRecord;
using tavrel::test::Backend;
using tavrel::test::VirtualRadio;
using Frame = VirtualRadio::Frame;
using test::at;
using test::CliRun;
using test::imageWith;
using test::knownBlock;
using test::patternBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

void clearExclusiveModeOf(const QString& terminal);

int code(ExitCode value) { return toInt(value); }

/** knownBlock() as another unit would hold it: its own sensitivity at every point. */
TuneBlock otherUnitsBlock() {
    TuneBlock block = knownBlock();
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        at(block, layout::gridAddress(1, p)) = static_cast<std::uint8_t>(90 + p);
        at(block, layout::gridAddress(2, p)) = static_cast<std::uint8_t>(110 + p);
    }
    return block;
}

class CliRecordsTest : public tavrel::test::RecordsBackendTest {
protected:
    void SetUp() override {
        RecordsBackendTest::SetUp();
        radio_.setMemoryImage(imageWith(knownBlock()));
    }

    std::unique_ptr<QProcess> start(const QStringList& arguments, const QByteArray& input = {}) {
        auto process = test::startCli(folder_.path(), arguments, {.standardInput = input});
        EXPECT_EQ(process->state(), QProcess::Running) << process->errorString().toStdString();
        return process;
    }

    static CliRun finished(QProcess& process) { return test::finishCli(process); }

    /** tavrel-cli with --records naming the test's database. */
    CliRun cli(QStringList arguments, const QByteArray& input = {}) {
        arguments << QStringLiteral("--records") << url_;
        return finished(*start(arguments, input));
    }

    QString port() const { return radio_.devicePath(); }
    QString path(const QString& name) const { return folder_.filePath(name); }
    TuneBlock radioBlock() const {
        TuneBlock block{};
        const QByteArray bytes = radio_.memory(layout::kTuneBlockStart, layout::kTuneBlockLength);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        return block;
    }
    int frameCount(Frame::Kind kind) const {
        int count = 0;
        for (const Frame& frame : radio_.frames()) {
            count += frame.kind == kind ? 1 : 0;
        }
        return count;
    }

    QList<UnitRecord> history(const QString& unit) {
        std::unique_ptr<records::RecordStore> store = openStore();
        if (!store) {
            return {};
        }
        records::RecordsResult<QList<UnitRecord>> found = store->unitHistory(unit);
        EXPECT_TRUE(found.ok()) << found.error().message.toStdString();
        return found.ok() ? found.value() : QList<UnitRecord>{};
    }
    UnitRecord latest(const QString& unit) {
        const QList<UnitRecord> found = history(unit);
        EXPECT_FALSE(found.isEmpty());
        return found.isEmpty() ? UnitRecord{} : found.first();
    }
    void expectWhole(qint64 records) {
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<records::ChainCheck> check = store->check();
        ASSERT_TRUE(check.ok()) << check.error().message.toStdString();
        EXPECT_TRUE(check->whole()) << check->describe().toStdString();
        if (records >= 0) {
            EXPECT_EQ(check->checked, records);
        }
    }

    VirtualRadio radio_;
};

// Each radio command leaves one record: done, failed with the failure and its cause, refused
// with the findings; with the blocks it saw and the fields it changed.
TEST_P(CliRecordsTest, EveryRadioCommandRecordsItsOutcome) {
    const QString unit = QStringLiteral("4711");
    CliRun run = cli({"read", "--port", port(), "--unit", unit, "--operator", "mei", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    UnitRecord read = latest(unit);
    EXPECT_EQ(read.command, QStringLiteral("read"));
    EXPECT_EQ(read.operatorName, QStringLiteral("mei"));
    EXPECT_EQ(read.port, port());
    EXPECT_EQ(read.outcome.kind, RecordOutcome::Kind::Done);
    EXPECT_EQ(read.blockBefore, knownBlock());
    EXPECT_FALSE(read.blockAfter);
    EXPECT_FALSE(read.host.isEmpty());
    EXPECT_EQ(read.programVersion.count(QLatin1Char('.')), 2);

    TuneBlock tuned = knownBlock();
    at(tuned, layout::gridAddress(1, 3)) = 77;
    at(tuned, layout::kSquelchRssi) = 40;
    ASSERT_TRUE(writeFile(path("tuned.bin"), toBytes(tuned)));
    run = cli({"write", "--port", port(), "--unit", unit, "tuned.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    UnitRecord write = latest(unit);
    EXPECT_EQ(write.command, QStringLiteral("write"));
    EXPECT_EQ(write.outcome.kind, RecordOutcome::Kind::Done);
    EXPECT_EQ(write.blockBefore, knownBlock()) << "the backup read";
    EXPECT_EQ(write.blockAfter, tuned) << "the read-back";
    const QList<records::ChangedField> changed{{"Sensitivity[3]", "43", "77"},
                                               {"SquelchRssi", "30", "40"}};
    EXPECT_EQ(write.changedFields, changed);

    // The history shows them, newest first, with the fields old → new.
    run = cli({"history", unit});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_LT(run.out.indexOf(QStringLiteral("write  done")),
              run.out.indexOf(QStringLiteral("read  done")))
        << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("    Sensitivity[3]  43 → 77\n")))
        << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("    SquelchRssi     30 → 40\n")))
        << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("unit 4711  mei  read  done"))) << run.describe();

    // verify: a difference is a failure, recorded with its cause.
    run = cli({"verify", "--port", port(), "--unit", unit, "a.bin"});
    ASSERT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    UnitRecord verify = latest(unit);
    EXPECT_EQ(verify.command, QStringLiteral("verify"));
    EXPECT_EQ(verify.outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(verify.outcome.failure, QStringLiteral("mismatch"));
    EXPECT_TRUE(verify.outcome.cause.contains(QStringLiteral("differs from a.bin")))
        << verify.outcome.cause.toStdString();
    EXPECT_EQ(verify.blockBefore, tuned);

    // apply: done, with the fields it took.
    TuneBlock templ = otherUnitsBlock();
    at(templ, layout::kMicMaxGain) = 60;
    ASSERT_TRUE(writeFile(path("template.bin"), toBytes(templ)));
    run = cli({"apply", "--port", port(), "--unit", unit, "template.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    UnitRecord apply = latest(unit);
    EXPECT_EQ(apply.command, QStringLiteral("apply"));
    EXPECT_EQ(apply.outcome.kind, RecordOutcome::Kind::Done);
    const QList<records::ChangedField> applied{{"SquelchRssi", "40", "30"},
                                               {"MicMaxGain", "50", "60"}};
    EXPECT_EQ(apply.changedFields, applied);

    // A refused write: the findings, and nothing written.
    TuneBlock blank{};
    blank.fill(0xFF);
    ASSERT_TRUE(writeFile(path("blank.bin"), toBytes(blank)));
    run = cli({"write", "--port", port(), "--unit", unit, "blank.bin"});
    ASSERT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    UnitRecord refused = latest(unit);
    EXPECT_EQ(refused.outcome.kind, RecordOutcome::Kind::Refused);
    ASSERT_FALSE(refused.outcome.findings.isEmpty());
    EXPECT_TRUE(refused.outcome.findings.first().contains(QStringLiteral("every byte is FF")))
        << refused.outcome.findings.first().toStdString();
    EXPECT_FALSE(refused.blockAfter);

    // A radio that stops answering in the middle: failed, with the failure that tells it.
    radio_.setFault(VirtualRadio::Fault::Silence, 3);
    run = cli({"read", "--port", port(), "--unit", unit, "--force", "a.bin"});
    ASSERT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
    UnitRecord wrong = latest(unit);
    EXPECT_EQ(wrong.outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(wrong.outcome.failure, QStringLiteral("no answer"));
    EXPECT_TRUE(wrong.outcome.cause.startsWith(QStringLiteral("read failed: ")))
        << wrong.outcome.cause.toStdString();
    EXPECT_FALSE(wrong.blockBefore);
    radio_.clearFaults();

    // A command without a unit is recorded too, under its port.
    run = cli({"read", "--port", port(), "--force", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(history(QString()).size(), 1);
    EXPECT_EQ(history(unit).size(), 6);
    expectWhole(7);
}

// Ctrl+C in the middle of a write: recorded as interrupted, with the frames that went out.
// Two benches on one PC, or a PC renamed, stay apart in the records: --bench, else
// TAVREL_BENCH, else the host name; a name the records cannot keep touches no radio.
TEST_P(CliRecordsTest, TheBenchIsNamedByTheOptionElseTheVariableElseTheHost) {
    const QString unit = QStringLiteral("4711");
    const auto run = [&](QStringList arguments, const QMap<QString, QString>& variables) {
        arguments << QStringLiteral("--records") << url_;
        return finished(*test::startCli(folder_.path(), arguments, {.variables = variables}));
    };
    const QStringList read{"read", "--port", port(), "--unit", unit, "--force", "a.bin"};

    ASSERT_EQ(run(read, {}).code, 0);
    EXPECT_FALSE(latest(unit).host.isEmpty());
    ASSERT_EQ(run(read, {{"TAVREL_BENCH", "bench-4"}}).code, 0);
    EXPECT_EQ(latest(unit).host, QStringLiteral("bench-4"));
    ASSERT_EQ(run(read + QStringList{"--bench", "bench-3"}, {{"TAVREL_BENCH", "bench-4"}}).code, 0);
    EXPECT_EQ(latest(unit).host, QStringLiteral("bench-3"));

    const qsizetype before = radio_.received().size();
    const CliRun wrong = run(read, {{"TAVREL_BENCH", QStringLiteral("bench\x1b[2J")}});
    EXPECT_EQ(wrong.code, 2) << wrong.describe();
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("TAVREL_BENCH: "))) << wrong.describe();
    EXPECT_EQ(radio_.received().size(), before);

    // A check of a unit's records names its bench and no port, for none took part.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVREL_SOURCE_DIR "/docs/line2.limits"),
                            path(QStringLiteral("line2.limits"))));
    run({"check", "--limits", "line2.limits", "--unit", unit, "--bench", "bench-5"}, {});
    EXPECT_EQ(latest(unit).host, QStringLiteral("bench-5"));
    const CliRun shown = run({"history", unit}, {});
    const QString first = shown.out.section(QLatin1Char('\n'), 1, 1);
    EXPECT_EQ(first.left(16), QStringLiteral("    bench bench-")) << shown.describe();
}

TEST_P(CliRecordsTest, AnInterruptedWriteIsRecordedWithItsFrames) {
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(patternBlock(9))));
    radio_.setPaced(true);
    std::unique_ptr<QProcess> process = start({"write", "--no-backup", "--force", "--port", port(),
                                               "--unit", "4711", "--records", url_, "new.bin"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameCount(Frame::Kind::WriteFrame) >= 3; }, 20000));
    ASSERT_GT(process->processId(), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), SIGINT), 0);
    const CliRun run = finished(*process);
    ASSERT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
    QTest::qWait(100);
    const UnitRecord record = latest(QStringLiteral("4711"));
    EXPECT_EQ(record.outcome.kind, RecordOutcome::Kind::Interrupted);
    EXPECT_EQ(record.outcome.frames, frameCount(Frame::Kind::WriteFrame));
    EXPECT_GE(record.outcome.frames, 3);
}

// check --port is a radio command like the others: recorded whatever its read gives, with its
// port, its device and --operator, and the words it told.
struct CheckCase {
    const char* name;
    const char* limits;  // the rules the radio's block is judged by
    bool portMissing;    // --port names a device that is not there
    bool silentRadio;    // the radio stops answering in the middle of the read
    int code;
    RecordOutcome::Kind kind;
    const char* failure;  // the record's failure word; empty for none
    const char* told;     // the start of the words told and recorded; empty for none
};

TEST_P(CliRecordsTest, ACheckOfTheRadioIsRecordedWhateverItsReadGives) {
    const CheckCase cases[] = {
        {"passes", "BandLow = 435..435\n", false, false, 0, RecordOutcome::Kind::Done, "", ""},
        {"fails", "SquelchRssi = 40..50\n", false, false, 8, RecordOutcome::Kind::Failed,
         "outside the limits of line.limits", "SquelchRssi = 30 (40..50)"},
        {"port absent", "BandLow = 435..435\n", true, false, code(ExitCode::Port),
         RecordOutcome::Kind::Failed, "port unavailable", "check failed: "},
        {"no answer", "BandLow = 435..435\n", false, true, code(ExitCode::Radio),
         RecordOutcome::Kind::Failed, "no answer", "check failed: "},
    };
    const QString gone = path(QStringLiteral("no-such-port"));
    int recorded = 0;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("line.limits"), c.limits));
        radio_.clearFaults();
        if (c.silentRadio) {
            radio_.setFault(VirtualRadio::Fault::Silence, 3);
        }
        const QString typed = c.portMissing ? gone : port();
        const CliRun run =
            cli({"check", "--limits", "line.limits", "--port", typed, "--operator", "mei"});
        ASSERT_EQ(run.code, c.code) << run.describe();
        const QList<UnitRecord> found = history(QString());
        ASSERT_EQ(found.size(), ++recorded) << run.describe();
        const UnitRecord& record = found.first();
        EXPECT_EQ(record.command, QStringLiteral("check"));
        EXPECT_EQ(record.port, typed);
        EXPECT_FALSE(record.device.isEmpty());
        EXPECT_EQ(record.operatorName, QStringLiteral("mei"));
        EXPECT_EQ(record.outcome.kind, c.kind);
        EXPECT_EQ(record.outcome.failure, QString::fromUtf8(c.failure));
        EXPECT_TRUE(record.outcome.cause.startsWith(QString::fromUtf8(c.told)))
            << record.outcome.cause.toStdString();
        if (c.kind == RecordOutcome::Kind::Failed &&
            QString::fromUtf8(c.told).endsWith(QStringLiteral(": "))) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("tavrel-cli: ") + record.outcome.cause))
                << "recorded in the words told\n"
                << run.describe() << record.outcome.cause.toStdString();
        }
        const bool read = !c.portMissing && !c.silentRadio;
        EXPECT_EQ(record.blockBefore.has_value(), read);
        EXPECT_FALSE(record.blockAfter);
    }
    expectWhole(recorded);
}

// Ctrl+C stops a command in one of its phases: the record names that phase and its frames in
// the words the command told, and a write whose frames all went out is recorded with the
// block the radio now holds, unverified.
struct StopCase {
    const char* name;
    QStringList arguments;  // after the command name; FILE is new.bin
    int writeFrames;        // the signal comes once the radio has this many write frames
    int readRequests;       // and this many read requests
    int earlierReads;       // the read requests of a phase before the one stopped
    const char* phase;
    const char* told;   // the words told, and recorded
    bool holdsWritten;  // the record's block after is the block written
};

TEST_P(CliRecordsTest, AStoppedCommandIsRecordedWithItsPhaseInTheWordsItTold) {
    const StopCase cases[] = {
        {"write stopped in its backup read",
         {"write", "--force"},
         0,
         3,
         0,
         "backup",
         "nothing written: reading the radio for the backup failed: interrupted by SIGINT; a "
         "read changes nothing in the radio",
         false},
        {"write stopped in its write",
         {"write", "--force", "--no-backup"},
         3,
         0,
         0,
         "write",
         "write failed; the radio may hold part of new.bin: interrupted by SIGINT: ",
         false},
        {"write stopped in its read-back",
         {"write", "--force"},
         16,
         16 + 3,
         16,
         "read-back",
         "the write went through but its read-back failed, so it is not verified: "
         "interrupted by SIGINT",
         true},
        {"check stopped in its read",
         {"check", "--limits", "line.limits"},
         0,
         3,
         0,
         "read",
         "check failed: interrupted by SIGINT",
         false},
    };
    ASSERT_TRUE(writeFile(path("line.limits"), "BandLow = 435..435\n"));
    const TuneBlock written = patternBlock(9);
    radio_.setPaced(true);
    int round = 0;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        radio_.setMemoryImage(imageWith(knownBlock()));
        radio_.clearRecord();
        ASSERT_TRUE(writeFile(path("new.bin"), toBytes(written)));
        const QString unit = QStringLiteral("STOP-%1").arg(++round);
        QStringList arguments = c.arguments;
        arguments << "--port" << port() << "--unit" << unit << "--records" << url_;
        if (arguments.first() == QLatin1String("write")) {
            arguments << "new.bin";
        } else {
            // check --unit judges the records; the radio's check is recorded under its port.
            arguments.remove(arguments.indexOf(QStringLiteral("--unit")), 2);
        }
        std::unique_ptr<QProcess> process = start(arguments);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frameCount(Frame::Kind::WriteFrame) >= c.writeFrames &&
                       frameCount(Frame::Kind::ReadRequest) >= c.readRequests;
            },
            20000));
        ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), SIGINT), 0);
        const CliRun run = finished(*process);
        ASSERT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
        QTest::qWait(100);  // the radio's thread takes what reached the line
        const UnitRecord record =
            latest(arguments.first() == QLatin1String("write") ? unit : QString());
        EXPECT_EQ(record.outcome.kind, RecordOutcome::Kind::Interrupted);
        EXPECT_EQ(record.outcome.phase(), QString::fromUtf8(c.phase));
        EXPECT_TRUE(record.outcome.cause.startsWith(QString::fromUtf8(c.told)))
            << record.outcome.cause.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("tavrel-cli: ") + record.outcome.cause))
            << "recorded in the words told\n"
            << run.describe() << record.outcome.cause.toStdString();
        // Each case's phase is the only one that sent frames of its kind.
        const bool writing = QString::fromUtf8(c.phase) == QLatin1String("write");
        EXPECT_EQ(record.outcome.frames,
                  writing ? frameCount(Frame::Kind::WriteFrame)
                          : frameCount(Frame::Kind::ReadRequest) - c.earlierReads);
        if (c.holdsWritten) {
            ASSERT_EQ(radioBlock(), written);
            EXPECT_EQ(record.blockAfter, written);
            EXPECT_FALSE(record.changedFields.isEmpty());
            EXPECT_EQ(record.changedFields, changedFields(knownBlock(), written));
        } else {
            EXPECT_FALSE(record.blockAfter);
            EXPECT_TRUE(record.changedFields.isEmpty());
        }
    }
}

// A signal once the radio's work is done, while the record is being kept, waits for the
// record: the written radio is recorded, then the program ends by the signal. A second signal
// still ends it at once. The test holds the database's write lock, so the command is known to
// be waiting to append its record when the signals come.
class WriteLock {
public:
    WriteLock(const records::RecordsLocation& location, Backend backend)
        : raw_(location), backend_(backend) {
        raw_.exec({backend_ == Backend::Sqlite
                       ? QStringLiteral("BEGIN IMMEDIATE")
                       : QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kKey)});
    }
    ~WriteLock() { release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    /** Another program waits for the lock; SQLite cannot tell, so there it is assumed. */
    bool waitedFor() {
        return backend_ == Backend::Sqlite ||
               raw_.value(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = "
                                         "'advisory' AND NOT granted"))
                       .toInt() > 0;
    }
    void release() {
        if (held_) {
            held_ = false;
            raw_.exec({backend_ == Backend::Sqlite
                           ? QStringLiteral("ROLLBACK")
                           : QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kKey)});
        }
    }

private:
    static constexpr qint64 kKey = 0x54415652454c;  // the records' own write lock
    tavrel::test::RawConnection raw_;
    Backend backend_;
    bool held_ = true;
};

TEST_P(CliRecordsTest, ASignalWhileTheRecordIsKeptWaitsForTheRecord) {
    ASSERT_EQ(cli({"read", "--port", port(), "--unit", "EARLY", "a.bin"}).code, 0);
    for (const int stops : {1, 2}) {
        SCOPED_TRACE(stops == 1 ? "one signal" : "two signals");
        const TuneBlock written = patternBlock(stops);
        ASSERT_TRUE(writeFile(path("new.bin"), toBytes(written)));
        const QString unit = QStringLiteral("LATE-%1").arg(stops);
        auto lock = std::make_unique<WriteLock>(location_, GetParam());
        std::unique_ptr<QProcess> process =
            start({"write", "--force", "--no-backup", "--port", port(), "--unit", unit, "--records",
                   url_, "new.bin"});
        // The result line is the command's last word before its record.
        QByteArray out;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                out += process->readAllStandardOutput();
                return process->state() != QProcess::Running ||
                       out.contains("the read-back matches");
            },
            20000));
        ASSERT_EQ(process->state(), QProcess::Running) << finished(*process).describe();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lock->waitedFor(); }, 10000));
        QTest::qWait(GetParam() == Backend::Sqlite ? 300 : 0);
        const auto pid = static_cast<pid_t>(process->processId());
        for (int i = 0; i < stops; ++i) {
            ASSERT_EQ(::kill(pid, SIGINT), 0);
            QTest::qWait(100);
        }
        lock->release();
        ASSERT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(20000));
        EXPECT_EQ(process->exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_EQ(radioBlock(), written);
        const QList<UnitRecord> found = history(unit);
        if (stops == 1) {
            ASSERT_EQ(found.size(), 1) << "the written radio is recorded";
            EXPECT_EQ(found.first().outcome.kind, RecordOutcome::Kind::Done);
            EXPECT_EQ(found.first().blockAfter, written);
        } else {
            EXPECT_TRUE(found.isEmpty()) << "a second signal ends the program at once";
        }
        clearExclusiveModeOf(radio_.terminalPath());
    }
    expectWhole(2);
}

// A refusal keeps each finding as the checks and the limits made it, not the message cut
// apart: every value outside the limits, and another unit's calibration.
TEST_P(CliRecordsTest, ARefusalRecordsEachFindingAsItWasMade) {
    ASSERT_TRUE(writeFile(path("line.limits"), "TxDeviationTotal = 6..8\nSquelchRssi = 40..50\n"));
    ASSERT_TRUE(writeFile(path("unit.bin"), toBytes(knownBlock())));
    CliRun run =
        cli({"write", "--port", port(), "--unit", "R1", "--limits", "line.limits", "unit.bin"});
    ASSERT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    const QStringList outside{
        QStringLiteral("TxDeviationTotal = 9, limits 6..8 (line.limits line 1)"),
        QStringLiteral("SquelchRssi = 30, limits 40..50 (line.limits line 2)")};
    EXPECT_EQ(latest(QStringLiteral("R1")).outcome.findings, outside);
    for (const QString& finding : outside) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("\n  ") + finding + QLatin1Char('\n')))
            << run.describe();
    }

    ASSERT_EQ(cli({"read", "--port", port(), "--unit", "R2", "r2.bin"}).code, 0);
    radio_.setMemoryImage(imageWith(otherUnitsBlock()));
    run = cli({"restore", "--port", port(), "--unit", "R2", "--first"});
    ASSERT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    const QStringList calibration{QStringLiteral(
        "the radio's sensitivity rows differ from the record's at 32 of 32 points; it looks "
        "like another unit's calibration")};
    EXPECT_EQ(latest(QStringLiteral("R2")).outcome.findings, calibration);
}

// A line that stops out-of-limits blocks stops a restored one too: refused before the radio
// is asked anything, written with --force.
TEST_P(CliRecordsTest, RestoreRefusesARecordedBlockOutsideTheLimits) {
    const QString unit = QStringLiteral("U-19");
    ASSERT_EQ(cli({"read", "--port", port(), "--unit", unit, "came.bin"}).code, 0);
    TuneBlock tuned = knownBlock();
    at(tuned, layout::kMicThr) = 150;
    ASSERT_TRUE(writeFile(path("tuned.bin"), toBytes(tuned)));
    ASSERT_EQ(cli({"write", "--port", port(), "--unit", unit, "tuned.bin"}).code, 0);
    ASSERT_TRUE(writeFile(path("line.limits"), "BandLow = 1..2\n"));
    radio_.clearRecord();

    CliRun run =
        cli({"restore", "--port", port(), "--unit", unit, "--first", "--limits", "line.limits"});
    EXPECT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("BandLow"))) << run.describe();
    EXPECT_TRUE(radio_.received().isEmpty()) << "nothing asked of the radio";
    EXPECT_EQ(radioBlock(), tuned);

    run = cli({"restore", "--port", port(), "--unit", unit, "--first", "--limits", "line.limits",
               "--force"});
    EXPECT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), knownBlock());
}

// The technician's round: read the unit, tune it, then put back what it came with and any
// record by its number; the radio ends holding exactly the recorded block.
TEST_P(CliRecordsTest, RestoreLeavesTheRadioHoldingExactlyTheRecordedBlock) {
    const QString unit = QStringLiteral("U-17");
    ASSERT_EQ(cli({"read", "--port", port(), "--unit", unit, "came.bin"}).code, 0);
    TuneBlock tuned = knownBlock();
    at(tuned, layout::gridAddress(2, 5)) = 99;
    at(tuned, layout::kMicThr) = 150;
    ASSERT_TRUE(writeFile(path("tuned.bin"), toBytes(tuned)));
    ASSERT_EQ(cli({"write", "--port", port(), "--unit", unit, "tuned.bin"}).code, 0);
    const qint64 tunedRecord = latest(unit).number;
    TuneBlock again = tuned;
    at(again, layout::kMicThr) = 120;
    ASSERT_TRUE(writeFile(path("again.bin"), toBytes(again)));
    ASSERT_EQ(cli({"write", "--port", port(), "--unit", unit, "again.bin"}).code, 0);
    ASSERT_EQ(radioBlock(), again);

    CliRun run = cli({"restore", "--port", port(), "--unit", unit, "--first"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), knownBlock());
    UnitRecord restore = latest(unit);
    EXPECT_EQ(restore.command, QStringLiteral("restore"));
    EXPECT_EQ(restore.outcome.kind, RecordOutcome::Kind::Done);
    EXPECT_EQ(restore.blockBefore, again);
    EXPECT_EQ(restore.blockAfter, knownBlock());
    // The backup read went into a file too, named after the unit.
    const QStringList backups =
        QDir(folder_.path()).entryList({QStringLiteral("U-17.backup-*.bin")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(readFile(path(backups.first())), toBytes(again));

    run = cli(
        {"restore", "--port", port(), "--unit", unit, "--record", QString::number(tunedRecord)});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), tuned);

    // The block of a record into a file, which is never replaced.
    run = cli({"history", unit, "--record", QString::number(tunedRecord), "--out", "r.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(readFile(path("r.bin")), toBytes(tuned));
    ASSERT_TRUE(writeFile(path("r.bin"), "keep"));
    run = cli({"history", unit, "--record", QString::number(tunedRecord), "--out", "r.bin"});
    EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
    EXPECT_EQ(readFile(path("r.bin")), QByteArray("keep"));

    // Another unit's record is not this unit's.
    run = cli(
        {"restore", "--port", port(), "--unit", "U-18", "--record", QString::number(tunedRecord)});
    EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("is not of unit U-18 but of U-17")))
        << run.describe();
    EXPECT_EQ(radioBlock(), tuned);
}

// A radio whose sensitivity rows are mostly not the record's holds another unit's calibration:
// nothing is written without --force.
TEST_P(CliRecordsTest, RestoreRefusesWhatLooksLikeAnotherUnitsCalibration) {
    ASSERT_EQ(cli({"read", "--port", port(), "--unit", "A1", "a1.bin"}).code, 0);
    radio_.setMemoryImage(imageWith(otherUnitsBlock()));
    radio_.clearRecord();

    CliRun run = cli({"restore", "--port", port(), "--unit", "A1", "--first"});
    ASSERT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("differ from the record's at 32 of 32 points")))
        << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("--force"))) << run.describe();
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 0);
    EXPECT_EQ(radioBlock(), otherUnitsBlock());
    EXPECT_EQ(latest(QStringLiteral("A1")).outcome.kind, RecordOutcome::Kind::Refused);

    run = cli({"restore", "--port", port(), "--unit", "A1", "--first", "--force"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), knownBlock());
}

// A barcode scanner types the code and Enter; "--unit -" takes that one line.
TEST_P(CliRecordsTest, TheUnitComesFromTheScannersLineOnStandardInput) {
    CliRun run = cli({"read", "--port", port(), "--unit", "-", "a.bin"}, "SN-0042\r\n");
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(history(QStringLiteral("SN-0042")).size(), 1);

    // No line at all: a usage error before the radio is touched.
    radio_.clearRecord();
    run = cli({"read", "--port", port(), "--unit", "-", "b.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
    EXPECT_TRUE(radio_.received().isEmpty());
}

// Two benches recording into one database at once: every record there, the chain whole.
TEST_P(CliRecordsTest, TwoProgramsRecordingAtOnceLoseNothing) {
    constexpr int kEach = 6;
    VirtualRadio second;
    second.setMemoryImage(imageWith(patternBlock(3)));
    for (int i = 0; i < kEach; ++i) {
        auto a = start(
            {"read", "--force", "--port", port(), "--unit", "BENCH-A", "--records", url_, "a.bin"});
        auto b = start({"read", "--force", "--port", second.devicePath(), "--unit", "BENCH-B",
                        "--records", url_, "b.bin"});
        const CliRun ra = finished(*a);
        const CliRun rb = finished(*b);
        ASSERT_EQ(ra.code, 0) << ra.describe();
        ASSERT_EQ(rb.code, 0) << rb.describe();
        EXPECT_FALSE(ra.err.contains(QStringLiteral("not recorded"))) << ra.describe();
        EXPECT_FALSE(rb.err.contains(QStringLiteral("not recorded"))) << rb.describe();
    }
    EXPECT_EQ(history(QStringLiteral("BENCH-A")).size(), kEach);
    const QList<UnitRecord> b = history(QStringLiteral("BENCH-B"));
    ASSERT_EQ(b.size(), kEach);
    EXPECT_EQ(b.first().blockBefore, patternBlock(3));
    expectWhole(2 * kEach);
    const CliRun check = cli({"records", "check"});
    EXPECT_EQ(check.code, 0) << check.describe();
}

// tavrel-cli killed at random moments while it reads and records: whatever got in is whole.
void clearExclusiveModeOf(const QString& terminal) {
    const int fd = ::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
}

TEST_P(CliRecordsTest, ACommandKilledWhileRecordingLeavesTheRecordsWhole) {
    const auto clearExclusiveMode = [this] { clearExclusiveModeOf(radio_.terminalPath()); };
    for (int round = 0; round < 8; ++round) {
        auto process =
            start({"read", "--force", "--port", port(), "--unit", "K", "--records", url_, "a.bin"});
        // Around the end of the read, where the record is appended.
        QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(20, 400)));
        // Only a process still running is killed: a pid of 0 would be our own group.
        if (const qint64 pid = process->processId();
            pid > 0 && process->state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        process->waitForFinished(10000);
        QTest::qWait(50);  // the radio lets go of the line
        // A pseudo-terminal keeps the exclusive mode of a program killed with it open (the radio's
        // end keeps the terminal alive), where a real adapter drops it at the last close.
        clearExclusiveMode();
    }
    expectWhole(-1);
    const CliRun run = cli({"read", "--force", "--port", port(), "--unit", "K", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_FALSE(run.err.contains(QStringLiteral("not recorded"))) << run.describe();
    const CliRun check = cli({"records", "check"});
    EXPECT_EQ(check.code, 0) << check.describe();
}

// A record changed or removed behind the program's back is named by records check.
TEST_P(CliRecordsTest, RecordsCheckNamesTheFirstRecordChangedOrRemoved) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(cli({"read", "--force", "--port", port(), "--unit", "T", "a.bin"}).code, 0);
    }
    CliRun run = cli({"records", "check"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("3 records, the history whole"))) << run.describe();
    {
        tavrel::test::RawConnection raw(location_);
        raw.exec(
            {QStringLiteral("UPDATE unit_records SET operator_name = 'eve' WHERE number = 2")});
    }
    run = cli({"records", "check"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 2 was changed"))) << run.describe();
    {
        tavrel::test::RawConnection raw(location_);
        raw.exec({QStringLiteral("DELETE FROM unit_records WHERE number = 1")});
    }
    run = cli({"records", "check"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 1 was removed"))) << run.describe();
}

// A database of a newer program: nothing is recorded into it, and it is left as it was.
TEST_P(CliRecordsTest, ADatabaseOfANewerSchemaIsRefused) {
    ASSERT_EQ(cli({"read", "--port", port(), "--unit", "N", "a.bin"}).code, 0);
    {
        tavrel::test::RawConnection raw(location_);
        raw.exec({QStringLiteral("UPDATE tavrel_meta SET value = '99' WHERE name = 'schema'")});
    }
    CliRun run = cli({"read", "--force", "--port", port(), "--unit", "N", "a.bin"});
    EXPECT_EQ(run.code, 0) << "not required: a warning, and the command goes on\n"
                           << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: this command is not recorded")))
        << run.describe();
    radio_.clearRecord();
    run = cli({"read", "--force", "--records-required", "--port", port(), "--unit", "N", "a.bin"});
    EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
    EXPECT_TRUE(radio_.received().isEmpty());
    run = cli({"history", "N"});
    EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("newer"))) << run.describe();
    tavrel::test::RawConnection raw(location_);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM unit_records")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, CliRecordsTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         tavrel::test::backendName);

// A database that cannot be reached: a warning and the command goes on; with
// --records-required, exit 3 before the radio is touched.
TEST(CliRecordsUnreachable, RequiredRecordsThatCannotBeReachedTouchNoRadio) {
    QTemporaryDir folder;
    VirtualRadio radio;
    radio.setMemoryImage(imageWith(knownBlock()));
    const auto run = [&](const QStringList& arguments) {
        return test::runCli(folder.path(), arguments);
    };
    // Nothing listens on port 1.
    const QString nowhere = QStringLiteral("postgresql://tavrel@127.0.0.1:1/records");
    CliRun result = run({"read", "--port", radio.devicePath(), "--unit", "X", "--records", nowhere,
                         "--records-required", "a.bin"});
    EXPECT_EQ(result.code, code(ExitCode::File)) << result.describe();
    EXPECT_TRUE(result.err.contains(QStringLiteral("--records-required"))) << result.describe();
    EXPECT_TRUE(radio.received().isEmpty()) << "the radio was touched";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("a.bin"))));

    result =
        run({"read", "--port", radio.devicePath(), "--unit", "X", "--records", nowhere, "a.bin"});
    EXPECT_EQ(result.code, 0) << result.describe();
    EXPECT_TRUE(result.err.contains(QStringLiteral("warning: this command is not recorded")))
        << result.describe();
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("a.bin"))), toBytes(knownBlock()));
}

}  // namespace
}  // namespace tavrel::cli

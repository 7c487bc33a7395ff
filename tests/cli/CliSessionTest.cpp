// tavrel-cli session refusing to start, without any display: what it refuses is refused before
// a byte goes to the radio and before anything is recorded.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "CliTestSupport.h"
#include "Eventually.h"
#include "ExitCode.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "UnitRecord.h"
#include "VirtualRadio.h"
#include "WindowReport.h"

namespace tavrel::cli {
namespace {

using records::RecordOutcome;
using records::UnitRecord;
using records::WindowEnd;
using tavrel::test::eventually;
using tavrel::test::VirtualRadio;

records::RecordedBlock recordedBlock(const TuneBlock& block) {
    records::RecordedBlock recorded{};
    std::copy(block.begin(), block.end(), recorded.begin());
    return recorded;
}

/** The records at path: none when there is no database there. */
qint64 recordCount(const QString& path) {
    const auto location = records::parseRecordsLocation(path);
    if (!location.ok()) {
        return -1;
    }
    records::RecordStore::Options options;
    options.create = false;
    auto store = records::RecordStore::open(location.value(), options);
    if (!store.ok()) {
        return 0;
    }
    const auto head = store.value()->head();
    return head.ok() ? head.value().number : -1;
}

TEST(CliSession, ADevicePathWithoutAComNumberIsRefusedBeforeTheRadioIsRead) {
    const QTemporaryDir folder;
    VirtualRadio radio;
    const QString records = folder.filePath(QStringLiteral("records.sqlite"));
    // The test main forgets TAVREL_PORT_DEVICES: nothing gives the device a number.
    const test::CliRun run =
        test::runCli(folder.path(), {QStringLiteral("session"), QStringLiteral("--port"),
                                     radio.devicePath(), QStringLiteral("--unit"),
                                     QStringLiteral("U-1"), QStringLiteral("--records"), records});
    EXPECT_EQ(run.code, toInt(ExitCode::Usage)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("has no COM number"))) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was read"))) << run.describe();
    EXPECT_EQ(radio.received(), QByteArray());
    EXPECT_EQ(recordCount(records), 0);
}

TEST(CliSession, AMissingWindowProgramIsAClearErrorBeforeTheRadioIsRead) {
    // tavrel-cli alone in a folder of the build tree: no window beside it nor one floor up,
    // and a PATH that leads to none.
    QTemporaryDir alone(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/session-no-window-XXXXXX"));
    ASSERT_TRUE(alone.isValid());
    const QString cli = alone.filePath(QStringLiteral("tavrel-cli"));
    ASSERT_TRUE(::link(TAVREL_CLI_PATH, QFile::encodeName(cli).constData()) == 0 ||
                QFile::copy(QStringLiteral(TAVREL_CLI_PATH), cli));
    ASSERT_FALSE(QFile::exists(alone.filePath(QStringLiteral("../tavrel"))));

    VirtualRadio radio;
    const QTemporaryDir folder;
    const QString records = folder.filePath(QStringLiteral("records.sqlite"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), alone.path());
    environment.insert(QStringLiteral("TAVREL_PORT_DEVICES"),
                       QStringLiteral("COM5=") + radio.devicePath());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    process.start(cli, {QStringLiteral("session"), QStringLiteral("--port"), QStringLiteral("COM5"),
                        QStringLiteral("--unit"), QStringLiteral("U-1"),
                        QStringLiteral("--records"), records});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), toInt(ExitCode::File)) << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("the window program tavrel is neither beside "
                                    "tavrel-cli nor on PATH; nothing was read")))
        << err.toStdString();
    EXPECT_EQ(radio.received(), QByteArray());
    EXPECT_EQ(recordCount(records), 0);
}

/**
 * tavrel-cli alone in a folder of the build tree with a window of the test's own beside it: a
 * shell script that checks the command line it was given, writes the lines the test gives it
 * and ends as the test says, so that how a window ends and what it writes can be anything.
 */
class FakeWindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin_.isValid());
        ASSERT_TRUE(folder_.isValid());
        cli_ = bin_.filePath(QStringLiteral("tavrel-cli"));
        ASSERT_TRUE(::link(TAVREL_CLI_PATH, QFile::encodeName(cli_).constData()) == 0 ||
                    QFile::copy(QStringLiteral(TAVREL_CLI_PATH), cli_));
        radio_.setMemory(layout::kTuneBlockStart, test::toBytes(cameWith_));
    }

    /** Puts beside tavrel-cli a window that writes lines, then runs end (shell words). */
    bool writeWindow(const QList<QByteArray>& lines, const QByteArray& end) {
        QByteArray script =
            "#!/bin/sh\n"
            "[ \"$*\" = \"--port COM5 --report\" ] || exit 99\n";
        for (const QByteArray& line : lines) {
            script += "printf '%s\\n' '" + line + "'\n";
        }
        script += end + "\n";
        QFile window(bin_.filePath(QStringLiteral("tavrel")));
        if (!window.open(QIODevice::WriteOnly) || window.write(script) != script.size()) {
            return false;
        }
        window.close();
        return window.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    /** Starts the session; its input is left open for the window to wait on when asked. */
    std::unique_ptr<QProcess> start(bool inputOpen = false) {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder_.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVREL_PORT_DEVICES"),
                           QStringLiteral("COM5=") + radio_.devicePath());
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           folder_.filePath(QStringLiteral("data")));
        process->setProcessEnvironment(environment);
        process->start(cli_, {QStringLiteral("session"), QStringLiteral("--port"),
                              QStringLiteral("COM5"), QStringLiteral("--unit"),
                              QStringLiteral("U-1"), QStringLiteral("--records"), records()});
        if (process->waitForStarted(10000) && !inputOpen) {
            process->closeWriteChannel();
        }
        return process;
    }

    /** Runs a session whose window writes lines, then runs end. */
    test::CliRun run(const QList<QByteArray>& lines, const QByteArray& end = "exit 0") {
        if (!writeWindow(lines, end)) {
            return {};
        }
        return test::finishCli(*start());
    }

    bool exists(const QString& name) const { return QFile::exists(folder_.filePath(name)); }

    QString records() const { return folder_.filePath(QStringLiteral("records.sqlite")); }

    QList<UnitRecord> recorded() const {
        QList<UnitRecord> list;
        const auto location = records::parseRecordsLocation(records());
        if (!location.ok()) {
            return list;
        }
        auto store = records::RecordStore::open(location.value());
        if (!store.ok()) {
            return list;
        }
        auto history = store.value()->unitHistory(QStringLiteral("U-1"));
        if (history.ok()) {
            for (const UnitRecord& record : history.value()) {
                list.prepend(record);  // oldest first
            }
        }
        return list;
    }

    static QByteArray eventLine(session::WindowEvent::Kind kind, int port, const TuneBlock& block) {
        session::WindowEvent event;
        event.kind = kind;
        event.port = port;
        event.time = QDateTime::currentDateTimeUtc();
        event.block = test::toBytes(block);
        event.frames = session::WindowEvent::kFrames;
        return session::encodeEvent(event);
    }

    const TuneBlock cameWith_ = test::knownBlock();
    QTemporaryDir bin_{QCoreApplication::applicationDirPath() +
                       QStringLiteral("/session-fake-window-XXXXXX")};
    QTemporaryDir folder_;
    QString cli_;
    VirtualRadio radio_;
};

TEST_F(FakeWindowSession, HowTheWindowEndedIsRecordedAsTheSystemToldIt) {
    struct Case {
        const char* end;
        WindowEnd how;
        int code;
    };
    const Case cases[] = {
        {"exit 0", WindowEnd::Closed, 0},
        {"exit 3", WindowEnd::Crashed, 3},
        // A window's own ending on a signal it took as a close request, that nobody here asked.
        {"exit 143", WindowEnd::Killed, SIGTERM},
        {"kill -TERM $$", WindowEnd::Killed, SIGTERM},
        {"kill -SEGV $$", WindowEnd::Crashed, 128 + SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        QFile::remove(records());
        const test::CliRun run = this->run({}, c.end);
        EXPECT_EQ(run.code, 0) << run.describe();
        const QList<UnitRecord> list = recorded();
        ASSERT_EQ(list.size(), 2) << run.describe();
        const UnitRecord& end = list[1];
        EXPECT_EQ(end.command, records::kSessionEndCommand);
        EXPECT_EQ(end.outcome, RecordOutcome{});
        ASSERT_TRUE(end.sessionEnd.has_value());
        EXPECT_EQ(end.sessionEnd->how, c.how);
        EXPECT_EQ(end.sessionEnd->code, c.code);
    }
}

TEST_F(FakeWindowSession, OnlyWholeEventLinesOfTheSessionsPortAreTheUnitsRecords) {
    TuneBlock read = cameWith_;
    read[3] = 0x5A;
    TuneBlock other = test::patternBlock(7);
    const QByteArray readLine = eventLine(session::WindowEvent::Kind::Read, 5, read);
    const test::CliRun run = this->run(
        {"Qt: a line of its own", readLine, eventLine(session::WindowEvent::Kind::Read, 6, other),
         eventLine(session::WindowEvent::Kind::Write, 6, other), "tavrel-window-event {"},
        // A report cut off by the window's end is no report.
        "printf '%s' '" + eventLine(session::WindowEvent::Kind::Write, 5, other) + "'; exit 0");
    EXPECT_EQ(run.code, 0) << run.describe();
    const QList<UnitRecord> list = recorded();
    ASSERT_EQ(list.size(), 3) << run.describe();
    EXPECT_EQ(list[1].command, records::kWindowReadCommand);
    EXPECT_EQ(list[1].port, QStringLiteral("COM5"));
    EXPECT_EQ(list[1].blockBefore, std::optional(recordedBlock(read)));
    const UnitRecord& end = list[2];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->windowWrites, 0);
    // Another port's transfers are another radio's: told, and kept out of this unit's records.
    for (const QString& kind : {QStringLiteral("read"), QStringLiteral("write")}) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("the window's %1 on COM6 is not recorded: "
                                                    "unit U-1 is on COM5")
                                         .arg(kind)))
            << run.describe();
    }
}

TEST_F(FakeWindowSession, AStartReadThatFailsGivesItsStatusRecordsItAndOpensNoWindow) {
    radio_.hangUp();  // the cable pulled before the session
    const test::CliRun run = this->run({}, ": > started");
    EXPECT_EQ(run.code, toInt(ExitCode::Port)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("session not started"))) << run.describe();
    EXPECT_FALSE(exists(QStringLiteral("started")));
    const QList<UnitRecord> list = recorded();
    ASSERT_EQ(list.size(), 1) << run.describe();
    EXPECT_EQ(list[0].command, records::kSessionCommand);
    EXPECT_EQ(list[0].outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_FALSE(list[0].blockBefore.has_value());
}

TEST_F(FakeWindowSession, ASecondCtrlCEndsTheSessionAtOnceAndTheWindowWithIt) {
    // A window that takes each SIGTERM as a close request, notes it in a file, and ends on the
    // second; it waits on the session's input, which stays open.
    ASSERT_TRUE(writeWindow({},
                            "asked=0\n"
                            "trap 'asked=$((asked+1)); : > \"asked-$asked\"' TERM\n"
                            ": > started\n"
                            "while [ \"$asked\" -lt 2 ]; do\n"
                            "    was=$asked; read line || [ \"$asked\" != \"$was\" ] || exit 0\n"
                            "done"));
    const std::unique_ptr<QProcess> session = start(true);
    const auto pid = static_cast<pid_t>(session->processId());
    ASSERT_TRUE(eventually([&] { return exists(QStringLiteral("started")); }, 20000));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_TRUE(eventually([&] { return exists(QStringLiteral("asked-1")); }, 20000));
    EXPECT_EQ(session->state(), QProcess::Running);  // waiting for the window to close
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_TRUE(eventually([&] { return session->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(session->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(session->exitCode(), SIGINT);
    EXPECT_TRUE(eventually([&] { return exists(QStringLiteral("asked-2")); }, 20000));
    // Ended at once: the start is kept, no end read ran.
    const QList<UnitRecord> list = recorded();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].command, records::kSessionCommand);
    EXPECT_EQ(radio_.endCount(), 1);
}

}  // namespace
}  // namespace tavrel::cli

// tavrel-cli session as the technician runs it: the real tavrel-cli starting the real window on
// an X server of the test's own with openbox managing its windows, the window driven by real
// keys and clicks (xdotool), the radio a virtual one behind COM5 (TAVREL_PORT_DEVICES), and the
// unit records read back from their SQLite file.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "Eventually.h"
#include "FactoryDefaults.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "TuneBlockGeometry.h"
#include "TuneImage.h"
#include "TuneLayout.h"
#include "UnitRecord.h"
#include "VirtualRadio.h"
#include "Xdotool.h"

namespace tavrel {
namespace {

using test::Xdo;

using records::ChangedField;
using records::RecordedBlock;
using records::RecordOutcome;
using records::UnitRecord;
using records::WindowEnd;
using test::eventually;
using test::VirtualRadio;

// Generous: a loaded machine starts a Qt program on an X server slowly.
constexpr int kWindowMs = 30000;
constexpr int kStepMs = 20000;
constexpr int kEndMs = 60000;
// A key that may have been lost is sent again after this long, at most kAttempts times.
constexpr int kAttemptMs = 8000;
constexpr int kAttempts = 3;

// Where a field's text box sits in the window, in pixels at scale 1 (FormLayout.h's twips / 15):
// the middle of TextTxDeviation(0) and of TextRssi.
constexpr int kTxDeviationTotalX = (6960 + 1455 / 2) / 15;
constexpr int kTxDeviationTotalY = (1920 + 375 / 2) / 15;
constexpr int kSquelchRssiX = (2520 + 1455 / 2) / 15;
constexpr int kSquelchRssiY = (1920 + 375 / 2) / 15;

/**
 * The radio's memory as the unit comes: the factory defaults with a deviation and a squelch of
 * its own, every value one the window shows as stored, and a pattern in the bytes no field
 * holds, so that any byte lost or moved on the way shows.
 */
TuneImage cameWithImage() {
    TuneImage image;
    writeFactoryDefaults(image);
    image.set(layout::kTxDeviationTotal, 9);
    image.set(layout::kSquelchRssi, 30);
    for (int address = 0x0780; address < 0x07F0; ++address) {
        image.set(address, static_cast<std::uint8_t>(address * 5 + 3));
    }
    return image;
}

RecordedBlock blockOf(const QByteArray& bytes) {
    RecordedBlock block{};
    for (std::size_t i = 0; i < block.size() && i < static_cast<std::size_t>(bytes.size()); ++i) {
        block[i] = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(i)]);
    }
    return block;
}

RecordedBlock blockOf(const TuneImage& image) {
    RecordedBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = image.at(layout::kTuneBlockStart + static_cast<int>(i));
    }
    return block;
}

std::string describe(const QList<ChangedField>& fields) {
    std::string text;
    for (const ChangedField& field : fields) {
        text += field.name.toStdString() + " " + field.oldText.toStdString() + "->" +
                field.newText.toStdString() + "; ";
    }
    return text;
}

using test::visibleTavrelWindows;

Xdo xdotool(const QStringList& arguments) { return test::xdotool(arguments, kStepMs); }

/** Whether window is still shown (a transfer window is not titled as the program). */
bool shown(const QString& window) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral(".")})
        .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .contains(window);
}

/** The parent of a process, from /proc; 0 when it is not known. */
pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // "pid (name) state ppid ...": the name may hold spaces, so count from its closing bracket.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return after.size() > 1 ? static_cast<pid_t>(after[1].toInt()) : 0;
}

QList<UnitRecord> recordsIn(const QString& path) {
    QList<UnitRecord> list;
    const auto location = records::parseRecordsLocation(path);
    if (!location.ok()) {
        ADD_FAILURE() << "records location " << path.toStdString();
        return list;
    }
    records::RecordStore::Options options;
    options.create = false;
    auto store = records::RecordStore::open(location.value(), options);
    if (!store.ok()) {
        return list;  // no records file: nothing was recorded
    }
    const auto head = store.value()->head();
    EXPECT_TRUE(head.ok());
    for (qint64 number = 1; head.ok() && number <= head.value().number; ++number) {
        const auto record = store.value()->record(number);
        EXPECT_TRUE(record.ok()) << "record " << number;
        if (record.ok()) {
            list.append(record.value());
        }
    }
    return list;
}

class SessionWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        radio_ = std::make_unique<VirtualRadio>();
        radio_->setMemoryImage(cameWithImage());
        device_ = radio_->devicePath();
    }

    void TearDown() override {
        // A test that failed half-way leaves nothing running: the window first, as tavrel-cli
        // cannot end it once it is killed itself.
        if (cli_ && cli_->state() != QProcess::NotRunning) {
            for (const pid_t pid : windowPids_) {
                if (parentOf(pid) == static_cast<pid_t>(cli_->processId())) {
                    ::kill(pid, SIGKILL);
                }
            }
            cli_->kill();
            cli_->waitForFinished();
        }
    }

    QString path(const QString& name) const { return folder_.filePath(name); }
    QString recordsPath() const { return path(QStringLiteral("records.sqlite")); }

    /** Starts tavrel-cli session on COM5 for unit, with more arguments and its input. */
    void startSession(const QString& unit, const QStringList& more = {},
                      const QByteArray& input = {}) {
        cli_ = std::make_unique<QProcess>();
        cli_->setWorkingDirectory(folder_.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.remove(QStringLiteral("TAVREL_RECORDS"));
        environment.insert(QStringLiteral("TAVREL_PORT_DEVICES"),
                           QStringLiteral("COM5=") + device_);
        cli_->setProcessEnvironment(environment);
        QObject::connect(cli_.get(), &QProcess::readyReadStandardOutput, cli_.get(),
                         [this] { out_ += QString::fromUtf8(cli_->readAllStandardOutput()); });
        QObject::connect(cli_.get(), &QProcess::readyReadStandardError, cli_.get(),
                         [this] { err_ += QString::fromUtf8(cli_->readAllStandardError()); });
        cli_->start(QStringLiteral(TAVREL_CLI_PATH),
                    QStringList{QStringLiteral("session"), QStringLiteral("--port"),
                                QStringLiteral("COM5"), QStringLiteral("--unit"), unit,
                                QStringLiteral("--records"), recordsPath()} +
                        more);
        ASSERT_TRUE(cli_->waitForStarted(kStepMs));
        cli_->write(input);
        cli_->closeWriteChannel();
    }

    std::string output() const {
        return "stdout:\n" + out_.toStdString() + "stderr:\n" + err_.toStdString();
    }

    /** Waits for tavrel-cli to say text. */
    ::testing::AssertionResult says(const QString& text, int timeoutMs = kWindowMs) {
        ::testing::AssertionResult said =
            eventually([&] { return out_.contains(text); }, timeoutMs, "tavrel-cli's words");
        return said ? said : said << ": \"" << text.toStdString() << "\"\n" << output();
    }

    /**
     * Waits for the session's window to show, alone; its id. Its process is checked to be a
     * child of tavrel-cli, so that a test never drives another program's window.
     */
    QString waitWindow() {
        QString window;
        const bool shown = QTest::qWaitFor(
            [&] {
                const QStringList windows = visibleTavrelWindows();
                if (windows.size() != 1) {
                    return false;
                }
                const pid_t pid = static_cast<pid_t>(
                    xdotool({QStringLiteral("getwindowpid"), windows.front()}).out.toInt());
                if (pid <= 0 || parentOf(pid) != static_cast<pid_t>(cli_->processId())) {
                    return false;
                }
                windowPids_.append(pid);
                window = windows.front();
                return true;
            },
            kWindowMs);
        EXPECT_TRUE(shown) << "the window did not show\n" << output();
        return window;
    }

    pid_t windowPid(const QString& window) const {
        return static_cast<pid_t>(xdotool({QStringLiteral("getwindowpid"), window}).out.toInt());
    }

    bool activate(const QString& window) {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}).ok;
    }

    /** Keys to whatever has the keyboard (Qt ignores keys sent to a window by XSendEvent). */
    void keys(const QStringList& names) {
        EXPECT_TRUE(xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                        QStringLiteral("30")} +
                            names)
                        .ok);
    }

    /**
     * The window's command by its access key: Alt+R reads, Alt+W writes. On a loaded machine
     * the first key to a window just shown is now and then lost on the way; a command the
     * radio has not heard of after a while is asked again, as a technician would.
     */
    void command(const QString& window, const QString& key) {
        const int runs = radio_->handshakeCount();
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            EXPECT_TRUE(activate(window));
            keys({QStringLiteral("alt+") + key});
            if (QTest::qWaitFor([&] { return radio_->handshakeCount() > runs; }, kAttemptMs)) {
                return;
            }
        }
        ADD_FAILURE() << "the window's Alt+" << key.toStdString() << " reached no radio\n"
                      << output();
    }

    /**
     * Waits for the message box a command ends with (a second window of the program's title)
     * and closes it with Enter.
     */
    ::testing::AssertionResult answerBox(const QString& window) {
        QString box;
        if (!QTest::qWaitFor(
                [&] {
                    for (const QString& shown : visibleTavrelWindows()) {
                        if (shown != window) {
                            box = shown;
                            return true;
                        }
                    }
                    return false;
                },
                kStepMs)) {
            return ::testing::AssertionFailure() << "no message box\n" << output();
        }
        EXPECT_TRUE(activate(box));
        keys({QStringLiteral("Return")});
        return eventually([&] { return !visibleTavrelWindows().contains(box); }, kStepMs,
                          "the message box's closing");
    }

    /** Clicks into the field at x, y, types text over what it holds and commits it. */
    void typeInto(const QString& window, int x, int y, const QString& text) {
        EXPECT_TRUE(activate(window));
        EXPECT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                             QString::number(x), QString::number(y), QStringLiteral("click"),
                             QStringLiteral("1")})
                        .ok);
        QStringList names{QStringLiteral("End"), QStringLiteral("shift+Home")};
        for (const QChar c : text) {
            names << QString(c);
        }
        names << QStringLiteral("Return");
        keys(names);
    }

    /** Closes the window as its close box would (openbox's Alt+F4). */
    void closeWindow(const QString& window) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (!activate(window)) {
                return;  // gone already
            }
            keys({QStringLiteral("alt+F4")});
            if (QTest::qWaitFor([&] { return !shown(window); }, kAttemptMs)) {
                return;
            }
        }
        ADD_FAILURE() << "the window did not close\n" << output();
    }

    /** Waits for tavrel-cli to end by itself. */
    ::testing::AssertionResult ends() {
        ::testing::AssertionResult ended = eventually(
            [&] { return cli_->state() == QProcess::NotRunning; }, kEndMs, "tavrel-cli's end");
        return ended ? ended : ended << "\n" << output();
    }

    int exitCode() const {
        return cli_->exitStatus() == QProcess::NormalExit ? cli_->exitCode() : -1;
    }

    RecordedBlock radioBlock() const {
        return blockOf(radio_->memory(layout::kTuneBlockStart, layout::kTuneBlockLength));
    }

    /** The files in the folder that keep what unit came with. */
    QStringList cameWithFiles(const QString& unit) const {
        return QDir(folder_.path())
            .entryList({unit + QStringLiteral(".came-*.bin")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir folder_;
    std::unique_ptr<VirtualRadio> radio_;
    QString device_;
    std::unique_ptr<QProcess> cli_;
    QString out_;
    QString err_;
    QList<pid_t> windowPids_;
};

const QString kOpened = QStringLiteral("tuning unit %1 in the window on COM5");

TEST_F(SessionWindow, ReadEditAndWriteTwiceThenCloseKeepsEveryStepWithItsExactBlocks) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-2"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-2"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());

    command(window, QStringLiteral("r"));
    ASSERT_TRUE(answerBox(window));  // 读取成功

    typeInto(window, kTxDeviationTotalX, kTxDeviationTotalY, QStringLiteral("21"));
    command(window, QStringLiteral("w"));
    ASSERT_TRUE(answerBox(window));  // 写入成功
    const RecordedBlock firstWritten = radioBlock();

    typeInto(window, kSquelchRssiX, kSquelchRssiY, QStringLiteral("77"));
    command(window, QStringLiteral("w"));
    ASSERT_TRUE(answerBox(window));
    const RecordedBlock secondWritten = radioBlock();

    closeWindow(window);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 0) << output();

    // What the technician typed is what reached the radio, and nothing else.
    RecordedBlock expectedFirst = cameWith;
    expectedFirst[layout::kTxDeviationTotal - layout::kTuneBlockStart] = 21;
    RecordedBlock expectedSecond = expectedFirst;
    expectedSecond[layout::kSquelchRssi - layout::kTuneBlockStart] = 77;
    EXPECT_EQ(firstWritten, expectedFirst);
    EXPECT_EQ(secondWritten, expectedSecond);
    EXPECT_EQ(radioBlock(), expectedSecond);

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 5) << output();
    const UnitRecord& start = list[0];
    EXPECT_EQ(start.command, records::kSessionCommand);
    EXPECT_EQ(start.unit, QStringLiteral("U-2"));
    EXPECT_EQ(start.port, QStringLiteral("COM5"));
    EXPECT_EQ(start.outcome, RecordOutcome{});
    EXPECT_EQ(start.blockBefore, cameWith);
    EXPECT_EQ(start.session, 0);

    const UnitRecord& read = list[1];
    EXPECT_EQ(read.command, records::kWindowReadCommand);
    EXPECT_EQ(read.outcome, RecordOutcome{});
    EXPECT_EQ(read.blockBefore, cameWith);

    const UnitRecord& first = list[2];
    EXPECT_EQ(first.command, records::kWindowWriteCommand);
    EXPECT_EQ(first.outcome, RecordOutcome{});
    EXPECT_EQ(first.blockBefore, cameWith);
    EXPECT_EQ(first.blockAfter, firstWritten);
    EXPECT_EQ(first.changedFields,
              (QList<ChangedField>{
                  {QStringLiteral("TxDeviationTotal"), QStringLiteral("9"), QStringLiteral("21")}}))
        << describe(first.changedFields);

    const UnitRecord& second = list[3];
    EXPECT_EQ(second.command, records::kWindowWriteCommand);
    EXPECT_EQ(second.outcome, RecordOutcome{});
    EXPECT_EQ(second.blockBefore, firstWritten);
    EXPECT_EQ(second.blockAfter, secondWritten);
    EXPECT_EQ(second.changedFields,
              (QList<ChangedField>{
                  {QStringLiteral("SquelchRssi"), QStringLiteral("30"), QStringLiteral("77")}}))
        << describe(second.changedFields);

    const UnitRecord& end = list[4];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    EXPECT_EQ(end.outcome, RecordOutcome{});
    EXPECT_EQ(end.blockBefore, cameWith);
    EXPECT_EQ(end.blockAfter, expectedSecond);
    EXPECT_EQ(end.changedFields,
              (QList<ChangedField>{
                  {QStringLiteral("TxDeviationTotal"), QStringLiteral("9"), QStringLiteral("21")},
                  {QStringLiteral("SquelchRssi"), QStringLiteral("30"), QStringLiteral("77")}}))
        << describe(end.changedFields);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->windowWrites, 2);
    EXPECT_EQ(end.sessionEnd->how, WindowEnd::Closed);
    EXPECT_EQ(end.sessionEnd->code, 0);
    for (const UnitRecord& record : list.mid(1)) {
        EXPECT_EQ(record.session, start.number) << record.command.toStdString();
        EXPECT_EQ(record.unit, QStringLiteral("U-2"));
    }

    // Start read, the window's read and two writes, the end read: five runs, each ended.
    EXPECT_EQ(radio_->endCount(), 5);
    const QStringList files = cameWithFiles(QStringLiteral("U-2"));
    ASSERT_EQ(files.size(), 1);
    QFile file(path(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(blockOf(file.readAll()), cameWith);
    EXPECT_TRUE(out_.contains(QStringLiteral("tavrel-cli write --port COM5 ") + files.front()))
        << output();
}

TEST_F(SessionWindow, AWindowKilledDuringAWriteEndsKilledAndTheEndReadTellsWhatTheRadioHolds) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    // The window's port is in exclusive mode while it is open. A real adapter's terminal is
    // released when its last descriptor closes, the killed window's, and the mode with it;
    // the radio's pseudo-terminal stays open on the radio's side and would keep the mode, so
    // the test takes it off through a descriptor of its own, as that release would.
    const int line =
        ::open(QFile::encodeName(device_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(line, 0);
    const auto closeLine = qScopeGuard([line] { ::close(line); });
    startSession(QStringLiteral("U-3"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-3"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    const pid_t pid = windowPid(window);
    ASSERT_GT(pid, 0);

    // The ninth write frame goes unanswered: the window waits for it, its write half done,
    // for as long as the test needs. Armed after the start read, so the window's write is
    // the first run to meet it.
    radio_->setFault(VirtualRadio::Fault::Silence, 8);
    const int framesBefore = radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame);
    command(window, QStringLiteral("w"));  // the factory defaults the window opened with
    ASSERT_TRUE(eventually(
        [&] {
            return radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame) >= framesBefore + 9;
        },
        kStepMs, "the window's ninth write frame"));
    ASSERT_EQ(::ioctl(line, TIOCNXCL), 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 0) << output();

    // Eight frames of the window's went in before it was killed; the rest is as it came.
    TuneImage windowImage;
    writeFactoryDefaults(windowImage);
    RecordedBlock expected = cameWith;
    const RecordedBlock sent = blockOf(windowImage);
    std::copy_n(sent.begin(), 8 * layout::kBlockLength, expected.begin());
    ASSERT_NE(expected, cameWith);
    EXPECT_EQ(radioBlock(), expected);

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 2) << output();  // a killed window reports no write
    EXPECT_EQ(list[0].command, records::kSessionCommand);
    EXPECT_EQ(list[0].blockBefore, cameWith);
    const UnitRecord& end = list[1];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    EXPECT_EQ(end.outcome, RecordOutcome{});
    EXPECT_EQ(end.blockBefore, cameWith);
    EXPECT_EQ(end.blockAfter, radioBlock());
    EXPECT_FALSE(end.changedFields.isEmpty());
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->how, WindowEnd::Killed);
    EXPECT_EQ(end.sessionEnd->code, SIGKILL);
    EXPECT_EQ(end.sessionEnd->windowWrites, 0);
}

TEST_F(SessionWindow, ARadioGoneBeforeTheEndReadRecordsAFailedEndAndKeepsTheRest) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-4"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-4"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    command(window, QStringLiteral("r"));
    ASSERT_TRUE(answerBox(window));

    radio_.reset();  // the cable pulled: its device is gone
    closeWindow(window);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 4) << output();  // the port's status
    EXPECT_TRUE(err_.contains(QStringLiteral("the session's end read failed"))) << output();

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 3) << output();
    EXPECT_EQ(list[0].command, records::kSessionCommand);
    EXPECT_EQ(list[0].blockBefore, cameWith);
    EXPECT_EQ(list[1].command, records::kWindowReadCommand);
    EXPECT_EQ(list[1].blockBefore, cameWith);
    const UnitRecord& end = list[2];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    EXPECT_EQ(end.outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(end.outcome.failure, QStringLiteral("port unavailable"));
    EXPECT_EQ(end.blockBefore, cameWith);
    EXPECT_FALSE(end.blockAfter.has_value());
    EXPECT_EQ(end.session, list[0].number);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->how, WindowEnd::Closed);
}

TEST_F(SessionWindow, AnEndOutsideTheLimitsEndsWithStatusEightAndIsRecordedSo) {
    ASSERT_TRUE([&] {
        QFile limits(path(QStringLiteral("tight.limits")));
        return limits.open(QIODevice::WriteOnly) && limits.write("TxDeviationTotal = 6..10\n") > 0;
    }());
    startSession(QStringLiteral("U-5"),
                 {QStringLiteral("--limits"), QStringLiteral("tight.limits")});
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-5"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    command(window, QStringLiteral("r"));
    ASSERT_TRUE(answerBox(window));
    typeInto(window, kTxDeviationTotalX, kTxDeviationTotalY, QStringLiteral("21"));
    command(window, QStringLiteral("w"));
    ASSERT_TRUE(answerBox(window));
    closeWindow(window);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 8) << output();

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 4) << output();
    EXPECT_EQ(list[0].outcome, RecordOutcome{});  // what it came with passes
    const UnitRecord& end = list[3];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    EXPECT_EQ(end.outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(end.outcome.failure, QStringLiteral("outside the limits of tight.limits"));
    EXPECT_TRUE(end.outcome.cause.contains(QStringLiteral("TxDeviationTotal")))
        << end.outcome.cause.toStdString();
    ASSERT_TRUE(end.blockAfter.has_value());
    EXPECT_EQ((*end.blockAfter)[layout::kTxDeviationTotal - layout::kTuneBlockStart], 21);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->windowWrites, 1);
}

TEST_F(SessionWindow, CtrlCClosesTheWindowRunsTheEndReadAndEndsBySigint) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-6"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-6"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    const int ended = radio_->endCount();

    ASSERT_EQ(::kill(static_cast<pid_t>(cli_->processId()), SIGINT), 0);
    EXPECT_TRUE(eventually([&] { return visibleTavrelWindows().isEmpty(); }, kStepMs,
                           "the window's closing"));
    ASSERT_TRUE(ends());
    EXPECT_EQ(cli_->exitStatus(), QProcess::CrashExit) << output();
    EXPECT_EQ(cli_->exitCode(), SIGINT) << output();
    EXPECT_EQ(radio_->endCount(), ended + 1);  // the end read

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 2) << output();
    const UnitRecord& end = list[1];
    EXPECT_EQ(end.command, records::kSessionEndCommand);
    EXPECT_EQ(end.outcome.kind, RecordOutcome::Kind::Interrupted);
    EXPECT_EQ(end.outcome.phase(), RecordOutcome::kWindowPhase);
    EXPECT_EQ(end.blockBefore, cameWith);
    EXPECT_EQ(end.blockAfter, cameWith);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->how, WindowEnd::Stopped);
    EXPECT_EQ(end.sessionEnd->code, SIGINT);
}

TEST_F(SessionWindow, AWriteGivenUpInThePromptIsRecordedFailedAndTheNextWriteHasNoBlockBefore) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-7"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-7"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    command(window, QStringLiteral("r"));
    ASSERT_TRUE(answerBox(window));
    typeInto(window, kTxDeviationTotalX, kTxDeviationTotalY, QStringLiteral("21"));

    // The fourth write frame is refused: the window asks, and the technician cancels.
    radio_->setFault(VirtualRadio::Fault::WrongAck, 3);
    command(window, QStringLiteral("w"));
    QString prompt;
    ASSERT_TRUE(eventually(
        [&] {
            for (const QString& shown : visibleTavrelWindows()) {
                if (shown != window) {
                    prompt = shown;
                    return true;
                }
            }
            return false;
        },
        kStepMs, "the retry prompt"));
    EXPECT_TRUE(activate(prompt));
    keys({QStringLiteral("c")});
    ASSERT_TRUE(says(QStringLiteral("the window's write failed")));
    const RecordedBlock halfWritten = radioBlock();

    command(window, QStringLiteral("w"));
    ASSERT_TRUE(answerBox(window));
    closeWindow(window);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 0) << output();

    RecordedBlock written = cameWith;
    written[layout::kTxDeviationTotal - layout::kTuneBlockStart] = 21;
    EXPECT_EQ(halfWritten, written);  // the frame of the change went in before the refusal
    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 5) << output();
    const UnitRecord& failed = list[2];
    EXPECT_EQ(failed.command, records::kWindowWriteCommand);
    EXPECT_EQ(failed.outcome.kind, RecordOutcome::Kind::Failed);
    EXPECT_EQ(failed.outcome.failure, QStringLiteral("wrong answer"));
    EXPECT_FALSE(failed.outcome.cause.isEmpty());
    EXPECT_EQ(failed.blockBefore, cameWith);
    EXPECT_FALSE(failed.blockAfter.has_value());
    EXPECT_EQ(failed.changedFields,
              (QList<ChangedField>{
                  {QStringLiteral("TxDeviationTotal"), QStringLiteral("9"), QStringLiteral("21")}}))
        << describe(failed.changedFields);
    // After a write that did not go through the session knows no block until the next read.
    const UnitRecord& again = list[3];
    EXPECT_EQ(again.command, records::kWindowWriteCommand);
    EXPECT_EQ(again.outcome, RecordOutcome{});
    EXPECT_FALSE(again.blockBefore.has_value());
    EXPECT_EQ(again.blockAfter, written);
    const UnitRecord& end = list[4];
    EXPECT_EQ(end.blockAfter, written);
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->windowWrites, 2);
}

TEST_F(SessionWindow, AWriteWhoseTransferWindowIsClosedIsRecordedCancelledWithItsFrames) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-9"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-9"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    const pid_t pid = windowPid(window);
    radio_->setFault(VirtualRadio::Fault::Silence, 8);
    const int framesBefore = radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame);
    command(window, QStringLiteral("w"));
    ASSERT_TRUE(eventually(
        [&] {
            return radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame) >= framesBefore + 9;
        },
        kStepMs, "the window's ninth write frame"));
    // The transfer window: the program's window that is neither the main window nor titled so.
    QString transfer;
    ASSERT_TRUE(eventually(
        [&] {
            const QStringList tavrel = visibleTavrelWindows();
            for (const QString& shown :
                 xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                          QStringLiteral(".")})
                     .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                if (!tavrel.contains(shown)) {
                    transfer = shown;
                    return true;
                }
            }
            return false;
        },
        kStepMs, "the transfer window"));
    closeWindow(transfer);
    ASSERT_TRUE(says(QStringLiteral("the window's write was cancelled after 9 of 16 frames")));
    closeWindow(window);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 0) << output();

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 3) << output();
    const UnitRecord& cancelled = list[1];
    EXPECT_EQ(cancelled.command, records::kWindowWriteCommand);
    EXPECT_TRUE(cancelled.outcome.isCancelled());
    EXPECT_EQ(cancelled.outcome.frames, 9);
    EXPECT_EQ(cancelled.blockBefore, cameWith);
    EXPECT_FALSE(cancelled.blockAfter.has_value());
    EXPECT_EQ(list[2].blockAfter, radioBlock());
    ASSERT_TRUE(list[2].sessionEnd.has_value());
    EXPECT_EQ(list[2].sessionEnd->how, WindowEnd::Closed);
    EXPECT_EQ(list[2].sessionEnd->windowWrites, 1);
}

TEST_F(SessionWindow, CtrlCDuringAWindowsWriteStopsItAndBothAreRecordedAsStopped) {
    const RecordedBlock cameWith = blockOf(cameWithImage());
    startSession(QStringLiteral("U-8"));
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("U-8"))));
    const QString window = waitWindow();
    ASSERT_FALSE(window.isEmpty());
    radio_->setFault(VirtualRadio::Fault::Silence, 8);
    const int framesBefore = radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame);
    command(window, QStringLiteral("w"));
    ASSERT_TRUE(eventually(
        [&] {
            return radio_->frameCount(VirtualRadio::Frame::Kind::WriteFrame) >= framesBefore + 9;
        },
        kStepMs, "the window's ninth write frame"));

    ASSERT_EQ(::kill(static_cast<pid_t>(cli_->processId()), SIGINT), 0);
    ASSERT_TRUE(ends());
    EXPECT_EQ(cli_->exitStatus(), QProcess::CrashExit) << output();
    EXPECT_EQ(cli_->exitCode(), SIGINT) << output();

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 3) << output();
    const UnitRecord& stopped = list[1];
    EXPECT_EQ(stopped.command, records::kWindowWriteCommand);
    EXPECT_EQ(stopped.outcome.kind, RecordOutcome::Kind::Interrupted);
    EXPECT_EQ(stopped.outcome.phase(), QStringLiteral("write"));
    EXPECT_EQ(stopped.outcome.frames, 9);
    EXPECT_FALSE(stopped.blockAfter.has_value());
    const UnitRecord& end = list[2];
    EXPECT_EQ(end.outcome.phase(), RecordOutcome::kWindowPhase);
    EXPECT_EQ(end.blockBefore, cameWith);
    EXPECT_EQ(end.blockAfter, radioBlock());
    EXPECT_NE(end.blockAfter, cameWith);  // eight frames of the write went in
    ASSERT_TRUE(end.sessionEnd.has_value());
    EXPECT_EQ(end.sessionEnd->how, WindowEnd::Stopped);
    EXPECT_EQ(end.sessionEnd->code, SIGINT);
    EXPECT_EQ(end.sessionEnd->windowWrites, 1);
}

TEST_F(SessionWindow, RepeatTunesTheNextUnitItIsGivenUntilAnEmptyLine) {
    startSession(QStringLiteral("A"), {QStringLiteral("--repeat")}, "B\n\n");
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("A"))));
    const QString first = waitWindow();
    ASSERT_FALSE(first.isEmpty());
    closeWindow(first);
    ASSERT_TRUE(says(kOpened.arg(QStringLiteral("B"))));
    EXPECT_TRUE(eventually([&] { return !visibleTavrelWindows().contains(first); }, kStepMs,
                           "the first window's closing"));
    const QString second = waitWindow();
    ASSERT_FALSE(second.isEmpty());
    closeWindow(second);
    ASSERT_TRUE(ends());
    EXPECT_EQ(exitCode(), 0) << output();

    const QList<UnitRecord> list = recordsIn(recordsPath());
    ASSERT_EQ(list.size(), 4) << output();
    const QStringList commands{records::kSessionCommand, records::kSessionEndCommand,
                               records::kSessionCommand, records::kSessionEndCommand};
    const QStringList units{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"),
                            QStringLiteral("B")};
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].command, commands[i]) << i;
        EXPECT_EQ(list[i].unit, units[i]) << i;
        EXPECT_EQ(list[i].outcome, RecordOutcome{}) << i;
    }
    EXPECT_EQ(list[0].session, 0);
    EXPECT_EQ(list[1].session, list[0].number);
    EXPECT_EQ(list[2].session, 0);
    EXPECT_EQ(list[3].session, list[2].number);
    EXPECT_NE(list[0].number, list[2].number);
    EXPECT_EQ(cameWithFiles(QStringLiteral("A")).size(), 1);
    EXPECT_EQ(cameWithFiles(QStringLiteral("B")).size(), 1);
}

}  // namespace
}  // namespace tavrel

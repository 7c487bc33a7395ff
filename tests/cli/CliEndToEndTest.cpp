// The real tavrel-cli executable against the virtual radio, its device path as PORT: the four
// commands, their files, their messages and their exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "CliTestSupport.h"
#include "ExitCode.h"
#include "Progress.h"
#include "SerialCommControl.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Frame = VirtualRadio::Frame;
using test::CliRun;
using test::imageWith;
using test::inverted;
using test::knownBlock;
using test::patternBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

// Runs the built command line program as a separate process against a simulated radio and judges
// it from outside: exit status, both output streams, the files left behind and the bytes the radio
// received. SetUp loads the radio with the known block; cli starts the program in the temporary
// directory, so file names can be relative, and returns its result. The radio lives as long as the
// test, so its handshake, frame and end counts add up over several runs. Faults set before a run
// provoke failures; the signal, refusal and progress cases are parameterised on top of this
// fixture.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        radio_.setMemoryImage(imageWith(knownBlock()));
    }

    CliRun cli(const QStringList& arguments) { return test::runCli(dir_.path(), arguments); }

    QString port() const { return radio_.devicePath(); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    // Takes the radio's memory directly and not through the program, so that a write is judged by
    // what was stored. The block has room for 256 bytes, and the copy relies on memory returning
    // no more than the length asked for.
    TuneBlock radioBlock() const {
        TuneBlock block{};
        const QByteArray bytes = radio_.memory(layout::kTuneBlockStart, layout::kTuneBlockLength);
        std::copy(bytes.begin(), bytes.end(), block.begin());
        return block;
    }
    /** The CLI has ended once its end byte is written; the radio's thread reads and echoes it a
     * moment later. */
    bool endsReach(int count) const {
        // Polls for at most five seconds and gives false when the count is not reached by then.
        return QTest::qWaitFor([&] { return radio_.hasEnded(count); }, 5000);
    }
    int frameCount(Frame::Kind kind) const { return radio_.frameCount(kind); }

    QTemporaryDir dir_;
    VirtualRadio radio_;
};

// Turns the enum into the int that a finished run reports, so that the two can be compared.
int code(ExitCode value) { return toInt(value); }

TEST_F(CliTest, ReadSavesTheRadiosBlockAndShowDecodesIt) {
    const CliRun read = cli({"read", "--port", port(), "tune.bin"});
    ASSERT_EQ(read.code, 0) << read.describe();
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(knownBlock()));
    EXPECT_EQ(files(), QStringList{QStringLiteral("tune.bin")});
    EXPECT_TRUE(read.out.contains(QStringLiteral("into tune.bin"))) << read.describe();
    // Not a terminal: one plain line for the phase, once it is done.
    EXPECT_EQ(read.err, QStringLiteral("read: 100%\n")) << read.describe();
    EXPECT_TRUE(endsReach(1));

    const CliRun table = cli({"show", "tune.bin"});
    ASSERT_EQ(table.code, 0) << table.describe();
    EXPECT_TRUE(table.out.contains(QStringLiteral("  BandLow                   435\n")));
    EXPECT_TRUE(
        table.out.contains(QStringLiteral("      8    470           48                 68")));
    EXPECT_TRUE(table.out.contains(QStringLiteral("MaxAudioDeviation        2208   raw 5120")));
    EXPECT_TRUE(table.err.isEmpty()) << table.describe();
}

TEST_F(CliTest, ShowJsonParsesAndHoldsTheDecodedValues) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    const CliRun run = cli({"show", "--json", "tune.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    // Checked before the values, because a failed parse yields an empty document whose missing
    // numbers would read as 0.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject o = document.object();
    EXPECT_EQ(o[QStringLiteral("bandLow")].toInt(), 435);
    EXPECT_EQ(o[QStringLiteral("bandHigh")].toInt(), 470);
    const QJsonArray points = o[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), 16);
    // Point 16 lies at 435 + 15 × 5 = 510, and its narrow value in the known block is 60 + 16 =
    // 76.
    EXPECT_EQ(points[15].toObject()[QStringLiteral("frequency")].toInt(), 510);
    EXPECT_EQ(points[15].toObject()[QStringLiteral("sensitivityNarrow")].toInt(), 76);
    EXPECT_EQ(o[QStringLiteral("maxAudioDeviation")].toObject()[QStringLiteral("shown")].toInt(),
              2208);
    EXPECT_TRUE(o[QStringLiteral("micTargetGain")].toObject()[QStringLiteral("shown")].isNull());
    EXPECT_EQ(o[QStringLiteral("rxAgc")].toInt(), 24);
    EXPECT_TRUE(o[QStringLiteral("lnaHighGain")].toBool());
}

TEST_F(CliTest, ReadRefusesToReplaceAFileUnlessForced) {
    ASSERT_TRUE(writeFile(path("tune.bin"), QByteArray("precious")));
    const CliRun refused = cli({"read", "--port", port(), "tune.bin"});
    EXPECT_EQ(refused.code, code(ExitCode::File)) << refused.describe();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("tune.bin exists; give --force to replace it")))
        << refused.describe();
    EXPECT_EQ(readFile(path("tune.bin")), QByteArray("precious"));
    EXPECT_EQ(radio_.handshakeCount(), 0) << "the radio is not even asked";

    const CliRun forced = cli({"read", "--force", "--port", port(), "tune.bin"});
    ASSERT_EQ(forced.code, 0) << forced.describe();
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(knownBlock()));
    // The replaced file stands alone: neither a backup nor a temporary file is left by a forced
    // read.
    EXPECT_EQ(files(), QStringList{QStringLiteral("tune.bin")});
}

TEST_F(CliTest, WriteBacksUpTheRadioWritesAndReadsBack) {
    const TuneBlock target = patternBlock(77);
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(target)));
    // A pattern's band bytes are no packed decimal: past the checks with --force.
    const CliRun run = cli({"write", "--force", "--port", port(), "new.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), target);
    EXPECT_TRUE(run.out.contains(QStringLiteral("the read-back matches all 256 bytes")))
        << run.describe();

    // Read for the backup, write, read back.
    EXPECT_EQ(radio_.handshakeCount(), 3);
    EXPECT_TRUE(endsReach(3));
    // 256 bytes travel 16 to a frame. That makes 16 write frames, and 2 × 16 read requests for the
    // backup and the read-back together.
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 16);
    EXPECT_EQ(frameCount(Frame::Kind::ReadRequest), 32);

    // The time in the name comes from the clock during the run, so the backup is found by its
    // pattern and not by a fixed name.
    const QStringList backups =
        files().filter(QRegularExpression(QStringLiteral("^new\\.backup-\\d{8}-\\d{6}\\.bin$")));
    ASSERT_EQ(backups.size(), 1) << files().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(path(backups.first())), toBytes(knownBlock()));
    EXPECT_TRUE(run.out.contains(QStringLiteral("saved the radio's block in ") + backups.first()))
        << run.describe();
    // The input and its one backup, with no temporary file beside them.
    EXPECT_EQ(files().size(), 2);
}

TEST_F(CliTest, WriteWithoutBackupSkipsTheFirstRead) {
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(patternBlock(5))));
    const CliRun run = cli({"write", "--no-backup", "--force", "--port", port(), "new.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_EQ(radioBlock(), patternBlock(5));
    // One handshake for the write and one for the read-back.
    EXPECT_EQ(radio_.handshakeCount(), 2);
    EXPECT_EQ(files(), QStringList{QStringLiteral("new.bin")});
}

TEST_F(CliTest, DroppedBlockWriteIsAMismatchThatVerifyCatchesToo) {
    const TuneBlock target = inverted(knownBlock());  // every byte differs from the radio's
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(target)));
    // Counted from 0, frame 5 carries the addresses 0x0750 to 0x075F. Since the radio acknowledges
    // it like the others, the loss cannot be seen during the write; the read-back has to find it.
    radio_.setFault(Fault::DropWrite, 5);  // acknowledged, not stored

    const CliRun write = cli({"write", "--force", "--port", port(), "new.bin"});
    EXPECT_EQ(write.code, code(ExitCode::Mismatch)) << write.describe();
    EXPECT_TRUE(write.err.contains(QStringLiteral("the radio did not take the write")))
        << write.describe();
    EXPECT_TRUE(write.err.contains(QStringLiteral("16 bytes differ: 0x0750-0x075F\n")))
        << write.describe();
    // The backup taken before the write is what the offered command would send again.
    EXPECT_TRUE(write.err.contains(QStringLiteral("puts it back"))) << write.describe();

    // The radio still holds its old bytes in that block, so a separate comparison must arrive at
    // the same 16 addresses.
    const CliRun verify = cli({"verify", "--port", port(), "new.bin"});
    EXPECT_EQ(verify.code, code(ExitCode::Mismatch)) << verify.describe();
    EXPECT_TRUE(verify.err.contains(QStringLiteral("16 bytes differ: 0x0750-0x075F\n")))
        << verify.describe();
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 16) << "verify writes nothing";
}

TEST_F(CliTest, PutItBackCommandSurvivesTheShellWhateverTheFileIsCalled) {
    // Spaces, a single quote, double quotes, a dollar sign and backticks: a shell gives each of
    // them a meaning unless the printed command is quoted.
    const QString name = QStringLiteral("it's $HOME \"new\" `x`.bin");
    ASSERT_TRUE(writeFile(path(name), toBytes(inverted(knownBlock()))));
    // The hint is printed after a mismatch, so one is provoked. The backup named in the hint
    // inherits the odd characters from the file's stem.
    radio_.setFault(Fault::DropWrite, 5);
    const CliRun write = cli({"write", "--force", "--port", port(), name});
    ASSERT_EQ(write.code, code(ExitCode::Mismatch)) << write.describe();

    // The capture starts at the word write, leaving the program's name out, so that the arguments
    // can be handed to printf in its place.
    const QRegularExpression hint(QStringLiteral("\"tavrel-cli (write --port .*)\" puts it back"));
    const QRegularExpressionMatch match = hint.match(write.err);
    ASSERT_TRUE(match.hasMatch()) << write.describe();
    // The shell must hand the command its arguments unchanged.
    QProcess shell;
    shell.setWorkingDirectory(dir_.path());
    // printf repeats its format for each argument, so the words as the shell split them come out
    // one to a line: write, --port, the device, the backup file.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' ") + match.captured(1)});
    ASSERT_TRUE(shell.waitForFinished(10000));
    const QStringList words =
        QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Guards the indexing below. The newline after the last word adds an empty entry, so more than
    // four is normal.
    ASSERT_GE(words.size(), 4) << write.describe();
    EXPECT_EQ(words[0], QStringLiteral("write"));
    EXPECT_EQ(words[2], port());
    // The fourth word must name the backup to the letter, otherwise the file could not be opened
    // and its content would not match the radio's former block.
    EXPECT_EQ(readFile(path(words[3])), toBytes(knownBlock())) << words[3].toStdString();
}

TEST_F(CliTest, ShowThatCannotWriteItsOutputFails) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    for (const QStringList& arguments :
         {QStringList{"show", "tune.bin"}, QStringList{"show", "--json", "tune.bin"}}) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        // On Linux a write to /dev/full fails as if the disk were full. The failure may surface as
        // late as the flush of the buffered text, and the program must still report it in its exit
        // status.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(TAVREL_CLI_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), code(ExitCode::File)) << arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                        .contains(QStringLiteral("cannot write the output")));
    }
}

TEST_F(CliTest, VerifyOfAMatchingAndADifferingFile) {
    ASSERT_TRUE(writeFile(path("same.bin"), toBytes(knownBlock())));
    const CliRun same = cli({"verify", "--port", port(), "same.bin"});
    EXPECT_EQ(same.code, 0) << same.describe();
    EXPECT_TRUE(same.out.contains(QStringLiteral("same.bin matches the radio"))) << same.describe();

    TuneBlock changed = knownBlock();
    // AAh is 170 and replaces the 7 of TxDeviationAnalogSub; 44h 44h reads as the band 444. Three
    // bytes change but two fields are reported, since BandLow spans two bytes.
    test::at(changed, 0x0712) = 0xAA;
    test::at(changed, 0x07F0) = 0x44;
    test::at(changed, 0x07F1) = 0x44;
    ASSERT_TRUE(writeFile(path("changed.bin"), toBytes(changed)));
    const CliRun differs = cli({"verify", "--port", port(), "changed.bin"});
    EXPECT_EQ(differs.code, code(ExitCode::Mismatch)) << differs.describe();
    EXPECT_TRUE(differs.err.contains(QStringLiteral("3 bytes differ: 0x0712, 0x07F0-0x07F1\n")))
        << differs.describe();
    // Field by field, the file's value first.
    EXPECT_TRUE(differs.err.contains(QStringLiteral("  TxDeviationAnalogSub  170 → 7\n")))
        << differs.describe();
    EXPECT_TRUE(differs.err.contains(QStringLiteral("  BandLow               444 → 435\n")))
        << differs.describe();
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 0);
    EXPECT_EQ(radioBlock(), knownBlock());
}

TEST_F(CliTest, MissingPortIsAPortErrorNamingTheDeviceAndTheReason) {
    const CliRun run = cli({"read", "--port", "/dev/tavrel-test-no-such-port", "tune.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Port)) << run.describe();
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("cannot open /dev/tavrel-test-no-such-port: no such device")))
        << run.describe();
    // The port fails before the output file is created, so not even an empty tune.bin remains.
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(CliTest, WrongFileSizeIsAFileErrorBeforeTheRadioIsAsked) {
    // One byte short of a block, the closest wrong size from below.
    ASSERT_TRUE(writeFile(path("short.bin"), QByteArray(255, '\x23')));
    for (const char* command : {"write", "verify"}) {
        SCOPED_TRACE(command);
        const CliRun run = cli({command, "--port", port(), "short.bin"});
        EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("short.bin holds 255 bytes; a tuning block file holds exactly 256")))
            << run.describe();
    }
    const CliRun shown = cli({"show", "short.bin"});
    EXPECT_EQ(shown.code, code(ExitCode::File)) << shown.describe();
    // Still zero after write, verify and show: a file of the wrong size ends the run ahead of the
    // first handshake.
    EXPECT_EQ(radio_.handshakeCount(), 0);
    EXPECT_EQ(radioBlock(), knownBlock());
}

TEST_F(CliTest, SilentRadioIsARadioErrorSayingWhichStepAndWhatCameBack) {
    // Counted from 0, frame 3 asks for 0x0700 + 3 × 16 = 0x0730, which is the 07 30 in the bytes
    // quoted by the message.
    radio_.setFault(Fault::Silence, 3);
    const CliRun run = cli({"read", "--port", port(), "tune.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        "read failed: no answer from the radio to the read request for block 0x0730 within "
        "1000 ms\n  sent:     52 07 30 10\n")))
        << run.describe();
    EXPECT_TRUE(files().isEmpty()) << "nothing is saved from a failed read";
}

// Ctrl+C or SIGTERM in the middle of a transfer: the run stops between two frames, the port
// is let go, and the message says what the radio now holds and how to put the backup back.
struct SignalCase {
    // Becomes part of the test's name, where gtest accepts letters, digits and underscores.
    const char* name;
    int signal;
    // Chooses between write and read, and with it the kind of frame that is counted and what is
    // expected of end bytes and files.
    bool write;
    // UTF-8 text that must occur somewhere in standard error.
    const char* message;
};

// CliTest has no parameter of its own, so the parameter interface is added beside it; SetUp and
// the helpers stay those of CliTest.
class CliSignalTest : public CliTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CliSignalTest, StopsBetweenFramesAndSaysWhatTheRadioHolds) {
    const SignalCase& c = GetParam();
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(patternBlock(9))));
    const Frame::Kind blockFrame = c.write ? Frame::Kind::WriteFrame : Frame::Kind::ReadRequest;
    // The backup read of a write runs first; the signal comes during the write itself.
    radio_.setPaced(true);  // a transfer then lasts long enough to be interrupted

    const QStringList arguments = c.write
                                      ? QStringList{"write", "--force", "--port", port(), "new.bin"}
                                      : QStringList{"read", "--port", port(), "tune.bin"};
    // Started without waiting for the end, since the signal has to arrive while the transfer runs;
    // finishCli collects the result afterwards.
    const std::unique_ptr<QProcess> process = test::startCli(dir_.path(), arguments);
    ASSERT_EQ(process->state(), QProcess::Running) << process->errorString().toStdString();
    // Three of 16 frames show that the transfer is under way with most of it still to come. For a
    // write only write frames count: the 16 read requests of the backup would otherwise satisfy
    // this too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameCount(blockFrame) >= 3; }, 20000));
    ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), c.signal), 0);
    const CliRun run = test::finishCli(*process, 20000);

    EXPECT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.describe();
    QTest::qWait(100);  // the radio's thread takes what reached the line
    // The backup read of the write case finished normally and sent its one end byte; the
    // interrupted transfer must add none.
    EXPECT_EQ(radio_.endCount(), c.write ? 1 : 0) << "no end byte for the interrupted run";
    EXPECT_LT(frameCount(blockFrame), 16);
    // Only whole frames reached the radio.
    int frameBytes = 0;
    // Had part of a frame gone out, the bytes received would exceed the sum over the frames the
    // radio recognised.
    for (const Frame& frame : radio_.frames()) {
        frameBytes += static_cast<int>(frame.bytes.size());
    }
    EXPECT_EQ(frameBytes, radio_.received().size());
    if (c.write) {
        // How far the write came depends on timing, so the radio's own count is put into the text
        // expected from the program.
        const int written = frameCount(Frame::Kind::WriteFrame);
        EXPECT_TRUE(run.err.contains(
            QStringLiteral(": %1 of 16 write frames went out and no end byte was sent")
                .arg(written)))
            << run.describe();
        // These names need no quoting, so runs of characters without spaces are enough to pick out
        // the port and the backup.
        const QRegularExpression hint(QStringLiteral(
            "\"tavrel-cli write --port (\\S+) (new\\.backup-\\S+\\.bin)\" puts it back"));
        const QRegularExpressionMatch match = hint.match(run.err);
        ASSERT_TRUE(match.hasMatch()) << run.describe();
        EXPECT_EQ(match.captured(1), port());
        // The backup was complete before the first write frame, so it holds the whole former block
        // although the write was cut off.
        EXPECT_EQ(readFile(path(match.captured(2))), toBytes(knownBlock()));
    } else {
        EXPECT_FALSE(QFileInfo::exists(path("tune.bin"))) << "nothing is saved";
    }

    // The port and its lock were let go: it opens again at once.
    SerialCommControl again;
    again.setDevicePath(port());
    // A device or lock still held by the ended process would make this opening fail.
    EXPECT_NO_THROW(again.setPortOpen(true));
    again.setPortOpen(false);
}

// The write's text breaks off at a colon because a frame count that varies comes next; the test
// checks that part itself.
INSTANTIATE_TEST_SUITE_P(
    Signals, CliSignalTest,
    ::testing::Values(SignalCase{"CtrlCDuringWrite", SIGINT, true,
                                 "write failed; the radio may hold part of new.bin: interrupted "
                                 "by SIGINT: "},
                      SignalCase{"TermDuringRead", SIGTERM, false,
                                 "read failed: interrupted by SIGTERM; a read changes nothing in "
                                 "the radio, and no end byte was sent"}),
    [](const ::testing::TestParamInfo<SignalCase>& tested) {
        return std::string(tested.param.name);
    });

// --trace: one line per frame out and per receive event, in time order, the echo apart from
// the answer; the frames are exactly those the radio got.
TEST_F(CliTest, TraceHoldsEveryFrameTheRadioGotAndEveryAnswerWithItsEcho) {
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(patternBlock(4))));
    radio_.setFault(Fault::Silence, 3);  // the write's fourth frame goes unanswered once
    // No --force is given although the file holds a pattern: the run ends with the radio error of
    // the backup read, not with a refusal.
    const CliRun run = cli({"write", "--port", port(), "--trace", "trace.txt", "new.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Radio)) << run.describe();  // the backup read fails there

    const QStringList lines =
        QString::fromUtf8(readFile(path("trace.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Time, kind and text. In this trace "==" opens a phase, "out" is a frame sent, "in" is what
    // came back, and "--" tells the failure.
    const QRegularExpression shape(QStringLiteral("^ *(\\d+) ms  (==|out|in |--)  (.*)$"));
    std::vector<QByteArray> sent;
    QByteArray lastFrame;
    // Neighbouring lines may carry the same millisecond, but the time may not run backwards.
    qint64 time = 0;
    int answers = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = shape.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        EXPECT_GE(match.captured(1).toLongLong(), time) << line.toStdString();
        time = match.captured(1).toLongLong();
        const QString text = match.captured(3);
        if (match.captured(2) == QStringLiteral("out")) {
            // The frame's hex ends at the first run of three spaces; what follows it takes no part
            // in the comparison.
            lastFrame = QByteArray::fromHex(text.section(QStringLiteral("   "), 0, 0).toLatin1());
            sent.push_back(lastFrame);
        } else if (match.captured(2) == QStringLiteral("in ")) {
            ++answers;
            // A receive line has the echo and the answer on either side of a bar. mid(5) steps
            // over the label in front of the echo's hex.
            const QString echo = text.section(QStringLiteral(" | "), 0, 0);
            // Comparing with the frame sent last ties the answer to its own request; an echo
            // logged under a later frame would fail.
            EXPECT_EQ(QByteArray::fromHex(echo.mid(5).toLatin1()), lastFrame) << line.toStdString();
            EXPECT_TRUE(
                text.section(QStringLiteral(" | "), 1).startsWith(QStringLiteral("answer ")));
        }
    }
    EXPECT_TRUE(lines.first().contains(QStringLiteral("==   backup on ") + port()));
    const std::vector<Frame> frames = radio_.frames();
    // Equal sizes are asserted first, as the loop uses one index for both lists.
    ASSERT_EQ(sent.size(), frames.size());
    // Compared in order with the radio's own record, so a frame that is missing from the trace,
    // altered or misplaced is found.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], frames[i].bytes) << "frame " << i;
    }
    EXPECT_EQ(answers, static_cast<int>(sent.size()) - 1) << "every frame but the unanswered one";
    EXPECT_TRUE(lines.last().contains(
        QStringLiteral("--   no answer from the radio to the read request for block 0x0730")))
        << lines.last().toStdString();
}

TEST_F(CliTest, TraceThatCannotBeWrittenIsAFileErrorBeforeTheRadioIsAsked) {
    // The trace's directory does not exist. This is noticed before the handshake, and a.bin is not
    // created either.
    const CliRun run = cli({"read", "--port", port(), "--trace", "no/such/dir/t.txt", "a.bin"});
    EXPECT_EQ(run.code, code(ExitCode::File)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write the trace no/such/dir/t.txt")))
        << run.describe();
    EXPECT_EQ(radio_.handshakeCount(), 0);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(CliTest, UsageErrorsAndHelp) {
    const CliRun none = cli({});
    EXPECT_EQ(none.code, code(ExitCode::Usage)) << none.describe();
    EXPECT_TRUE(none.err.contains(QStringLiteral("no command given")));

    // Port and file are given, so the unknown option is the one thing wrong with this command
    // line.
    const CliRun unknown = cli({"read", "--port", port(), "--bogus", "x.bin"});
    EXPECT_EQ(unknown.code, code(ExitCode::Usage)) << unknown.describe();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown option \"--bogus\"")));

    for (const char* command : {"read", "write", "verify", "show"}) {
        SCOPED_TRACE(command);
        // No port or file is given: --help must succeed without the arguments the command
        // otherwise needs.
        const CliRun help = cli({command, "--help"});
        EXPECT_EQ(help.code, 0) << help.describe();
        EXPECT_TRUE(
            help.out.startsWith(QStringLiteral("Usage: tavrel-cli ") + QLatin1String(command)))
            << help.describe();
        EXPECT_TRUE(help.out.contains(QStringLiteral("Exit status:")));
    }
    EXPECT_EQ(radio_.handshakeCount(), 0);
}

TEST_F(CliTest, SetStoresWithTheWindowsRulesAndPrintsWhatItStored) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    // The points first: once BandLow is 480 only point 1 lies below BandHigh.
    const CliRun run = cli({"set", "tune.bin", "Sensitivity[3]=40", "SensitivityNarrow[7]=12",
                            "BandLow=480", "TxDeviationTotal=64", "RxAgcEnable=off"});
    ASSERT_EQ(run.code, 0) << run.describe();
    // Built by address instead of through set, so that the stored bytes are checked independently
    // of the report printed further down.
    TuneBlock expected = knownBlock();
    // With BandLow 480 and BandHigh 481, point 3 would lie at 490 and be refused, which is why the
    // command assigns the sensitivities ahead of the band.
    test::setBand(expected, layout::kBandLow, 480);
    test::setBand(expected, layout::kBandHigh, 481);  // raised
    // Points count from 1: Sensitivity[3] is at 0x0700 + 2 and SensitivityNarrow[7] at 0x0720 + 6.
    test::at(expected, 0x0702) = 40;
    test::at(expected, 0x0726) = 12;
    test::at(expected, 0x0710) = 63;
    test::at(expected, 0x0718) = 5;  // the band commit's refresh resets the byte 9
    // 18h without bit 3 is 10h: RxAgcEnable goes off while LnaHighGain keeps bit 4.
    test::at(expected, 0x071A) = 0x10;
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(expected));
    // The report follows the order of the assignments, with side effects right after their cause:
    // BandHigh and MicTargetGain come behind BandLow although neither was named in the command.
    EXPECT_EQ(run.out, QStringLiteral("stored in tune.bin:\n"
                                      "  Sensitivity[3]             40\n"
                                      "  SensitivityNarrow[7]       12\n"
                                      "  BandLow                   480\n"
                                      "  BandHigh                  481   raised above BandLow\n"
                                      "  MicTargetGain               2   the window's refresh "
                                      "after a band commit stores 2 (byte 9 had no shown "
                                      "value); byte 5\n"
                                      "  TxDeviationTotal           63   64 is above 63: replaced "
                                      "by 63\n"
                                      "  RxAgcEnable               off   the window does not show "
                                      "this field\n"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("tune.bin")});
}

TEST_F(CliTest, SetRefusesWhatTheWindowCouldNeverBeGivenLeavingTheFileAsItWas) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));  // band 435 to 470
    // Assignments are judged one after another by the band as the earlier ones left it. In the
    // first case point 8 is 435 + 35 = 470, exactly at the limit. In the second, BandLow 460 moves
    // point 6 from 460 to 485, above 470. The length limits count characters and not size: 01234
    // has five and is refused where four are allowed.
    const struct {
        QStringList assignments;
        const char* message;
    } cases[] = {
        {{"Sensitivity[8]=40"}, "Sensitivity[8]: the point lies at or above BandHigh 470"},
        {{"BandLow=460", "SensitivityNarrow[6]=40"},
         "SensitivityNarrow[6]: the point lies at or above BandHigh 470"},
        {{"MicMaxGain=100"},
         "MicMaxGain=100: the window's MicMaxGain field takes at most 2 "
         "characters"},
        {{"MicTargetGain=10"}, "the window's MicTargetGain field takes at most 1 character"},
        {{"BandLow=1200"}, "the window's BandLow field takes at most 3 characters"},
        {{"MaxAudioDeviation=10000"}, "takes at most 4 characters"},
        {{"Sensitivity[1]=01234"}, "takes at most 4 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun run = cli(QStringList{"set", "tune.bin"} + c.assignments);
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
        EXPECT_TRUE(run.err.contains(QStringLiteral("tune.bin is unchanged: "))) << run.describe();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.describe();
    }
    // The second case opened with an assignment that is valid by itself, and even that was not
    // stored: one refusal drops the whole command.
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(knownBlock()));

    // The hidden fields can still be set by name, and say so.
    const CliRun hidden = cli({"set", "tune.bin", "PaValue=3", "MicThr=9", "LnaHighGain=0"});
    ASSERT_EQ(hidden.code, 0) << hidden.describe();
    // Three assignments succeeded, and each of them must carry the note.
    EXPECT_EQ(hidden.out.count(QStringLiteral("the window does not show this field")), 3)
        << hidden.describe();
}

TEST_F(CliTest, SetRefusesUnknownNamesAndNonNumbersLeavingTheFileAsItWas) {
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(knownBlock())));
    // A file rewritten with the same bytes would pass the comparison of contents, but its time
    // would move.
    const QDateTime before = QFileInfo(path("tune.bin")).lastModified();
    // A valid assignment beside an unknown name, a number with a letter behind it, and a grid
    // field without its point.
    for (const QStringList& assignments :
         {QStringList{"BandLow=400", "Foo=1"}, QStringList{"TxDeviationTotal=1x"},
          QStringList{"Sensitivity=40"}}) {
        const CliRun run = cli(QStringList{"set", "tune.bin"} + assignments);
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
        EXPECT_TRUE(run.err.contains(QStringLiteral("tune.bin is unchanged"))) << run.describe();
        EXPECT_TRUE(run.out.isEmpty()) << run.describe();
    }
    EXPECT_EQ(readFile(path("tune.bin")), toBytes(knownBlock()));
    EXPECT_EQ(QFileInfo(path("tune.bin")).lastModified(), before);
    EXPECT_EQ(files(), QStringList{QStringLiteral("tune.bin")});
}

TEST_F(CliTest, DiffTellsFieldsThenOtherBytesAndItsStatusSaysWhetherTheyDiffer) {
    TuneBlock b = knownBlock();
    test::setBand(b, layout::kBandHigh, 480);  // 470 → 480
    test::at(b, 0x0702) = 99;
    // No field holds 0x0750, so this byte is reported by its address and in hexadecimal.
    test::at(b, 0x0750) = 7;
    ASSERT_TRUE(writeFile(path("a.bin"), toBytes(knownBlock())));
    ASSERT_TRUE(writeFile(path("b.bin"), toBytes(b)));
    const CliRun differs = cli({"diff", "a.bin", "b.bin"});
    EXPECT_EQ(differs.code, code(ExitCode::Mismatch)) << differs.describe();
    // Compared whole, so the order counts: fields first, bare bytes last. The differences are the
    // result asked for and go to standard output, even though the status is not 0.
    EXPECT_EQ(differs.out, QStringLiteral("a.bin → b.bin:\n"
                                          "  Sensitivity[3]   43 → 99\n"
                                          "  BandHigh        470 → 480\n"
                                          "  0x0750           00 → 07\n"));

    const CliRun json = cli({"diff", "--json", "a.bin", "b.bin"});
    EXPECT_EQ(json.code, code(ExitCode::Mismatch)) << json.describe();
    const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(report.value("fileA").toString(), QStringLiteral("a.bin"));
    EXPECT_EQ(report.value("fields").toArray().size(), 2);
    // Index 1 is BandHigh, in the same order as in the text report.
    EXPECT_EQ(report.value("fields").toArray()[1].toObject().value("b").toInt(), 480);
    EXPECT_EQ(report.value("bytes").toArray()[0].toObject().value("address").toString(),
              QStringLiteral("0x0750"));

    // The same file on both sides gives equality and with it status 0.
    const CliRun same = cli({"diff", "a.bin", "a.bin"});
    EXPECT_EQ(same.code, 0) << same.describe();
    EXPECT_TRUE(same.out.contains(QStringLiteral("are the same"))) << same.describe();
}

TEST_F(CliTest, VerifyJsonReportsTheDifferencesFieldByField) {
    TuneBlock changed = knownBlock();
    test::at(changed, 0x0717) = 45;
    ASSERT_TRUE(writeFile(path("changed.bin"), toBytes(changed)));
    const CliRun run = cli({"verify", "--json", "--port", port(), "changed.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    const QJsonObject report = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The fallback is true, so a missing "same" key fails the check.
    EXPECT_FALSE(report.value("same").toBool(true));
    // NoiseWidth is the one field changed, 44 to 45. The two sides are keyed by what they are,
    // file and radio, where diff has a key "b".
    const QJsonObject field = report.value("fields").toArray()[0].toObject();
    EXPECT_EQ(field.value("name").toString(), QStringLiteral("NoiseWidth"));
    EXPECT_EQ(field.value("file").toInt(), 45);
    EXPECT_EQ(field.value("radio").toInt(), 44);

    ASSERT_TRUE(writeFile(path("same.bin"), toBytes(knownBlock())));
    const CliRun same = cli({"verify", "--json", "--port", port(), "same.bin"});
    EXPECT_EQ(same.code, 0) << same.describe();
    EXPECT_TRUE(QJsonDocument::fromJson(same.out.toUtf8()).object().value("same").toBool());
}

// One reason for refusing a block: a change that spoils the known block, and the finding it must
// lead to.
struct RefusedCase {
    const char* name;
    std::function<void(TuneBlock&)> spoil;
    // Expected word for word behind "refused: ", both in the error of write and in the table of
    // show.
    const char* finding;
};

// gtest finds this overload by the argument's type and prints the case by its name; otherwise it
// would fall back to the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The CliTest fixture with a RefusedCase as its parameter.
class CliWriteChecks : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CliWriteChecks, RefuseNamingTheFindingAndForcePasses) {
    const RefusedCase& c = GetParam();
    TuneBlock block = knownBlock();
    c.spoil(block);
    ASSERT_TRUE(writeFile(path("bad.bin"), toBytes(block)));

    // Without --no-backup the radio is read before the verdict falls. That read is the one
    // handshake counted further down; the block read is not saved.
    const CliRun refused = cli({"write", "--port", port(), "bad.bin"});
    EXPECT_EQ(refused.code, code(ExitCode::Refused)) << refused.describe();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nothing written: bad.bin is refused:")))
        << refused.describe();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("  refused: ") + c.finding))
        << refused.describe();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--force"))) << refused.describe();
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 0);
    EXPECT_EQ(radioBlock(), knownBlock());
    EXPECT_EQ(files(), QStringList{QStringLiteral("bad.bin")}) << "no backup of a refused write";

    // Without the backup read nothing is asked of the radio at all.
    const CliRun unread = cli({"write", "--no-backup", "--port", port(), "bad.bin"});
    EXPECT_EQ(unread.code, code(ExitCode::Refused)) << unread.describe();
    // The count is still the 1 from the first run, so this run was refused without a handshake.
    EXPECT_EQ(radio_.handshakeCount(), 1);

    // show lists the same finding.
    const CliRun shown = cli({"show", "bad.bin"});
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Checks before a write\n"))) << shown.describe();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("  refused: ") + c.finding)) << shown.describe();

    // The same file is written once --force is given, and the radio then holds it unchanged,
    // spoiled bytes included.
    const CliRun forced = cli({"write", "--force", "--port", port(), "bad.bin"});
    EXPECT_EQ(forced.code, 0) << forced.describe();
    EXPECT_EQ(radioBlock(), block);
}

// Two cases sit at the edge of their rule. 4Ch contains the digit C, which is above 9 and so not
// decimal, and a BandLow equal to BandHigh already counts as not below it.
INSTANTIATE_TEST_SUITE_P(
    Checks, CliWriteChecks,
    ::testing::Values(RefusedCase{"AllZero", [](TuneBlock& b) { b.fill(0x00); },
                                  "every byte is 00: an erased or blank file"},
                      RefusedCase{"AllFF", [](TuneBlock& b) { b.fill(0xFF); },
                                  "every byte is FF: an erased or blank file"},
                      RefusedCase{"BandNotPackedDecimal",
                                  [](TuneBlock& b) { test::at(b, 0x07F2) = 0x4C; },
                                  "BandHigh bytes 4C 00 are not packed decimal"},
                      RefusedCase{"LowNotBelowHigh",
                                  [](TuneBlock& b) { test::setBand(b, layout::kBandLow, 470); },
                                  "BandLow 470 is not below BandHigh 470"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CliTest, ABlockReadFromTheRadioGoesBackWhateverItHolds) {
    TuneBlock odd = knownBlock();
    // A is no decimal digit, the same kind of byte that is refused from a foreign file. Here write
    // passes without --force because the radio holds these very band bytes already.
    test::at(odd, 0x07F0) = 0x1A;  // not packed decimal, as the radio holds it
    radio_.setMemoryImage(imageWith(odd));
    ASSERT_EQ(cli({"read", "--port", port(), "odd.bin"}).code, 0);
    // Out-of-range values are warnings only; the refused band bytes are the radio's own.
    const CliRun back = cli({"write", "--port", port(), "odd.bin"});
    EXPECT_EQ(back.code, 0) << back.describe();
    EXPECT_TRUE(back.err.contains(QStringLiteral("warning: odd.bin: MicTargetGain byte 9")))
        << back.describe();
    EXPECT_EQ(radioBlock(), odd);
}

TEST_F(CliTest, ApplyTakesTheTemplatesSettingsAndKeepsTheRadiosCalibration) {
    // The template: another unit's block, every byte different from this radio's.
    TuneBlock templ = knownBlock();
    // Shifts the whole block by one. The sum is cut to a byte, so an FFh would turn into 00h and
    // still differ.
    for (int a = layout::kTuneBlockStart; a < layout::kTuneBlockEnd; ++a) {
        test::at(templ, a) = static_cast<std::uint8_t>(test::at(templ, a) + 1);
    }
    // Gives the template a proper band again: adding one to packed digits need not leave a decimal
    // number, and the apply below runs without --force.
    test::setBand(templ, layout::kBandLow, 410);
    test::setBand(templ, layout::kBandHigh, 460);
    ASSERT_TRUE(writeFile(path("line.bin"), toBytes(templ)));

    const CliRun run = cli({"apply", "--port", port(), "line.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const TuneBlock after = radioBlock();
    const TuneBlock before = knownBlock();
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int a = layout::kTuneBlockStart + static_cast<int>(i);
        // The two rows cover 0x0700-0x070F and 0x0720-0x072F, the other fields 0x0710-0x071D and
        // 0x07F0-0x07F3. Addresses outside these belong to no field.
        const bool sensitivity = (a >= 0x0700 && a < 0x0710) || (a >= 0x0720 && a < 0x0730);
        // The byte 0x071A also holds the two flags, which apply keeps from the radio. Comparing it
        // whole still works, because the template's 18h + 1 = 19h has the same bits 3 and 4 set.
        const bool field = (a >= 0x0710 && a < 0x071E) || (a >= 0x07F0 && a < 0x07F4);
        // Both sensitivity rows and the bytes no field holds stay the radio's, byte for byte.
        EXPECT_EQ(after[i], sensitivity || !field ? before[i] : templ[i]) << a;
    }
    EXPECT_TRUE(run.out.contains(QStringLiteral("fields taken from line.bin"))) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  BandLow                435 → 410\n")))
        << run.describe();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Sensitivity"))) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("the read-back matches"))) << run.describe();
    // Read, write, read back; the radio's block is kept as a backup beside the template.
    EXPECT_EQ(radio_.handshakeCount(), 3);
    const QStringList backups =
        files().filter(QRegularExpression(QStringLiteral("^line\\.backup-.*\\.bin$")));
    // One backup, named after the template's stem since that is the file given to the command.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(readFile(path(backups.first())), toBytes(knownBlock()));
}

TEST_F(CliTest, ApplyOfListedFieldsOnlyAndOfUnknownOnesNot) {
    TuneBlock templ = knownBlock();
    test::at(templ, 0x0717) = 77;  // NoiseWidth
    // Differs from the radio like the others, but must not be taken, as the list leaves it out.
    test::at(templ, 0x0716) = 99;  // SquelchRssi, not listed
    test::at(templ, 0x0705) = 1;   // Sensitivity[6], listed
    ASSERT_TRUE(writeFile(path("line.bin"), toBytes(templ)));
    // Sensitivity without an index stands for the whole row of points, which is how Sensitivity[6]
    // gets included.
    const CliRun run =
        cli({"apply", "--port", port(), "--fields", "NoiseWidth,Sensitivity", "line.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    TuneBlock expected = knownBlock();
    test::at(expected, 0x0717) = 77;
    test::at(expected, 0x0705) = 1;
    EXPECT_EQ(radioBlock(), expected);
    EXPECT_TRUE(run.out.contains(QStringLiteral("  Sensitivity[6]   46 → 1\n"))) << run.describe();
    // Listed fields are reported even where template and radio agree, so the reader sees that they
    // were considered.
    EXPECT_TRUE(run.out.contains(QStringLiteral("  Sensitivity[1]   41 (the same)\n")))
        << run.describe();

    // "Noise" is the beginning of a known name and is refused all the same: a field must be named
    // in full.
    const CliRun unknown = cli({"apply", "--port", port(), "--fields", "Noise", "line.bin"});
    EXPECT_EQ(unknown.code, code(ExitCode::Usage)) << unknown.describe();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("unknown field \"Noise\"")))
        << unknown.describe();
}

// A failed write says how much of it reached the radio: nothing when the handshake failed,
// otherwise how many of its 16 frames went out.
TEST_F(CliTest, AFailedWriteSaysHowManyOfItsFramesWentOut) {
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(patternBlock(3))));
    // The access code is answered wrongly in the handshake, so the run stops ahead of its first
    // block.
    radio_.setFault(Fault::WrongCodeAck, 0, VirtualRadio::Repeat::Always);
    const CliRun handshake = cli({"write", "--no-backup", "--force", "--port", port(), "new.bin"});
    EXPECT_EQ(handshake.code, code(ExitCode::Radio)) << handshake.describe();
    EXPECT_TRUE(handshake.err.contains(
        QStringLiteral("write failed and nothing was written, 0 of 16 write frames went out: "
                       "wrong answer to the access code")))
        << handshake.describe();
    EXPECT_EQ(frameCount(Frame::Kind::WriteFrame), 0);
    EXPECT_EQ(radioBlock(), knownBlock());

    // Left in place, the handshake fault would end the next run too before it reached a write
    // frame.
    radio_.clearFaults();
    // Frame 5, counted from 0, is the sixth. It had gone out before its answer proved wrong, hence
    // 6 in the message, and its block is 0x0700 + 5 × 16 = 0x0750.
    radio_.setFault(Fault::WrongAck, 5, VirtualRadio::Repeat::Always);
    const CliRun frames = cli({"write", "--no-backup", "--force", "--port", port(), "new.bin"});
    EXPECT_EQ(frames.code, code(ExitCode::Radio)) << frames.describe();
    EXPECT_TRUE(frames.err.contains(QStringLiteral(
        "write failed after 6 of 16 write frames went out; the radio may hold part of new.bin: "
        "wrong answer to the write of block 0x0750")))
        << frames.describe();
}

// Nothing back, not even the echo, is the port or the cable: status 4; an echo without an
// answer stays the radio's, 5.
TEST_F(CliTest, NoEchoAtAllIsAPortErrorAndAnEchoAloneARadioError) {
    radio_.setFault(Fault::NoAnswer, 0, VirtualRadio::Repeat::Always);
    const CliRun silent = cli({"read", "--port", port(), "tune.bin"});
    EXPECT_EQ(silent.code, code(ExitCode::Port)) << silent.describe();
    EXPECT_TRUE(silent.err.contains(QStringLiteral("not even the echo"))) << silent.describe();

    // Removes the first fault so that the second run fails for the missing answer alone.
    radio_.clearFaults();
    radio_.setFault(Fault::EchoOnly, 0, VirtualRadio::Repeat::Always);
    const CliRun echo = cli({"read", "--port", port(), "tune.bin"});
    EXPECT_EQ(echo.code, code(ExitCode::Radio)) << echo.describe();
}

// apply keeps the radio's flag bits unless --fields names them, and lists each flag it
// changes.
TEST_F(CliTest, ApplyKeepsTheRadiosFlagBitsUnlessNamed) {
    TuneBlock templ = knownBlock();
    test::at(templ, layout::kRxAgc) = 0x05;  // RxAgc 5, both flags off; the radio has 0x18
    ASSERT_TRUE(writeFile(path("line.bin"), toBytes(templ)));

    const CliRun kept = cli({"apply", "--port", port(), "line.bin"});
    ASSERT_EQ(kept.code, 0) << kept.describe();
    // 05h joined with the flag bits 18h gives 1Dh. at works on a reference to a block, so the copy
    // returned by radioBlock is kept alive in a unique_ptr until the statement ends.
    EXPECT_EQ(test::at(*std::make_unique<TuneBlock>(radioBlock()), layout::kRxAgc), 0x1D)
        << "the template's value, the radio's flags";
    EXPECT_TRUE(
        kept.out.contains(QStringLiteral("flags kept from the radio: RxAgcEnable on, "
                                         "LnaHighGain on")))
        << kept.describe();

    const CliRun named = cli({"apply", "--port", port(), "--fields", "RxAgcEnable", "line.bin"});
    ASSERT_EQ(named.code, 0) << named.describe();
    // The radio holds 1Dh after the first run. Taking only bit 3 from the template clears it, 1Dh
    // - 08h = 15h; bit 4 and the value 5 stay.
    EXPECT_EQ(test::at(*std::make_unique<TuneBlock>(radioBlock()), layout::kRxAgc), 0x15);
    EXPECT_TRUE(named.out.contains(QStringLiteral("flags that change: RxAgcEnable on → off")))
        << named.describe();
}

// The doctor, as the technician runs it: each step as it runs, the verdict, the exit status.
TEST_F(CliTest, DoctorPrintsEachStepInOrderAndTheVerdictLast) {
    const CliRun run = cli({"doctor", "--port", port()});
    ASSERT_EQ(run.code, 0) << run.describe();
    // Position of the step found last; the next search begins there, which makes the order part of
    // the test.
    qsizetype at = 0;
    for (const char* step :
         {"1. The port: ", "2. The line:", "3. The quiet line: nothing came in",
          "4. The cable's echo: all 16 bytes came back as sent", "   round trip per byte: median ",
          "5. The radio: answered the handshake",
          "   its bytes: 56 52 41 44 49 4F 30 31  \"VRADIO01\""}) {
        const qsizetype found = run.out.indexOf(QLatin1String(step), at);
        EXPECT_GE(found, at) << step << "\n" << run.describe();
        // indexOf gives -1 for a step that is absent. Keeping the larger position lets the
        // remaining steps be checked against the right place after such a failure.
        at = std::max(found, at);
    }
    EXPECT_TRUE(run.out.endsWith(
        QStringLiteral("verdict: the port, the cable and the radio answer: reading and writing "
                       "should work on %1.\n")
            .arg(port())))
        << run.describe();
    EXPECT_TRUE(run.err.isEmpty()) << run.describe();
    // The handshake opened a session, and the doctor must close it with an end byte like the other
    // commands.
    EXPECT_TRUE(endsReach(1));
    // The doctor gets its answer from the handshake alone and neither reads nor writes a block.
    EXPECT_EQ(frameCount(Frame::Kind::ReadRequest) + frameCount(Frame::Kind::WriteFrame), 0);
}

TEST_F(CliTest, DoctorJsonHoldsTheMeasurements) {
    const CliRun run = cli({"doctor", "--json", "--port", port()});
    ASSERT_EQ(run.code, 0) << run.describe();
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.describe();
    EXPECT_EQ(o[QStringLiteral("finding")].toString(), QStringLiteral("radioAnswered"));
    EXPECT_EQ(o[QStringLiteral("exitStatus")].toInt(), 0);
    EXPECT_TRUE(o[QStringLiteral("port")].toObject()[QStringLiteral("opens")].toBool());
    const QJsonObject line = o[QStringLiteral("line")].toObject();
    EXPECT_EQ(line[QStringLiteral("settings")].toObject()[QStringLiteral("outputBaud")].toInt(),
              19200);
    EXPECT_TRUE(line[QStringLiteral("asSet")].toBool());
    const QJsonObject echo = o[QStringLiteral("echo")].toObject();
    EXPECT_TRUE(echo[QStringLiteral("good")].toBool());
    EXPECT_EQ(echo[QStringLiteral("bytes")].toArray().size(), 16);
    // The fallback of -1 fails against 0, so a missing median is caught here. The next check alone
    // would accept two missing values, as -1 is not below -1.
    EXPECT_GE(echo[QStringLiteral("medianUs")].toInteger(-1), 0);
    EXPECT_GE(echo[QStringLiteral("worstUs")].toInteger(-1),
              echo[QStringLiteral("medianUs")].toInteger(-1));
    EXPECT_EQ(o[QStringLiteral("radio")].toObject()[QStringLiteral("handshakeText")].toString(),
              QStringLiteral("VRADIO01"));
    EXPECT_TRUE(run.err.isEmpty()) << run.describe();
}

TEST_F(CliTest, DoctorTellsARadioThatIsOffFromACableThatFails) {
    // The echo comes back but the radio gives no answer, which is how a radio that is switched off
    // looks from the port.
    radio_.setFault(Fault::EchoOnly, 0, VirtualRadio::Repeat::Always);
    const CliRun off = cli({"doctor", "--port", port()});
    EXPECT_EQ(off.code, code(ExitCode::Radio)) << off.describe();
    EXPECT_TRUE(off.out.contains(
        QStringLiteral("verdict: the cable is good, the radio is at fault. The cable echoed, but "
                       "the radio did not answer")))
        << off.describe();
    radio_.clearFaults();

    // The fault's position counts the bytes received over the radio's whole life. Adding those of
    // the first run places the change among the 16 test bytes of the second.
    radio_.setFault(Fault::AlterEcho, static_cast<int>(radio_.received().size()) + 2);
    const CliRun bad = cli({"doctor", "--port", port()});
    EXPECT_EQ(bad.code, code(ExitCode::Port)) << bad.describe();
    EXPECT_TRUE(bad.out.contains(QStringLiteral("15 of 16 bytes came back as sent; 1 changed")))
        << bad.describe();
    // A changed echo ends the check before the radio's step, so the radio is not blamed for what
    // the cable did.
    EXPECT_FALSE(bad.out.contains(QStringLiteral("5. The radio"))) << bad.describe();
    EXPECT_EQ(frameCount(Frame::Kind::ReadRequest) + frameCount(Frame::Kind::WriteFrame), 0);
}

TEST_F(CliTest, DoctorOnAPortThatDoesNotOpen) {
    const CliRun run = cli({"doctor", "--port", "/dev/tavrel-test-no-such-port"});
    EXPECT_EQ(run.code, code(ExitCode::Port)) << run.describe();
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("verdict: the port is at fault: cannot open "
                                        "/dev/tavrel-test-no-such-port: no such device")))
        << run.describe();
    // The report goes from the port straight to the verdict, without a line step. The verdict is
    // the command's result and stands on standard output even when it is bad.
    EXPECT_FALSE(run.out.contains(QStringLiteral("2. The line"))) << run.describe();
}

// One command with its options and what it must write to either stream when standard error is not
// a terminal.
struct ProgressCase {
    const char* name;
    QStringList arguments;  // after the command's name; --port and FILE are added
    const char* command;
    const char* err;  // all of standard error
    const char* out;  // a piece of standard output

    // Lets gtest name the case in a failure; as a friend inside the class it is found through the
    // argument's type.
    friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

// The CliTest fixture with a ProgressCase as its parameter.
class CliProgressTest : public CliTest, public ::testing::WithParamInterface<ProgressCase> {};

// Off a terminal (a log, a pipe) one line a phase; --quiet none, the result lines still.
TEST_P(CliProgressTest, OffATerminalOneLineAPhaseAndQuietNone) {
    const ProgressCase& c = GetParam();
    // The file equals the radio's block, so verify finds a match. Its MicTargetGain byte 9 is what
    // brings the warning expected from both writes.
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(knownBlock())));
    QStringList arguments{QString::fromLatin1(c.command)};
    // read gets a name of its own, because new.bin already exists and would be refused without
    // --force.
    arguments << c.arguments << QStringLiteral("--port") << port()
              << QString::fromLatin1(std::string_view(c.command) == "read" ? "got.bin" : "new.bin");
    const CliRun run = cli(arguments);
    ASSERT_EQ(run.code, 0) << run.describe();
    // Compared whole and not searched, so a single extra progress line fails the case.
    EXPECT_EQ(run.err, QString::fromUtf8(c.err)) << run.describe();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.out))) << run.describe();
}

// A read or verify has one phase, a write three: backup, write and read-back, each ending in its
// own 100% line. Quiet removes those lines but leaves the warning and the result.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliProgressTest,
    ::testing::Values(
        ProgressCase{"Read", {}, "read", "read: 100%\n", "into got.bin"},
        ProgressCase{"ReadQuiet", {"--quiet"}, "read", "", "into got.bin"},
        ProgressCase{"Write",
                     {"--force"},
                     "write",
                     "tavrel-cli: warning: new.bin: MicTargetGain byte 9 is outside the window's "
                     "range 0-7\nbackup: 100%\nwrite: 100%\nread-back: 100%\n",
                     "the read-back matches all 256 bytes"},
        ProgressCase{"WriteQuiet",
                     {"-q", "--force"},
                     "write",
                     "tavrel-cli: warning: new.bin: MicTargetGain byte 9 is outside the window's "
                     "range 0-7\n",  // a warning is no progress
                     "the read-back matches all 256 bytes"},
        ProgressCase{"Verify", {}, "verify", "verify: 100%\n", "matches the radio"},
        ProgressCase{"VerifyQuiet", {"--quiet"}, "verify", "", "matches the radio"}),
    [](const ::testing::TestParamInfo<ProgressCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(CliTest, AFailedPhaseTellsHowFarItCameAndQuietOnlyTheFailure) {
    // Repeated without end, because two runs follow and both must meet the fault.
    radio_.setFault(Fault::Silence, 3, VirtualRadio::Repeat::Always);
    const CliRun run = cli({"read", "--port", port(), "got.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Radio)) << run.describe();
    // The fourth block fails with 3 of 16 read, about 18 percent. The pattern accepts 10 to 19 and
    // so does not fix the rounding; the error must begin on a line of its own after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^read: 1[0-9]%\ntavrel-cli: read failed: "))
                    .match(run.err)
                    .hasMatch())
        << run.describe();

    // The failed run before this one saved nothing, so the same file name can be used without
    // --force.
    const CliRun quiet = cli({"read", "--quiet", "--port", port(), "got.bin"});
    EXPECT_EQ(quiet.code, code(ExitCode::Radio)) << quiet.describe();
    // Standard error begins with the failure itself, which leaves no room for a progress line in
    // front.
    EXPECT_TRUE(quiet.err.startsWith(QStringLiteral("tavrel-cli: read failed: ")))
        << quiet.describe();
}

// tavrel-cli read with its standard error on a pseudo-terminal of kind term; what it drew there.
QByteArray readOnATerminal(const QString& directory, const QString& port, const char* term) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        // ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty result handed back.
        ADD_FAILURE() << "openpty failed";
        return {};
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);  // the bytes as written, no "\n" made "\r\n"
    ::tcsetattr(slave, TCSANOW, &raw);
    QProcess process;
    process.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Moves the program's user data into the test's directory, away from the data of whoever runs
    // the tests.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), directory + QStringLiteral("/data"));
    environment.remove(QStringLiteral("TAVREL_RECORDS"));
    environment.insert(QStringLiteral("TERM"), QString::fromLatin1(term));
    process.setProcessEnvironment(environment);
    // Runs in the child after QProcess has set up its pipes and before the program starts.
    // Standard error becomes the terminal while standard output stays a pipe, the two being judged
    // separately.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(QStringLiteral(TAVREL_CLI_PATH),
                  {QStringLiteral("read"), QStringLiteral("--no-records"), QStringLiteral("--port"),
                   port, QStringLiteral("got.bin")});
    // The terminal is read after the program has ended, so what it draws has to fit into the
    // terminal's buffer.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray drawn;
    char buffer[4096];
    ssize_t got = 0;
    // The master end no longer blocks, so read returns a negative value once the buffer is drained
    // or the other side is closed. Either ends the loop, where a blocking read could wait for
    // more.
    while ((got = ::read(master, buffer, sizeof buffer)) > 0) {
        drawn.append(buffer, got);
    }
    ::close(master);
    return drawn;
}

TEST_F(CliTest, TheBarOnlyWhereTheTerminalCanEraseALine) {
    const QByteArray bar = readOnATerminal(dir_.path(), port(), "xterm");
    // A carriage return and the sequence that clears to the end of the line: the bar is redrawn in
    // place, which needs a terminal that understands both.
    EXPECT_TRUE(bar.contains("\r\x1b[K")) << bar.toStdString();
    // The finished bar stays on the screen, and the newline behind it lets later output start on a
    // fresh line.
    EXPECT_TRUE(bar.endsWith(Progress::barLine(QStringLiteral("read"), 100).toUtf8() + '\n'))
        << bar.toStdString();

    // read refuses to replace an existing file, so got.bin has to go before each further run.
    ASSERT_TRUE(QFile::remove(path("got.bin")));
    for (const char* term : {"dumb", ""}) {
        const QByteArray plain = readOnATerminal(dir_.path(), port(), term);
        // Standard error is a terminal in these runs as well, so it is TERM alone that turns the
        // bar into the one plain line.
        EXPECT_EQ(plain, QByteArray("read: 100%\n")) << "TERM=" << term;
        ASSERT_TRUE(QFile::remove(path("got.bin")));
    }
}

}  // namespace
}  // namespace tavrel::cli

// One transfer driven the way tavrel-cli drives it, against the virtual radio on its device
// path: what comes back on success, and what the technician is told for each failure.

#include <gtest/gtest.h>

#include <QTest>
#include <QTextStream>

#include "CliTestSupport.h"
#include "OutcomeText.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"
#include "TransferGlobals.h"
#include "TransferProgress.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Repeat = VirtualRadio::Repeat;
using bench::TransferDriver;
using bench::TransferPhase;
using bench::TransferResult;
using test::imageWith;
using test::patternBlock;

// Silence is what these tests wait for; the radio must still answer in time on a loaded
// machine until then.
constexpr int kWatchdog = 250;

// The members are declared in the order they depend on each other: the log, its stream, the
// progress, the view and last the driver, which uses the view and the port. They are destroyed in
// reverse, so a phase still open can write its line into a stream that is still there.
class TransferDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        radio_.setMemoryImage(imageWith(patternBlock(11)));
        // The driver is also given port number 1, but the transfers must reach the radio through
        // its device path, not through the device that number stands for.
        serial_.setDevicePath(radio_.devicePath());
        // The expected messages below spell out "250 ms", so they have to change together with
        // kWatchdog.
        driver_.setTiming({kWatchdog, {}});
    }

    VirtualRadio radio_;
    SerialCommControl serial_;
    QString log_;
    QTextStream logStream_{&log_};
    Progress progress_{logStream_, Progress::Style::Lines};
    TransferProgress view_{progress_};
    TransferDriver driver_{serial_, 1, radio_.devicePath(), &view_};

    // The device path serves as the port's name in the text, as there is no COM number the user
    // asked for.
    QString message(const TransferResult& outcome) const {
        return transferText(outcome, radio_.devicePath());
    }
};

TEST_F(TransferDriverTest, ReadBringsTheRadiosBlockThroughTheDevicePath) {
    TuneBlock block{};
    const TransferResult outcome = driver_.read(block, TransferPhase::Read);
    ASSERT_TRUE(outcome.ok()) << message(outcome).toStdString();
    EXPECT_EQ(block, patternBlock(11));
    EXPECT_FALSE(serial_.PortOpen()) << "each transfer closes the port";
    // ReadMode is a global, so a value left behind would reach the next transfer.
    EXPECT_FALSE(ReadMode);
    EXPECT_EQ(portDeviceName(1), QStringLiteral("/dev/ttyS0"))
        << "the device path is mapped only while the port opens";
    // The line is written when the phase ends, and the fixture's Progress is still alive here, so
    // the driver has ended the phase itself.
    EXPECT_EQ(log_, QStringLiteral("read: 100%\n")) << "one line for the phase";
}

TEST_F(TransferDriverTest, WriteThenReadGivesTheSameBlockBack) {
    ASSERT_TRUE(driver_.write(patternBlock(40), TransferPhase::Write).ok());
    // Looks at the radio's own memory, because an error made alike in writing and in reading would
    // not show in the block read back.
    EXPECT_EQ(radio_.memoryImage(), imageWith(patternBlock(40)));
    TuneBlock block{};
    ASSERT_TRUE(driver_.read(block, TransferPhase::Read).ok());
    EXPECT_EQ(block, patternBlock(40));
}

// One fault of the radio and the failure it must lead to. read chooses between a read and a write,
// and block says where the fault strikes: block 3 is the one at 0x0730, that is 0x0700 plus 3
// times 0x10.
struct FailureCase {
    const char* name;
    Fault fault;
    int block;
    Repeat repeat;
    bool read;
    ExitCode code;
    const char* message;   // how the message begins
    bool endByte = false;  // the run itself reached the end byte
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one of the fixture.
class TransferFailureTest : public TransferDriverTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransferFailureTest, EndsWithoutPromptAndSaysWhichStepFailed) {
    const FailureCase& c = GetParam();
    // Set before the transfer starts, because the handshake faults strike at its first step.
    radio_.setFault(c.fault, c.block, c.repeat);
    // A known content for the failed read to leave alone. A write sends another pattern and does
    // not touch this block.
    TuneBlock block = patternBlock(1);
    const TransferResult outcome = c.read ? driver_.read(block, TransferPhase::Read)
                                          : driver_.write(patternBlock(2), TransferPhase::Write);
    // The port did open, so the failure belongs to the link; a port that cannot be opened ends as
    // PortFailed.
    EXPECT_TRUE(std::holds_alternative<bench::LinkFailed>(outcome.end));
    EXPECT_EQ(transferStatus(outcome), c.code);
    // Only the beginning is compared, as the text may go on with the bytes and a hint.
    EXPECT_TRUE(message(outcome).startsWith(QLatin1String(c.message)))
        << message(outcome).toStdString();
    EXPECT_EQ(block, patternBlock(1)) << "a failed read hands nothing back";
    EXPECT_FALSE(serial_.PortOpen());
    // Without endByte the run must have broken off before its end byte, and the radio must have
    // counted none.
    if (c.endByte) {
        // Written before the run ended; the radio's thread reads it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return radio_.hasEnded(1); }, 5000));
    } else {
        EXPECT_EQ(radio_.endCount(), 0);
    }
}

// Eleven attempts are the first run and its ten restarts. The handshake faults need
// Repeat::Always, since a fault that struck once would be cured by the first restart. The later
// faults strike once, which is enough to end the run, so their messages name no attempts. In the
// expected bytes the cable's echo stands before the bar and the radio's answer behind it: "06 |
// 15" is the acknowledge coming back and then the wrong answer to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFailureTest,
    ::testing::Values(
        // Before the radio has answered step 2, silence restarts the handshake ten times.
        FailureCase{"RadioOff", Fault::EchoOnly, 0, Repeat::Always, true, ExitCode::Radio,
                    "no answer from the radio to the access code (handshake step 1) within "
                    "250 ms (11 attempts)\n  sent:     57 45 4E 44 4C 55 58"},
        FailureCase{"AccessCodeRefused", Fault::WrongCodeAck, 0, Repeat::Always, true,
                    ExitCode::Radio,
                    "wrong answer to the access code (handshake step 1): the radio answered 15 "
                    "instead of 06 (11 attempts)"},
        // Later, a single silence or wrong answer ends the run.
        FailureCase{"SilenceAfterARequest", Fault::Silence, 3, Repeat::Once, true, ExitCode::Radio,
                    "no answer from the radio to the read request for block 0x0730 within 250 "
                    "ms\n  sent:     52 07 30 10\n  received: 52 07 30 10 | (nothing)   (echo | "
                    "answer)\n  The cable echoed, but the radio did not answer"},
        FailureCase{"WrongAckOfAWrite", Fault::WrongAck, 2, Repeat::Once, false, ExitCode::Radio,
                    "wrong answer to the write of block 0x0720: the radio answered 15 instead "
                    "of 06\n  sent:     57 07 20 10"},
        FailureCase{"WrongAckOfABlockAcknowledge", Fault::WrongAck, 4, Repeat::Once, true,
                    ExitCode::Radio,
                    "wrong answer to the acknowledge of block 0x0740: the radio answered 15 "
                    "instead of 06\n  sent:     06\n  received: 06 | 15   (echo | answer)"},
        // An answer that names another block leaves the requested one unread: a wrong answer,
        // and the run ends there, without its end byte.
        FailureCase{"MisdirectedBlock", Fault::WrongAddress, 1, Repeat::Once, true, ExitCode::Radio,
                    "the radio answered the read request for block 0x0710 with the data of "
                    "0x0750, so block 0x0710 was never read\n  sent:     52 07 10 10"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.name; });

TEST_F(TransferDriverTest, CablePulledNamesThePortAndTheStep) {
    // Block 4 is the one at 0x0740, the address the message has to name.
    radio_.setFault(Fault::HangUp, 4);
    TuneBlock block{};
    const TransferResult outcome = driver_.read(block, TransferPhase::Read);
    const auto* link = std::get_if<bench::LinkFailed>(&outcome.end);
    // get_if gives null when the transfer ended in another way, so this has to stop the test
    // before link is used.
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->failure.kind, LinkFailure::Kind::PortLost);
    // The end is a LinkFailed as in the cases above, but a lost port gives the port's status and
    // not the radio's: the kind of failure decides.
    EXPECT_EQ(transferStatus(outcome), ExitCode::Port);
    EXPECT_TRUE(message(outcome).startsWith(radio_.devicePath() + QStringLiteral(": ")))
        << message(outcome).toStdString();
    EXPECT_TRUE(message(outcome).contains(QStringLiteral("0x0740")))
        << message(outcome).toStdString();
}

TEST_F(TransferDriverTest, SilentRestartsAreNotedInTheLog) {
    radio_.setFault(Fault::NoAnswer);  // the first run only: the restart succeeds
    TuneBlock block{};
    // A restart that succeeds makes the whole transfer a success; only the log still tells of the
    // silence.
    ASSERT_TRUE(driver_.read(block, TransferPhase::Read).ok());
    EXPECT_EQ(block, patternBlock(11));
    // The first run counts as attempt 1, so the first restart is announced as attempt 2.
    EXPECT_TRUE(
        log_.contains(QStringLiteral("no answer from the radio to the access code "
                                     "(handshake step 1) within 250 ms; starting again "
                                     "(attempt 2)\n")))
        << log_.toStdString();
}

// Works without the fixture, whose port leads to a radio that opens. The objects are again
// declared in the order they use each other.
TEST(TransferDriverPortTest, PortThatDoesNotOpenIsAPortErrorNamingTheDevice) {
    SerialCommControl serial;
    const QString device = QStringLiteral("/dev/tavrel-test-no-such-port");
    serial.setDevicePath(device);
    QString log;
    QTextStream stream(&log);
    Progress progress(stream, Progress::Style::Lines);
    TransferProgress view(progress);
    TransferDriver driver(serial, 1, device, &view);
    TuneBlock block{};
    const TransferResult outcome = driver.read(block, TransferPhase::Read);
    // The transfer ended before any exchange with a radio, so this is PortFailed and not
    // LinkFailed.
    EXPECT_TRUE(std::holds_alternative<bench::PortFailed>(outcome.end));
    EXPECT_EQ(outcome.cause(), LinkFailure::Cause::PortUnavailable);
    EXPECT_EQ(transferStatus(outcome), ExitCode::Port);
    const QString told = transferText(outcome, device);
    // Here the port is named by its device path, so the path is not repeated in brackets as it is
    // after a COM number.
    EXPECT_TRUE(told.startsWith(
        QStringLiteral("cannot open /dev/tavrel-test-no-such-port: no such device")))
        << told.toStdString();
    EXPECT_TRUE(log.isEmpty()) << "no progress for a port that never opened";
}

}  // namespace
}  // namespace tavrel::cli

// The serial layer on a real pseudo-terminal with the virtual radio behind it.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include "CommError.h"
#include "FsIdentity.h"
#include "PortDiagnosis.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::FsIdentity;
using test::pumpFor;
using test::namedPort;
using test::VirtualRadio;
using test::waitUntil;

constexpr int kPort = 7;

// What is thrown by opening port kPort mapped to device; fails the test when nothing is.
CommError openFailure(const QString& device) {
    const PortNaming naming = test::namedPort(kPort, device);
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming);
    int lost = 0;
    QObject::connect(&port, &CommControl::PortLost, [&] { ++lost; });
    port.setCommPort(kPort);
    try {
        port.setPortOpen(true);
    } catch (const CommError& error) {
        EXPECT_FALSE(port.PortOpen());
        pumpFor(20);
        EXPECT_EQ(lost, 0) << "a failed open is no lost device";
        return error;
    }
    ADD_FAILURE() << "opened " << device.toStdString();
    return CommError(CommError::Kind::Io, device, QStringLiteral("opened"));
}

// A port open on a virtual radio, counting receive events and losses.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_.setCommPort(kPort);
        port_.setSettings(QStringLiteral("19200,N,8,1"));
        port_.setInputMode(1);
        QObject::connect(&port_, &CommControl::OnComm, [this] {
            ++events_;
            if (takeOnEvent_) {
                taken_ += port_.Input();
            }
        });
        QObject::connect(&port_, &CommControl::PortLost, [this](const PortFault& fault) {
            ++lost_;
            lostFault_ = fault;
        });
    }

    void open() { ASSERT_NO_THROW(port_.setPortOpen(true)); }
    // Sends bytes from the radio and waits until all of them are in the receive buffer.
    void radioSends(const QByteArray& bytes) {
        const int before = port_.InBufferCount();
        radio_.sendToPc(bytes);
        ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() >= before + bytes.size(); }));
    }

    VirtualRadio radio_;
    PortNaming naming_ = test::namedPort(kPort, radio_.devicePath());
    SerialCommControl port_{SerialCommControl::OpenPurpose::Transfer, naming_};
    int events_ = 0;
    bool takeOnEvent_ = false;
    QByteArray taken_;
    int lost_ = 0;
    PortFault lostFault_;
};

TEST(SerialOpen, AnAbsentDeviceIsNotFoundAndNamesTheDevice) {
    const QString device = QStringLiteral("/dev/tavrel-no-such-device");
    const CommError error = openFailure(device);
    EXPECT_EQ(error.kind(), CommError::Kind::NotFound);
    EXPECT_EQ(error.device(), device);
    EXPECT_FALSE(error.reason().isEmpty());
}

TEST(SerialOpen, ANumberWithoutADeviceIsABadSetting) {
    for (int number : {0, 100, -1}) {
        SerialCommControl port;
        port.setCommPort(number);
        try {
            port.setPortOpen(true);
            ADD_FAILURE() << "opened port " << number;
        } catch (const CommError& error) {
            EXPECT_EQ(error.kind(), CommError::Kind::BadSetting) << number;
            EXPECT_TRUE(error.reason().contains(QString::number(number)));
        }
    }
}

TEST(SerialOpen, SomethingThatIsNoSerialPortIsAnIoFailure) {
    const CommError error = openFailure(QStringLiteral("/dev/null"));
    EXPECT_EQ(error.kind(), CommError::Kind::Io) << error.reason().toStdString();
    EXPECT_EQ(error.device(), QStringLiteral("/dev/null"));
}

// A serial node with no hardware behind it must fail at once, not wait for a line that never
// comes. We make such a node ourselves (the minor of ttyS31), which needs the right to mknod.
TEST(SerialOpen, ANodeWithoutHardwareFailsAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("ttyS31"));
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(4, 95)) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    const PortNaming naming = test::namedPort(kPort, node);
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer, naming);
    port.setCommPort(kPort);
    try {
        port.setPortOpen(true);
        // A machine that really has a UART at that minor opens it; that is fine too.
        port.setPortOpen(false);
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::NotFound) << error.reason().toStdString();
        EXPECT_EQ(error.device(), node);
    }
}

TEST(SerialOpen, APortHeldByAnotherControlIsBusyUntilItCloses) {
    VirtualRadio radio;
    const PortNaming naming = test::namedPort(kPort, radio.devicePath());
    SerialCommControl first(SerialCommControl::OpenPurpose::Transfer, naming);
    SerialCommControl second(SerialCommControl::OpenPurpose::Transfer, naming);
    first.setCommPort(kPort);
    second.setCommPort(kPort);
    first.setPortOpen(true);
    try {
        second.setPortOpen(true);
        ADD_FAILURE() << "opened a port that is in use";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::Busy) << error.reason().toStdString();
        EXPECT_EQ(error.device(), radio.devicePath());
    }
    EXPECT_TRUE(first.PortOpen());
    EXPECT_FALSE(second.PortOpen());
    first.setPortOpen(false);
    EXPECT_NO_THROW(second.setPortOpen(true));
    EXPECT_TRUE(second.PortOpen());
}

TEST(SerialOpen, ARefusedPortSaysWhichGroupMayOpenIt) {
    VirtualRadio radio;
    const QString device = radio.devicePath();
    const QByteArray path = QFile::encodeName(device);
    std::unique_ptr<FsIdentity> identity;
    if (::geteuid() == 0) {
        // The device belongs to dialout, as serial adapters do; the user is not a member.
        if (const group* dialout = ::getgrnam("dialout")) {
            ASSERT_EQ(::chown(path.constData(), 0, dialout->gr_gid), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), 0660), 0);
        identity = std::make_unique<FsIdentity>(65534, 65534);
    } else {
        ASSERT_EQ(::chmod(path.constData(), 0), 0);  // not even its owner may open it
    }
    const QString group = deviceGroupName(device);
    ASSERT_FALSE(group.isEmpty());

    const CommError error = openFailure(device);
    identity.reset();
    EXPECT_EQ(error.kind(), CommError::Kind::Permission) << error.reason().toStdString();
    EXPECT_EQ(error.device(), device);
    // Root's case is a group device; a user's own node with mode 0 has no group to join.
    EXPECT_EQ(error.fault().kind, PortFault::Kind::NoPermission);
    EXPECT_EQ(error.access().groupMayUse, ::geteuid() == 0);
    // Told once, where the open failed: the front ends word it without asking again.
    EXPECT_TRUE(error.access().known);
    EXPECT_EQ(error.access().group, group);
}

TEST_F(SerialPortTest, BytesLeaveInOrderAndTheirEchoComesBack) {
    open();
    EXPECT_TRUE(port_.PortOpen());
    port_.Output(QByteArray("\x01\x02\x03", 3));
    port_.Output(QByteArray("\x04", 1));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 4; }));
    EXPECT_EQ(port_.Input(), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(port_.InBufferCount(), 0);
    EXPECT_EQ(port_.Input(), QByteArray());
    EXPECT_EQ(radio_.received(), QByteArray("\x01\x02\x03\x04", 4));
}

TEST_F(SerialPortTest, OpeningTwiceAndClosingTwiceDoNothing) {
    open();
    open();
    EXPECT_TRUE(port_.PortOpen());
    port_.setPortOpen(false);
    port_.setPortOpen(false);
    EXPECT_FALSE(port_.PortOpen());
}

TEST_F(SerialPortTest, AClosedPortRefusesOutputAndHasNoInput) {
    try {
        port_.Output(QByteArray("x"));
        FAIL() << "sent on a closed port";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::NotOpen);
    }
    EXPECT_EQ(port_.Input(), QByteArray());
    EXPECT_EQ(port_.InBufferCount(), 0);
}

TEST_F(SerialPortTest, ThePortNumberCannotChangeWhileOpen) {
    open();
    EXPECT_THROW(port_.setCommPort(kPort + 1), CommError);
    EXPECT_EQ(port_.CommPort(), kPort);
    port_.setPortOpen(false);
    port_.setCommPort(kPort + 1);
    EXPECT_EQ(port_.CommPort(), kPort + 1);
}

TEST_F(SerialPortTest, BytesLeftOnTheLineBeforeTheOpenAreDiscarded) {
    radio_.sendToPc(QByteArray("stale answer"));
    ASSERT_TRUE(radio_.waitUntilSent());
    open();
    port_.setRThreshold(1);
    pumpFor(100);
    EXPECT_EQ(events_, 0);
    EXPECT_EQ(port_.Input(), QByteArray());

    radio_.sendToPc(QByteArray("fresh"));
    ASSERT_TRUE(waitUntil([&] { return events_ > 0; }));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 5; }));
    EXPECT_EQ(port_.Input(), QByteArray("fresh"));
}

TEST_F(SerialPortTest, TheEventWaitsForTheThresholdAndThenComesOnce) {
    open();
    port_.setRThreshold(4);
    radioSends(QByteArray("abc"));
    pumpFor(50);
    EXPECT_EQ(events_, 0) << "raised below the threshold";

    radioSends(QByteArray("d"));
    ASSERT_TRUE(waitUntil([&] { return events_ == 1; }));
    EXPECT_EQ(port_.CommEvent(), CommControl::kEventReceive);
    // A handler that takes nothing is not called again until something changes.
    pumpFor(50);
    EXPECT_EQ(events_, 1);
    radioSends(QByteArray("e"));
    ASSERT_TRUE(waitUntil([&] { return events_ == 2; }));
    EXPECT_EQ(port_.Input(), QByteArray("abcde"));
}

TEST_F(SerialPortTest, ThresholdSetAfterTheBytesArrivedRaisesTheEvent) {
    open();
    radioSends(QByteArray("12345678"));
    pumpFor(20);
    EXPECT_EQ(events_, 0);
    takeOnEvent_ = true;
    port_.setRThreshold(9);
    pumpFor(20);
    EXPECT_EQ(events_, 0) << "nine were asked for, eight are there";
    port_.setRThreshold(8);
    ASSERT_TRUE(waitUntil([&] { return events_ == 1; }));
    EXPECT_EQ(taken_, QByteArray("12345678"));
}

TEST_F(SerialPortTest, ThresholdZeroRaisesNothing) {
    open();
    port_.setRThreshold(0);
    radioSends(QByteArray("abc"));
    pumpFor(50);
    EXPECT_EQ(events_, 0);
    EXPECT_EQ(port_.InBufferCount(), 3);
}

// The receive buffer is bounded: a burst larger than it comes through in parts, none lost,
// as long as the handler takes what arrives.
TEST_F(SerialPortTest, BurstLargerThanTheReceiveBufferArrivesWholeWhenTaken) {
    open();
    takeOnEvent_ = true;
    port_.setRThreshold(1);
    QByteArray burst;
    for (int i = 0; i < 3 * SerialCommControl::kReceiveBufferSize + 17; ++i) {
        burst.append(static_cast<char>(i * 31 + i / 256));
    }
    radio_.sendToPc(burst);
    ASSERT_TRUE(waitUntil([&] { return taken_.size() >= burst.size(); }, 10000))
        << taken_.size() << " of " << burst.size();
    EXPECT_EQ(taken_, burst);
}

// The protocol sets the next threshold and sends the next frame from inside the handler.
TEST_F(SerialPortTest, AHandlerCanSetTheNextThresholdAndSendFromInsideTheEvent) {
    open();
    std::vector<QByteArray> answers;
    QObject::connect(&port_, &CommControl::OnComm, [&] {
        answers.push_back(port_.Input());
        if (answers.size() == 1) {
            port_.setRThreshold(3);
            port_.Output(QByteArray("xyz"));  // echoed back: three bytes
        }
    });
    port_.setRThreshold(2);
    radio_.sendToPc(QByteArray("ab"));
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], QByteArray("ab"));
    EXPECT_EQ(answers[1], QByteArray("xyz"));
}

TEST_F(SerialPortTest, AVanishedDeviceClosesThePortAndIsReportedOnce) {
    open();
    port_.setRThreshold(1);
    radio_.hangUp();
    ASSERT_TRUE(waitUntil([&] { return lost_ > 0; }));
    pumpFor(200);  // the flood of read errors would come now
    EXPECT_EQ(lost_, 1);
    EXPECT_FALSE(port_.PortOpen());
    EXPECT_EQ(lostFault_.kind, PortFault::Kind::Lost);
    EXPECT_EQ(lostFault_.device, radio_.devicePath());
    EXPECT_NE(lostFault_.loss, PortLoss::None);
    EXPECT_THROW(port_.Output(QByteArray("x")), CommError);
    EXPECT_EQ(port_.Input(), QByteArray());
    port_.setPortOpen(false);  // closing again is harmless
    EXPECT_EQ(lost_, 1);
    // The device is gone for good: opening it again says so.
    try {
        port_.setPortOpen(true);
        ADD_FAILURE() << "reopened a vanished device";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::NotFound) << error.reason().toStdString();
    }
}

// Another reader of the same line (a terminal program, or socat) that takes every byte the
// moment it arrives: its notifier is set up before the port's, so it reads first and the port's
// own read then finds nothing, on a line that is still up.
class LineThief {
public:
    explicit LineThief(const QString& terminal)
        : fd_(::open(QFile::encodeName(terminal).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)),
          notifier_(fd_, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] {
            char buffer[256];
            qint64 got = 0;
            while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
                taken += QByteArray(buffer, static_cast<qsizetype>(got));
            }
        });
    }
    ~LineThief() {
        notifier_.setEnabled(false);
        ::close(fd_);
    }
    LineThief(const LineThief&) = delete;
    LineThief& operator=(const LineThief&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void stop() { notifier_.setEnabled(false); }

    QByteArray taken;

private:
    int fd_;
    QSocketNotifier notifier_;
};

TEST_F(SerialPortTest, AReadThatFindsNothingOnALiveLineIsNoLoss) {
    LineThief thief(radio_.terminalPath());
    ASSERT_TRUE(thief.isOpen());
    open();
    port_.setRThreshold(1);

    // Now and then the port reads first all the same; the case needs rounds the thief won.
    int stolen = 0;
    for (int round = 0; round < 20 && stolen < 3; ++round) {
        const qsizetype before = thief.taken.size() + port_.InBufferCount();
        radio_.sendToPc(QByteArray("taken"));
        ASSERT_TRUE(
            waitUntil([&] { return thief.taken.size() + port_.InBufferCount() == before + 5; }));
        pumpFor(20);
        if (thief.taken.endsWith("taken")) {
            ++stolen;
        }
    }
    ASSERT_GE(stolen, 3) << "the other reader never came first";
    EXPECT_EQ(lost_, 0);
    EXPECT_TRUE(port_.PortOpen());
    (void)port_.Input();

    // Still listening: what the other reader leaves comes in as before.
    thief.stop();
    radio_.sendToPc(QByteArray("kept"));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 4; }, 2000));
    EXPECT_EQ(port_.Input(), QByteArray("kept"));
    EXPECT_EQ(lost_, 0);
}

TEST_F(SerialPortTest, ClosingOurOwnSideIsNoLossAndThePortReopens) {
    open();
    port_.setPortOpen(false);
    pumpFor(50);
    EXPECT_EQ(lost_, 0);
    open();
    port_.Output(QByteArray("again"));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 5; }));
    EXPECT_EQ(port_.Input(), QByteArray("again"));
    EXPECT_EQ(lost_, 0);
}

TEST_F(SerialPortTest, SettingsCanChangeWhileOpen) {
    open();
    port_.setSettings(QStringLiteral("9600,N,8,2"));
    EXPECT_EQ(port_.Settings(), QStringLiteral("9600,N,8,2"));
    port_.Output(QByteArray("ok"));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 2; }));
    EXPECT_EQ(lost_, 0);
}

// A pseudo-terminal has no parity: the device refuses the setting, which is no lost device.
TEST_F(SerialPortTest, SettingsTheDeviceCannotDoAreRefusedAndTheOldOnesStay) {
    open();
    try {
        port_.setSettings(QStringLiteral("19200,E,8,1"));
        GTEST_SKIP() << "this terminal accepts parity";
    } catch (const CommError& error) {
        EXPECT_EQ(error.kind(), CommError::Kind::BadSetting);
        EXPECT_EQ(error.device(), radio_.devicePath());
    }
    EXPECT_EQ(port_.Settings(), QStringLiteral("19200,N,8,1"));
    pumpFor(50);
    EXPECT_TRUE(port_.PortOpen());
    EXPECT_EQ(lost_, 0);
    port_.Output(QByteArray("ok"));
    ASSERT_TRUE(waitUntil([&] { return port_.InBufferCount() == 2; }));
}

}  // namespace
}  // namespace tavrel

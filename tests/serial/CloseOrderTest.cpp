// The order of the calls that end a run on the port. On a real UART the old settings put back
// at close take effect at once, so the last byte must have left the line before they do. A
// pseudo-terminal ignores the line speed, so the calls themselves are watched, through the
// serial layer's own terminal calls.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialCommControl.h"
#include "SerialSystem.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

// The line speed the descriptor is set to now.
speed_t speedOf(int fd) {
    termios line{};
    return ::tcgetattr(fd, &line) == 0 ? ::cfgetospeed(&line) : B0;
}

// The system's calls, recorded with the line speed at each; stuckOutput > 0 makes the driver
// claim that many bytes wait to be sent, forever: a line that is stuck.
class RecordingSystem : public SerialSystem {
public:
    int queuedOutput(int fd) override {
        return stuckOutput > 0 ? stuckOutput : SerialSystem::queuedOutput(fd);
    }
    int drainOutput(int fd) override {
        record("drain", fd);
        return SerialSystem::drainOutput(fd);
    }
    int dropOutput(int fd) override {
        record("drop output", fd);
        return SerialSystem::dropOutput(fd);
    }

    bool recording = false;
    int stuckOutput = 0;
    std::vector<std::string> calls;
    std::vector<speed_t> speeds;

private:
    void record(const char* call, int fd) {
        if (recording) {
            calls.emplace_back(call);
            speeds.push_back(speedOf(fd));
        }
    }
};

constexpr int kPort = 5;

std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& call : list) {
        text += call + "; ";
    }
    return text;
}

// The drain comes first, while the line still runs at the run's speed; the settings the open
// found (another speed) are back only after it.
TEST(SerialClose, TheLastByteLeavesTheLineBeforeTheOldSettingsComeBack) {
    test::VirtualRadio radio;
    const int watch = ::open(radio.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    // The line starts at another speed than the run's, so that the order shows.
    termios old{};
    ASSERT_EQ(::tcgetattr(watch, &old), 0);
    ASSERT_EQ(::cfsetspeed(&old, B9600), 0);
    ASSERT_EQ(::tcsetattr(watch, TCSANOW, &old), 0);
    const speed_t before = speedOf(watch);
    ASSERT_EQ(before, B9600);
    RecordingSystem system;
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer,
                           test::namedPort(kPort, radio.devicePath()), system);
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setPortOpen(true);

    system.recording = true;
    port.Output(QByteArray(1, 'E'));
    port.setPortOpen(false);
    system.recording = false;

    ASSERT_FALSE(system.calls.empty()) << "nothing watched: the recording is not in use";
    EXPECT_EQ(system.calls.front(), "drain") << joined(system.calls);
    EXPECT_EQ(system.speeds.front(), B19200) << "the old settings came back before the drain";
    EXPECT_EQ(speedOf(watch), before) << "the close did not put the old settings back";
    ::close(watch);
    ASSERT_TRUE(test::waitUntil([&] { return radio.received() == QByteArray(1, 'E'); }));
}

// Flow control held or an adapter that stopped sending: the close gives up at its deadline,
// drops what is left and says so, instead of hanging the program.
TEST(SerialClose, AStuckLineIsClosedAtItsDeadlineAndTheCloseSaysSo) {
    test::VirtualRadio radio;
    RecordingSystem system;
    SerialCommControl port(SerialCommControl::OpenPurpose::Transfer,
                           test::namedPort(kPort, radio.devicePath()), system);
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setPortOpen(true);
    EXPECT_EQ(port.closeProblem(), QString());

    system.stuckOutput = 40;
    system.recording = true;
    port.setPortOpen(false);
    system.recording = false;
    system.stuckOutput = 0;

    EXPECT_FALSE(port.PortOpen());
    EXPECT_TRUE(port.closeProblem().contains(QStringLiteral("40 bytes still unsent")))
        << port.closeProblem().toStdString();
    EXPECT_TRUE(port.closeProblem().contains(
        QString::number(closeDeadlineMs(40, parseLineSettings(QStringLiteral("19200,N,8,1"))))))
        << port.closeProblem().toStdString();
    EXPECT_FALSE(system.calls.empty());
    EXPECT_EQ(system.calls.front(), "drop output") << joined(system.calls);

    // The next open starts afresh, and a close that drains says nothing.
    port.setPortOpen(true);
    EXPECT_EQ(port.closeProblem(), QString());
    port.setPortOpen(false);
    EXPECT_EQ(port.closeProblem(), QString());
}

}  // namespace
}  // namespace tavrel

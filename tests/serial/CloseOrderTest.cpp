// The order of the calls that end a run on the port. On a real UART the old settings put back
// at close take effect at once, so the last byte must have left the line before they do. A
// pseudo-terminal ignores the line speed, so the calls themselves are watched.

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdarg>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace {

bool recording = false;
std::vector<std::string> calls;
// While set, the driver claims this many bytes wait to be sent, forever: a line that is stuck.
int stuckOutput = 0;

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// These stand in for the C library's for the whole test program, Qt's calls included.
extern "C" int tcsetattr(int fd, int action, const struct termios* settings) {
    static const auto real = next<int (*)(int, int, const struct termios*)>("tcsetattr");
    if (recording) {
        calls.emplace_back(action == TCSANOW ? "tcsetattr now" : "tcsetattr after drain");
    }
    return real(fd, action, settings);
}

extern "C" int tcdrain(int fd) {
    static const auto real = next<int (*)(int)>("tcdrain");
    if (recording) {
        calls.emplace_back("tcdrain");
    }
    return real(fd);
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    static const auto real = next<int (*)(int, unsigned long, void*)>("ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCOUTQ && stuckOutput > 0) {
        *static_cast<int*>(argument) = stuckOutput;
        return 0;
    }
    return real(fd, request, argument);
}

extern "C" int tcflush(int fd, int queue) {
    static const auto real = next<int (*)(int, int)>("tcflush");
    if (recording) {
        calls.emplace_back(queue == TCOFLUSH ? "tcflush output" : "tcflush");
    }
    return real(fd, queue);
}

namespace tavrel {
namespace {

constexpr int kPort = 5;

std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& call : list) {
        text += call + "; ";
    }
    return text;
}

TEST(SerialClose, TheLastByteLeavesTheLineBeforeTheOldSettingsComeBack) {
    test::VirtualRadio radio;
    const test::ScopedPortMapping mapping(kPort, radio.devicePath());
    SerialCommControl port;
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setPortOpen(true);

    calls.clear();
    recording = true;
    port.Output(QByteArray(1, 'E'));
    port.setPortOpen(false);
    recording = false;

    ASSERT_FALSE(calls.empty()) << "nothing watched: the stand-ins are not in use";
    const bool drainedFirst =
        calls.front() == "tcdrain" || calls.front() == "tcsetattr after drain";
    EXPECT_TRUE(drainedFirst) << joined(calls);
    ASSERT_TRUE(test::waitUntil([&] { return radio.received() == QByteArray(1, 'E'); }));
}

// Flow control held or an adapter that stopped sending: the close gives up at its deadline,
// drops what is left and says so, instead of hanging the program.
TEST(SerialClose, AStuckLineIsClosedAtItsDeadlineAndTheCloseSaysSo) {
    test::VirtualRadio radio;
    const test::ScopedPortMapping mapping(kPort, radio.devicePath());
    SerialCommControl port;
    port.setCommPort(kPort);
    port.setSettings(QStringLiteral("19200,N,8,1"));
    port.setPortOpen(true);
    EXPECT_EQ(port.closeProblem(), QString());

    calls.clear();
    stuckOutput = 40;
    recording = true;
    port.setPortOpen(false);
    recording = false;
    stuckOutput = 0;

    EXPECT_FALSE(port.PortOpen());
    EXPECT_TRUE(port.closeProblem().contains(QStringLiteral("40 bytes still unsent")))
        << port.closeProblem().toStdString();
    EXPECT_TRUE(port.closeProblem().contains(
        QString::number(closeDeadlineMs(40, parseLineSettings(QStringLiteral("19200,N,8,1"))))))
        << port.closeProblem().toStdString();
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "tcflush output") << joined(calls);

    // The next open starts afresh, and a close that drains says nothing.
    port.setPortOpen(true);
    EXPECT_EQ(port.closeProblem(), QString());
    port.setPortOpen(false);
    EXPECT_EQ(port.closeProblem(), QString());
}

}  // namespace
}  // namespace tavrel

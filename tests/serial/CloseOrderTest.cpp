// The order of the calls that end a run on the port. On a real UART the old settings put back
// at close take effect at once, so the last byte must have left the line before they do. A
// pseudo-terminal ignores the line speed, so the calls themselves are watched.

#include <dlfcn.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "VirtualRadio.h"

namespace {

bool recording = false;
std::vector<std::string> calls;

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

}  // namespace
}  // namespace tavrel

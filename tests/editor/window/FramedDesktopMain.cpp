// A test main for a desktop with a real window manager: an X server of its own (Xvfb) with a
// screen of TAVREL_DESKTOP_SIZE, openbox managing its windows, and the program on it through
// Qt's xcb platform at scale TAVREL_DESKTOP_SCALE. Both servers end with the test program,
// also when it dies.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

/** Starts program with args; it is sent SIGTERM when this process ends. */
pid_t spawnTiedToUs(std::vector<std::string> args, int keepFd = -1) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        ::_exit(127);  // the parent ended before the tie was made
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
        if (fd != keepFd) {
            ::close(fd);
        }
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t child) {
    if (child <= 0) {
        return;
    }
    ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

/** Starts Xvfb on a free display; its name (":N"), empty when it did not come up. */
std::string startXvfb(pid_t& server) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    server =
        spawnTiedToUs({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                       std::string(TAVREL_DESKTOP_SIZE) + "x24", "-nolisten", "tcp", "-noreset"},
                      pipeFds[1]);
    ::close(pipeFds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    pollfd wait{pipeFds[0], POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipeFds[0]);
    return number.empty() ? std::string() : ":" + number;
}

/**
 * Waits until the window manager frames a new window: it is up and managing. A window mapped
 * before it came up may stay unframed, so the probe is shown afresh until one is framed.
 */
bool windowManagerFrames() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
        QWidget probe;
        probe.resize(100, 100);
        probe.show();
        if (QTest::qWaitFor([&] { return probe.frameGeometry().size() != probe.geometry().size(); },
                            500)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--gtest_list_tests") {
            // Listing runs no test: no servers for it.
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    pid_t server = -1;
    const std::string display = startXvfb(server);
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stop(server);
        return 1;
    }
    // Set before the application object exists: read once, when it starts.
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", TAVREL_DESKTOP_SCALE);
    const pid_t manager = spawnTiedToUs({"openbox", "--sm-disable"});
    int result = 1;
    {
        QApplication app(argc, argv);
        if (windowManagerFrames()) {
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
        } else {
            std::fprintf(stderr, "openbox did not come up on %s\n", display.c_str());
        }
    }
    stop(manager);
    stop(server);
    return result;
}

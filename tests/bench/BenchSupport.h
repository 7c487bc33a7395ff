#pragma once

// Small helpers of the benchmark: statistics, a machine kept busy on every core, and child
// programs whose output is read back.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tavrel::bench {

/** CLOCK_MONOTONIC in nanoseconds: the same clock in this process and in its children. */
inline std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

/**
 * Drops the one warning the offscreen platform gives for every dialog shown, so the figures
 * stand alone; every other message goes to the standard error as usual.
 */
inline void quietOffscreenWarnings() {
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QLatin1String("propagateSizeHints"))) {
                standard(type, context, message);
            }
        });
}

/** The value below which a share q (0..1) of the values lie; the median for 0.5. */
inline double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double share = position - static_cast<double>(below);
    return values[below] * (1.0 - share) + values[above] * share;
}

inline double median(const std::vector<double>& values) { return quantile(values, 0.5); }

/**
 * A busy loop on every core, in child processes of their own, for as long as the object
 * lives. Each child also ends by itself after maxSeconds and when this process dies, so a
 * benchmark that is killed leaves no load behind.
 */
class MachineLoad {
public:
    MachineLoad(int processes, unsigned maxSeconds) {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // Holds no descriptor of the parent's: a pseudo-terminal kept open here would
                // outlive its radio's hang-up.
                for (int fd = 3; fd < 1024; ++fd) {
                    ::close(fd);
                }
                ::alarm(maxSeconds);  // SIGALRM ends the child
                volatile std::uint64_t spin = 0;
                for (;;) {
                    spin = spin + 1;
                }
            }
            if (pid > 0) {
                children_.push_back(pid);
            }
        }
    }
    ~MachineLoad() {
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
        }
        for (pid_t pid : children_) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

    int size() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

/** What a child program printed, and when it was started. */
struct ChildRun {
    std::int64_t startedNs = 0;  // monotonic, taken just before the child was spawned
    int status = -1;             // the wait status
    std::vector<std::string> lines;
};

/** Runs program with args, its standard output read back line by line. */
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    ChildRun run;
    pid_t pid = -1;
    run.startedNs = monotonicNs();
    const int failed =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::size_t to = end == std::string::npos ? text.size() : end;
        run.lines.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return run;
}

/** The numbers after key in the first line that starts with "key ". */
inline std::vector<double> valuesOf(const ChildRun& run, const std::string& key) {
    for (const std::string& line : run.lines) {
        if (line.rfind(key + ' ', 0) != 0) {
            continue;
        }
        std::vector<double> values;
        const char* at = line.c_str() + key.size();
        char* end = nullptr;
        for (double value = std::strtod(at, &end); end != at; value = std::strtod(at, &end)) {
            values.push_back(value);
            at = end;
        }
        return values;
    }
    return {};
}

}  // namespace tavrel::bench

// The benchmark: the shipped programs against the paced radio, side by side with the reference
// client, and the window's start-up and memory against a hello-world. Prints figures and
// asserts nothing; scripts/bench.sh builds and runs it.
//
// Usage: tavrel-bench [--runs N] [--com N] [--display DISPLAY] [--radio-only SECONDS]
//   --com puts the radio's terminal at the device of that port number (99: /dev/ttyAMA2) and
//   has the window choose exactly that entry in its port dialog.
//   --display runs the windows on that X display instead of an Xvfb of the benchmark's own.
//   --radio-only runs the paced radio alone for a while and prints what it saw, for timing or
//   profiling a client started by hand.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "FactoryDefaults.h"
#include "PacedRadio.h"
#include "PortMapping.h"
#include "XDisplay.h"

// POSIX leaves this declaration to the program; Child::start() copies the environment from it.
extern char** environ;

namespace tavrel::bench {

// Interpolates linearly between the two nearest sorted values, for q from 0 to 1. With 10, 20, 30,
// 40 and q 0.9 the position is 2.7, so the result is 30 * 0.3 + 40 * 0.7 = 37. The values are
// taken by copy because they get sorted, and the caller's stay in run order.
double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // At q 1, or with a single value, there is no next value; the limit keeps the index inside the
    // vector.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double share = position - static_cast<double>(below);
    return values[below] * (1.0 - share) + values[above] * share;
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// No values give 0 instead of a division by zero.
double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

namespace {

/** A radio fresh from the factory, whose block the programs accept for writing back. */
std::vector<unsigned char> factoryImage() {
    TuneImage image;
    writeFactoryDefaults(image);
    std::vector<unsigned char> bytes(TuneImage::kSize);
    for (int address = 0; address < TuneImage::kSize; ++address) {
        bytes[static_cast<std::size_t>(address)] = image.at(address);
    }
    return bytes;
}

/** A child program; its end is waited for with its resource usage. */
struct Child {
    // Above 0 while the child has not been reaped. wait() and kill() set it back to -1, because
    // the system may give a reaped number to another process. A copy of a Child carries the same
    // number, so only one of the copies may be waited for or killed.
    pid_t pid = -1;
    std::int64_t startedNs = 0;

    // Starts args[0], looked up on PATH, with this process's environment and extraEnv added to it.
    // Throws when the program cannot be started.
    static Child start(const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env;
        for (char** at = environ; *at != nullptr; ++at) {
            env.emplace_back(*at);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // These pointers lead into the strings of env, so they are taken only after its last
        // insertion: growing the vector could move the strings. The closing null marks the end of
        // the list for the spawn call, as it does for argv below.
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        // The spawn call wants pointers to writable characters, which the const args cannot give.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& arg : copy) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's output is dropped, so that it does not mix with the figures printed here.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        Child child;
        // Taken right before the spawn, so a start-up time counted from it includes creating the
        // process.
        child.startedNs = monotonicNs();
        const int failed =
            ::posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            // posix_spawnp returns the error number itself, so the text is made from that and not
            // from errno.
            throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
        }
        return child;
    }

    /** Waits for the end; the exit status, or -1 when it had to be killed after timeoutMs. */
    int wait(int timeoutMs, long* maxRssKib = nullptr) {
        // Widened before the multiplication: 20000 ms are 20,000,000,000 ns, more than a 32-bit
        // int holds.
        const std::int64_t deadline = monotonicNs() + std::int64_t{timeoutMs} * 1'000'000;
        int status = 0;
        rusage usage{};
        for (;;) {
            // WNOHANG returns at once while the child still runs, which leaves room to check the
            // deadline; the loop looks again every half millisecond.
            const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) {
                break;
            }
            if (monotonicNs() > deadline) {
                ::kill(pid, SIGKILL);
                ::wait4(pid, &status, 0, &usage);
                // The blocking wait above has reaped the killed child, so no zombie is left. The
                // caller's maxRssKib stays as it was.
                pid = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        pid = -1;
        if (maxRssKib != nullptr) {
            *maxRssKib = usage.ru_maxrss;
        }
        // A child ended by a signal gives -1 as well, the same as one that ran out of time.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Does nothing once the child has been reaped, so it can be called after wait() without asking
    // how that went.
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
        }
    }
};

// The results of one job over all rounds. A failed run adds to failures and to nothing else, so
// the medians come from complete runs.
struct Figures {
    std::vector<double> totalsMs;
    std::vector<double> turnaroundsUs;
    std::vector<double> firstTurnaroundsUs;  // the first exchange of each run
    // Has one entry for each complete run, 0 included, so that its mean is a time per run.
    std::vector<double> slowSumsUs;          // each run's time in turnarounds over 250 us
    int failures = 0;
};

// Times the clients against one paced radio, which lives as long as this object. Each client
// method clears the radio's sessions, runs one transfer and hands back what the radio recorded, so
// all the clients are timed by the same clock at the same place. The window is driven by keys sent
// through xdotool, and its progress is followed by counting the mapped windows: 1 is the main
// window alone, 2 is the main window with a dialog or box.
class Bench {
public:
    Bench(const BenchOptions& options, std::string link)
        : runs_(options.runs),
          com_(options.com),
          displayName_(options.display),
          radio_(std::move(link), factoryImage()) {
        // The process number keeps two benchmarks running at once from sharing a block file.
        blockFile_ = "/tmp/tavrel-bench-" + std::to_string(::getpid()) + ".bin";
    }
    // Also runs when run() throws. The window is ended before the members go, so it does not
    // outlive the display and the radio it uses.
    ~Bench() {
        window_.kill();
        (void)::unlink(blockFile_.c_str());
    }

    void run() {
        try {
            display_ = std::make_unique<XDisplay>(displayName_);
        } catch (const std::exception& error) {
            // display_ stays empty then, and the steps that need a window are skipped by testing
            // it.
            std::printf("no X server (%s): the window is left out\n", error.what());
        }
        // Has to come before transfers(): the shuffled jobs may begin with a write, and writes
        // take their block from the file that the warm-up's read is given.
        warmUp();
        if (display_) {
            startWindow();
        }
        transfers();
        if (display_) {
            // The transfer window must be gone before the start-up runs, which count mapped
            // windows from an X server without one.
            closeWindow();
            startUpAndMemory();
        }
    }

private:
    std::vector<std::string> displayEnv() const {
        // Needs display_, so it may be called only after the X server was reached. The platform
        // setting makes Qt talk to X11 even where another display system is the default.
        return {"DISPLAY=" + display_->name(), "QT_QPA_PLATFORM=xcb"};
    }

    // Returns when xdotool has ended, so keys sent by successive calls keep their order. Its
    // status is ignored: a key that did not arrive shows when the window count or the radio's
    // session fails to follow.
    void key(const std::string& keys) {
        Child xdotool = Child::start({"xdotool", "key", keys}, displayEnv());
        (void)xdotool.wait(5000);
    }

    // The two dashes end xdotool's options, so a text that begins with a dash is typed and not
    // read as one.
    void type(const std::string& text) {
        Child xdotool = Child::start({"xdotool", "type", "--", text}, displayEnv());
        (void)xdotool.wait(5000);
    }

    /** One session of the radio's, or nothing when the run failed. */
    std::optional<RadioSession> session(std::size_t index, bool wantRead) {
        const std::vector<RadioSession> seen = radio_.sessions();
        // The size is tested first, so that a missing session is not indexed. The message below
        // tells the three cases apart in this same order.
        if (seen.size() <= index || !seen[index].complete || seen[index].read != wantRead) {
            std::fprintf(stderr, "a %s failed: %s\n", wantRead ? "read" : "write",
                         seen.size() <= index    ? "the radio saw no run"
                         : !seen[index].complete ? "the run stopped before the end byte"
                                                 : "the run went the other way");
            return std::nullopt;
        }
        return seen[index];
    }

    std::optional<RadioSession> reference(bool read) {
        // Old sessions go first, so index 0 is this run's.
        radio_.clear();
        std::vector<std::string> args{TAVREL_BENCH_REFERENCE, radio_.device(),
                                      read ? "read" : "write"};
        if (!read) {
            args.push_back(blockFile_);  // so the radio keeps a block the others accept
        }
        Child client = Child::start(args);
        const int status = client.wait(10000);
        radio_.waitSessions(1, 1000);
        // Both views must agree: the client ended with status 0, and the radio saw a complete run
        // in the right direction.
        return status == 0 ? session(0, read) : std::nullopt;
    }

    std::optional<RadioSession> cli(bool read) {
        radio_.clear();
        std::vector<std::string> args{TAVREL_BENCH_CLI, read ? "read" : "write", "--port",
                                      radio_.device()};
        args.emplace_back(read ? "--force" : "--no-backup");
        args.emplace_back("--no-records");  // the transfer alone is timed here
        args.push_back(blockFile_);
        Child client = Child::start(args);
        const int status = client.wait(20000);
        // A write reads back what it wrote; only the write itself is compared.
        radio_.waitSessions(1, 1000);
        // Index 0 is the first run since clear(), so for a write it is the write and not the
        // reading back after it.
        return status == 0 ? session(0, read) : std::nullopt;
    }

    // Expects the main window alone on the display and tries to leave it so, because the next job
    // starts from there.
    std::optional<RadioSession> window(bool read) {
        radio_.clear();
        // xdotool sends its keys to whatever window has the focus, so the main window must have it
        // first.
        display_->focus(mainWindow_);
        key(read ? "alt+r" : "alt+w");
        const bool ended = radio_.waitSessions(1, 10000);
        // A missing run is only reported here. The steps below still go on, so that a box left
        // open is closed before the next job.
        if (!ended) {
            std::fprintf(stderr, "window %s: the radio saw no run end\n", read ? "read" : "write");
        }
        // The transfer window goes and the success box comes: Enter closes it.
        display_->waitMapped(2, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        key("Return");
        display_->waitMapped(1, 2000);
        return ended ? session(0, read) : std::nullopt;
    }

    void warmUp() {
        (void)reference(true);
        // The reference's result does not matter here, but a failing tavrel-cli stops the
        // benchmark before any figure is taken.
        if (!cli(true)) {
            throw std::runtime_error("tavrel-cli cannot read from the paced radio");
        }
    }

    /** The window on the X server, on the radio's port, chosen in the port dialog by keys. */
    bool choosePort() {
        // Looked up while the main window is the only one mapped; once the dialog is open the
        // first window need not be this one. window() uses the same id for the focus later.
        mainWindow_ = display_->firstMapped();
        display_->focus(mainWindow_);
        key("alt+p");
        if (!display_->waitMapped(2, 5000)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The keys depend on the port number, and each step ends before the next is sent.
        for (const DialogKey& step : portChoiceKeys(com_)) {
            step.kind == DialogKey::Kind::Type ? type(step.text) : key(step.text);
        }
        return display_->waitMapped(1, 5000);
    }

    void startWindow() {
        // Forgets earlier images before the program starts, so that the next one seen is the new
        // window's.
        display_->resetFirstImage();
        window_ = Child::start({TAVREL_BENCH_WINDOW}, displayEnv());
        // A first image time of 0 means that none came within the wait.
        if (display_->waitFirstImage(10000) == 0 || !display_->waitMapped(1, 5000)) {
            throw std::runtime_error("the window did not come up on " + display_->name());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!choosePort()) {
            throw std::runtime_error("the port dialog did not open and close");
        }
        // One read first, so the window's figures do not hold its first-use costs either. It
        // also shows that the dialog took the radio's port: a port the dialog did not list
        // leaves another entry chosen, and the radio sees nothing.
        if (!window(true)) {
            throw std::runtime_error("the window's read did not reach the radio on " +
                                     portName(com_).toStdString() +
                                     ": is that port in the port dialog's list?");
        }
    }

    void closeWindow() {
        // Asks the window to close, and wait() kills it if it has not ended after 5 seconds.
        // Either way window_ then holds no process, and the destructor has nothing left to end.
        display_->closeWindow(mainWindow_);
        (void)window_.wait(5000);
    }

    // Runs each job once per round, in a new order each time, so that a slow drift of the machine
    // falls on all the clients alike. With 10 runs and a display that makes 60 transfers. The
    // figures are printed after the last round.
    void transfers() {
        enum Job { RefRead, RefWrite, CliRead, CliWrite, WinRead, WinWrite };
        const char* names[] = {"reference client", "reference client", "tavrel-cli",
                               "tavrel-cli",       "window",           "window"};
        std::vector<Job> jobs{RefRead, RefWrite, CliRead, CliWrite};
        // Without a display the window's jobs never enter figures, and the printing below passes
        // over them.
        if (display_) {
            jobs.push_back(WinRead);
            jobs.push_back(WinWrite);
        }
        std::map<Job, Figures> figures;
        const unsigned seed = static_cast<unsigned>(monotonicNs());
        std::mt19937 random(seed);
        for (int round = 0; round < runs_; ++round) {
            std::shuffle(jobs.begin(), jobs.end(), random);
            for (Job job : jobs) {
                const bool read = job == RefRead || job == CliRead || job == WinRead;
                std::optional<RadioSession> seen;
                switch (job) {
                    case RefRead:
                    case RefWrite:
                        seen = reference(read);
                        break;
                    case CliRead:
                    case CliWrite:
                        seen = cli(read);
                        break;
                    case WinRead:
                    case WinWrite:
                        seen = window(read);
                        break;
                }
                Figures& f = figures[job];
                // A run that failed gives no time at all, not even the part it completed.
                if (!seen) {
                    ++f.failures;
                    continue;
                }
                f.totalsMs.push_back(static_cast<double>(seen->totalNs) / 1e6);
                double slow = 0;
                for (std::int64_t t : seen->turnaroundsNs) {
                    const double us = static_cast<double>(t) / 1e3;
                    f.turnaroundsUs.push_back(us);
                    // The whole turnaround counts, not just the part above the limit: 200, 300 and
                    // 400 us add up to 700.
                    slow += us > 250 ? us : 0;
                }
                if (!seen->turnaroundsNs.empty()) {
                    f.firstTurnaroundsUs.push_back(
                        static_cast<double>(seen->turnaroundsNs.front()) / 1e3);
                }
                f.slowSumsUs.push_back(slow);
                // Kept per direction and not per client; the last complete run's count stands for
                // the line time printed below.
                lineBytes_[read] = seen->lineBytes;
            }
        }

        std::printf("== transfers: %d interleaved runs of each, in random order (seed %u)\n", runs_,
                    seed);
        std::printf("   timed by the radio from the access code in to the end byte's echo out\n");
        for (const bool read : {true, false}) {
            // 1920 bytes/s are 1.92 bytes per millisecond, so 192 bytes need 100 ms on the line.
            // No client can beat this time, which makes it the floor the totals are compared with.
            const double lineMs = static_cast<double>(lineBytes_[read]) / 1.92;
            const Job ref = read ? RefRead : RefWrite;
            const double refMs = median(figures[ref].totalsMs);
            std::printf("%s: line %.3f ms (%d bytes at 1920 bytes/s)\n", read ? "read" : "write",
                        lineMs, lineBytes_[read]);
            for (Job job : {ref, read ? CliRead : CliWrite, read ? WinRead : WinWrite}) {
                // Asked with count(), since indexing the map would insert an empty entry for a job
                // that never ran.
                if (figures.count(job) == 0) {
                    continue;
                }
                const Figures& f = figures[job];
                const double ms = median(f.totalsMs);
                std::printf("  %-17s median %8.3f ms  %.4fx reference  %.4fx line  (%zu runs",
                            names[job], ms, ms / refMs, ms / lineMs, f.totalsMs.size());
                if (f.failures > 0) {
                    std::printf(", %d failed", f.failures);
                }
                std::printf(")\n");
            }
        }
        std::printf(
            "turnaround per exchange, last answer byte out to the next frame's first "
            "byte in, as the radio sees it (first: the median of each run's first exchange;\n"
            "over 250 us: the mean time per run in turnarounds longer than 250 us):\n");
        for (const bool read : {true, false}) {
            const Job ref = read ? RefRead : RefWrite;
            const double refMedian = median(figures[ref].turnaroundsUs);
            for (Job job : {ref, read ? CliRead : CliWrite, read ? WinRead : WinWrite}) {
                if (figures.count(job) == 0) {
                    continue;
                }
                const Figures& f = figures[job];
                const double m = median(f.turnaroundsUs);
                std::printf(
                    "  %-5s %-17s median %7.1f us  p90 %7.1f us  first %7.1f us  over 250 us %6.1f "
                    "us/run",
                    read ? "read" : "write", names[job], m, quantile(f.turnaroundsUs, 0.9),
                    median(f.firstTurnaroundsUs), mean(f.slowSumsUs));
                // The reference is what the others are measured against, so it gets no difference
                // of its own.
                if (job != ref) {
                    std::printf("  (median %+.1f us against the reference client)", m - refMedian);
                }
                std::printf("\n");
            }
        }
    }

    /** Start-up to the first image on the X server, and peak memory, against the hello-world. */
    void startUpAndMemory() {
        std::vector<double> startHello, startWindow, memHello, memWindow;
        std::mt19937 random(static_cast<unsigned>(monotonicNs()));
        std::vector<int> order;
        for (int i = 0; i < runs_; ++i) {
            // 0 stands for the hello-world and 1 for the window. All starts are shuffled as one
            // list, so 3 runs give six starts in which the same program may come twice in a row.
            order.push_back(0);
            order.push_back(1);
        }
        std::shuffle(order.begin(), order.end(), random);
        for (int which : order) {
            display_->resetFirstImage();
            Child child =
                Child::start({which == 0 ? TAVREL_BENCH_HELLO : TAVREL_BENCH_WINDOW}, displayEnv());
            // A moment on the same clock as startedNs, so that their difference is the start-up
            // time.
            const std::int64_t image = display_->waitFirstImage(10000);
            if (image == 0) {
                // A start without an image counts for neither program; the printed counts show how
                // many did.
                child.kill();
                continue;
            }
            (which == 0 ? startHello : startWindow)
                .push_back(static_cast<double>(image - child.startedNs) / 1e6);
            display_->waitMapped(1, 2000);
            if (which == 0) {
                // The hello-world's session: start, show, close.
                long rss = 0;
                display_->closeWindow(display_->firstMapped());
                // The peak is known only when the process has ended, and it is kept only for a
                // normal end with status 0.
                if (child.wait(5000, &rss) == 0) {
                    memHello.push_back(static_cast<double>(rss) / 1024.0);
                }
                continue;
            }
            // The window's session: start, port dialog, one read, close.
            window_ = child;
            // window_ holds the process from here on, so the destructor ends it if something below
            // throws; child's copy of the number is not used again.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The read needs the chosen port, so it is not tried when the dialog failed.
            if (choosePort() && window(true)) {
                long rss = 0;
                display_->closeWindow(display_->firstMapped());
                if (window_.wait(5000, &rss) == 0) {
                    memWindow.push_back(static_cast<double>(rss) / 1024.0);
                }
            }
            // Does nothing after the wait above. When the dialog or the read failed it ends the
            // window, so that the next start does not count it among the mapped ones.
            window_.kill();
        }
        const double hello = median(startHello);
        const double tavrel = median(startWindow);
        std::printf("== start-up to the first image on the X server (%s), median of %zu and %zu\n",
                    display_->owned() ? "Xvfb" : display_->name().c_str(), startHello.size(),
                    startWindow.size());
        std::printf("  hello-world (one Chinese label) %7.1f ms\n", hello);
        std::printf("  tavrel main window              %7.1f ms  %.3fx hello-world\n", tavrel,
                    tavrel / hello);
        std::printf("== peak resident memory, median of %zu and %zu\n", memHello.size(),
                    memWindow.size());
        std::printf("  hello-world: start, close                          %6.1f MiB\n",
                    median(memHello));
        std::printf(
            "  tavrel: start, port dialog, one read, close        %6.1f MiB  %.3fx "
            "hello-world\n",
            median(memWindow), median(memWindow) / median(memHello));
    }

    int runs_;
    int com_;
    std::string displayName_;
    // Made in the constructor, before any client starts, because the clients are given its device.
    PacedRadio radio_;
    std::unique_ptr<XDisplay> display_;
    Child window_;
    // Set by choosePort() anew for each window started.
    xcb_window_t mainWindow_ = 0;
    std::string blockFile_;
    // Bytes on the line by direction, true for a read.
    std::map<bool, int> lineBytes_;
};

}  // namespace
}  // namespace tavrel::bench

// Ends with 2 for options that cannot be read, 1 when the benchmark had to stop, and 0 otherwise.
// Single failed transfers do not change the status; they are counted in the printout.
int main(int argc, char** argv) {
    using namespace tavrel::bench;
    std::string error;
    const std::optional<BenchOptions> options =
        parseBenchOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "tavrel-bench: %s\n%s\n", error.c_str(), benchUsage(argv[0]).c_str());
        return 2;
    }
    if (options->help) {
        std::printf("%s\n", benchUsage("tavrel-bench").c_str());
        return 0;
    }
    const std::string link = tavrel::portDeviceName(options->com).toStdString();
    // Every program under test, the radio and the X server run at the highest priority, the
    // same for all of them, so other work on the machine disturbs the figures less.
    (void)::setpriority(PRIO_PROCESS, 0, -20);
    // The priority is raised before this point, so the radio and the children started later
    // inherit it. Where the system refuses, the run goes on at the priority it has.
    if (options->radioOnly > 0) {
        PacedRadio radio(link, factoryImage());
        std::printf("paced radio on %s (%s) for %d s\n", radio.device().c_str(),
                    tavrel::portName(options->com).toStdString().c_str(), options->radioOnly);
        // The sleep follows, and output going to a pipe or file would otherwise hold back the
        // device name until the end, when it is no longer of use for starting a client by hand.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(options->radioOnly));
        for (const RadioSession& seen : radio.sessions()) {
            std::vector<double> turnarounds;
            for (std::int64_t t : seen.turnaroundsNs) {
                turnarounds.push_back(static_cast<double>(t) / 1e3);
            }
            std::printf("%s %s %.3f ms, turnaround median %.1f us\n", seen.read ? "read" : "write",
                        seen.complete ? "complete" : "failed",
                        static_cast<double>(seen.totalNs) / 1e6, median(turnarounds));
        }
        return 0;
    }
    try {
        std::printf("radio on %s (%s), windows on %s\n", link.c_str(),
                    tavrel::portName(options->com).toStdString().c_str(),
                    options->display.empty() ? "an Xvfb of its own" : options->display.c_str());
        // Built inside the try block, so its destructor has ended the window and removed the block
        // file before the failure is printed.
        Bench bench(*options, link);
        bench.run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tavrel-bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}

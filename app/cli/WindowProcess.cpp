/*
 * Runs the window program as a child process, passes on the lines it prints and finds out how it
 * ended. start spawns it with its standard output on a pipe. wait then runs an event loop in which
 * a notifier reads the pipe and a timer checks whether the child has ended. A stop signal only
 * asks the window to close; the loop goes on until it has. The end is stored in end_, which keeps
 * the other methods from signalling or waiting for a process already collected.
 */
#include "WindowProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "FileName.h"
#include "SafeFile.h"
#include "StopSignals.h"

extern char** environ;

namespace tavrel::cli {

namespace {

constexpr char kWindowProgram[] = "tavrel";

// The window's process group, for the end hook: a second signal ends the session at once and
// must not leave the window running without it.
std::atomic<pid_t> runningWindow{0};

void endWindowToo() noexcept {
    removePendingFiles();
    // Zero means no window is running. It must not reach kill, where group 0 stands for the
    // caller's own process group.
    if (const pid_t group = runningWindow.load(); group > 0) {
        ::kill(-group, SIGTERM);
    }
}

bool runnable(const QString& path) {
    const QFileInfo info(path);
    // Directories usually carry the execute permission too, so that alone would not tell a
    // program.
    return info.isFile() && info.isExecutable();
}

}  // namespace

std::optional<QString> findWindowProgram(const QString& cliDirectory) {
    const QString name = QString::fromLatin1(kWindowProgram);
    const QDir here(cliDirectory);
    // A program next to the command line tool or one directory above it wins over one on the
    // search path, so the two are taken from the same place where possible. For the directory
    // /a/cli the second candidate is cleaned to /a/tavrel.
    for (const QString& candidate :
         {here.filePath(name), here.filePath(QStringLiteral("../") + name)}) {
        if (runnable(candidate)) {
            return QDir::cleanPath(candidate);
        }
    }
    if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty()) {
        return found;
    }
    return std::nullopt;
}

WindowProcess::~WindowProcess() {
    if (output_ >= 0) {
        ::close(output_);
    }
    // Once end_ is set the process has been collected and its number may belong to another one, so
    // it gets no signal. Otherwise the wait below blocks until the window is gone, which also
    // leaves no zombie.
    if (pid_ > 0 && !end_) {
        // Never left behind: a session that ends ends its window.
        ::kill(-pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    runningWindow.store(0);
}

bool WindowProcess::start(const QString& program, const QStringList& arguments, QString& error) {
    int pipe[2];
    // Both ends close by themselves in the spawned program. The copy that dup2 puts on standard
    // output does not have that flag and stays open.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    std::vector<QByteArray> words;
    words.push_back(encodeFileName(program));
    for (const QString& argument : arguments) {
        words.push_back(argument.toUtf8());
    }
    // argv points into the bytes held by words, so it is filled only when words is complete, and
    // words must stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: the terminal's Ctrl+C goes to the session alone, which then asks the
    // window once; a second signal to the window would end it between two bytes of a frame.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    // An ignored signal stays ignored and a blocked one stays blocked in a spawned program.
    // Resetting both makes sure the window can receive the SIGTERM that asks it to close.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Zero makes the child the leader of a new group whose number is its own pid, which is why a
    // negative pid_ reaches the window and its group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, words.front().constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        ::close(pipe[0]);
        error = QString::fromLocal8Bit(std::strerror(spawned));
        return false;
    }
    pid_ = pid;
    output_ = pipe[0];
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
    // From here on the end hook can find the window.
    runningWindow.store(pid_);
    StopSignals::setEndHook(&endWindowToo);
    return true;
}

// Reads until the pipe has nothing more for now. A line may arrive in pieces, so what follows the
// last newline waits in pending_: from "ab\ncd" the caller gets "ab", and "cd" stays for the next
// call.
void WindowProcess::readAvailable(const std::function<void(const QByteArray&)>& onLine) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the pipe. A negative value is mostly the nonblocking pipe being
        // empty, and without that mode this loop would hang in read.
        if (got <= 0) {
            break;
        }
        pending_.append(buffer, got);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            onLine(line);
        }
    }
}

void WindowProcess::askToClose() {
    // The window is asked at most once, and never after its end has been collected.
    if (askedToClose_ || pid_ <= 0 || end_) {
        return;
    }
    askedToClose_ = true;
    ::kill(pid_, SIGTERM);
}

// Needs a successful start. Further calls return the stored end at once.
ProcessEnd WindowProcess::wait(StopSignals* stop,
                               const std::function<void(const QByteArray&)>& onLine) {
    if (end_) {
        return *end_;
    }
    QEventLoop loop;
    QSocketNotifier readable(output_, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] { readAvailable(onLine); });
    QTimer reaper;
    reaper.setInterval(20);
    QObject::connect(&reaper, &QTimer::timeout, &loop, [&] {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // Zero means the window is still running, so the next tick asks again, 20 ms later.
        if (done != pid_) {
            return;
        }
        ProcessEnd end;
        end.exited = WIFEXITED(status);
        // An exit code or a signal number; exited tells which of the two it is.
        end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        end.coreDumped = !end.exited && WCOREDUMP(status);
        end_ = end;
        loop.quit();
    });
    std::optional<QMetaObject::Connection> stopping;
    if (stop != nullptr) {
        stopping =
            QObject::connect(stop, &StopSignals::stopRequested, &loop, [this] { askToClose(); });
        // stopRequested comes only once, so a signal that was noted before this connection existed
        // has to be looked up here. Asking twice does no harm, as askToClose acts only the first
        // time.
        if (stop->requested()) {
            askToClose();
        }
    }
    reaper.start();
    loop.exec();
    // What the window wrote before it ended is all there: read it to its end.
    readable.setEnabled(false);
    readAvailable(onLine);
    if (!pending_.isEmpty()) {
        // A line cut off by the window's end is not a whole report.
        pending_.clear();
    }
    // The process has been collected, so the end hook must no longer signal its number.
    runningWindow.store(0);
    return *end_;
}

}  // namespace tavrel::cli

#include "PortWatch.h"

#include <QFile>
#include <chrono>
#include <mutex>
#include <thread>

#include "PortLocks.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace tavrel {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A whole look at the processes takes milliseconds; while opens keep coming, one at most
// this often.
constexpr milliseconds kScanSpacing{50};
// A program that opened the device and is gone before the look: the newest processes are
// looked at again and again for this long, for one that has the device open.
constexpr milliseconds kHuntFor{1000};
// The newest processes a hunt looks at: the opener and a few started beside it.
constexpr int kHuntWidth = 8;
// No hunt while a program was named this recently: the port is shared, and it is known by whom.
constexpr milliseconds kNamedRecently{1000};

}  // namespace

struct PortWatch::State {
    QString device;
    std::thread worker;
    int notices = -1;  // the inotify descriptor
    int wake = -1;     // an eventfd that tells the worker to stop

    mutable std::mutex mutex;
    struct Sighting {
        ProcessRef process;
        Clock::time_point at;
    };
    QList<Sighting> sightings;   // guarded by mutex
    bool opened = false;         // guarded by mutex
    Clock::time_point openedAt;  // guarded by mutex: the last open by another program

    void record(const QList<ProcessRef>& found, Clock::time_point at) {
        const std::lock_guard lock(mutex);
        for (const ProcessRef& process : found) {
            bool known = false;
            for (Sighting& sighting : sightings) {
                if (sighting.process.pid == process.pid) {
                    sighting = {process, at};
                    known = true;
                }
            }
            if (!known) {
                sightings.append({process, at});
            }
        }
    }

    bool namedSince(Clock::time_point since) const {
        const std::lock_guard lock(mutex);
        for (const Sighting& sighting : sightings) {
            if (sighting.at >= since) {
                return true;
            }
        }
        return false;
    }

    void run();
};

#ifdef Q_OS_LINUX
namespace {

QList<ProcessRef> others(QList<ProcessRef> found) {
    const qint64 self = ::getpid();
    found.removeIf([self](const ProcessRef& process) { return process.pid == self; });
    return found;
}

// The processes started last, newest first, from the last process id the system handed out.
QList<qint64> newestProcesses() {
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray fields = load.readAll().trimmed();
    const qint64 last = fields.mid(fields.lastIndexOf(' ') + 1).toLongLong();
    QList<qint64> pids;
    for (qint64 pid = last; pid > 0 && pid > last - kHuntWidth; --pid) {
        pids << pid;
    }
    return pids;
}

// True when the notices read from fd tell of an open.
bool readOpens(int fd) {
    alignas(inotify_event) char buffer[4096];
    bool opened = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return opened;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* notice = reinterpret_cast<const inotify_event*>(buffer + at);
            opened = opened || (notice->mask & IN_OPEN) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
        }
    }
}

}  // namespace

void PortWatch::State::run() {
    // Whoever holds the device already, as the watch begins.
    record(others(processesUsing(device)), Clock::now());
    bool scanDue = false;
    Clock::time_point lastScan{};
    Clock::time_point huntUntil{};
    for (;;) {
        Clock::time_point now = Clock::now();
        int timeout = -1;
        if (now < huntUntil) {
            timeout = 0;
        } else if (scanDue) {
            timeout = static_cast<int>(std::max<Clock::rep>(
                0,
                std::chrono::duration_cast<milliseconds>(lastScan + kScanSpacing - now).count()));
        }
        pollfd watched[2] = {{notices, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(watched, 2, timeout) < 0 && errno != EINTR) {
            return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        now = Clock::now();
        if ((watched[0].revents & POLLIN) != 0) {
            // Read under the lock, so that recent() finds each open either waiting or told.
            const std::lock_guard lock(mutex);
            if (readOpens(notices)) {
                opened = true;
                openedAt = now;
                scanDue = true;
            }
        }
        if (scanDue && now - lastScan >= kScanSpacing) {
            scanDue = false;
            lastScan = now;
            const QList<ProcessRef> found = others(processesUsing(device));
            record(found, now);
            if (found.isEmpty() && !namedSince(now - kNamedRecently)) {
                huntUntil = now + kHuntFor;
            }
        }
        if (now < huntUntil) {
            const QList<ProcessRef> found = others(processesUsing(device, newestProcesses()));
            if (!found.isEmpty()) {
                record(found, Clock::now());
                huntUntil = {};
            }
        }
    }
}
#else
void PortWatch::State::run() {}
#endif

PortWatch::PortWatch() : state_(std::make_unique<State>()) {}

PortWatch::~PortWatch() { stop(); }

void PortWatch::start(const QString& device) {
    stop();
    {
        const std::lock_guard lock(state_->mutex);
        state_->sightings.clear();
        state_->opened = false;
    }
    state_->device = device;
#ifdef Q_OS_LINUX
    // Without notices (no inotify, or its limits reached) the watch sees nothing: a failure
    // then names only who holds the device when it is seen.
    state_->notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state_->notices < 0) {
        return;
    }
    if (::inotify_add_watch(state_->notices, QFile::encodeName(device).constData(), IN_OPEN) < 0 ||
        (state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        stop();
        return;
    }
    State* state = state_.get();
    state_->worker = std::thread([state] { state->run(); });
#endif
}

void PortWatch::stop() {
#ifdef Q_OS_LINUX
    if (state_->worker.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(state_->wake, &one, sizeof one);
        state_->worker.join();
    }
    for (int* fd : {&state_->notices, &state_->wake}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
#endif
}

PortWatch::Seen PortWatch::recent(int withinMs) const {
    const Clock::time_point since = Clock::now() - milliseconds(withinMs);
    const std::lock_guard lock(state_->mutex);
    Seen seen;
    seen.opened = state_->opened && state_->openedAt >= since;
#ifdef Q_OS_LINUX
    // A notice the worker has yet to read (a busy machine) is an open all the same.
    pollfd pending{state_->notices, POLLIN, 0};
    seen.opened = seen.opened || (state_->notices >= 0 && ::poll(&pending, 1, 0) == 1 &&
                                  (pending.revents & POLLIN) != 0);
#endif
    for (const State::Sighting& sighting : state_->sightings) {
        if (sighting.at >= since) {
            seen.openers << sighting.process;
        }
    }
    return seen;
}

}  // namespace tavrel

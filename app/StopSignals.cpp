#include "StopSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavrel {

namespace {
// Written by the signal handler, so plain values only.
volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t deferring = 0;
std::atomic<StopSignals::EndHook> endHook{nullptr};
static_assert(std::atomic<StopSignals::EndHook>::is_always_lock_free);
#ifdef Q_OS_UNIX
int wakePipe[2] = {-1, -1};
struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void noteStopSignal(int number) {
    // Outside a radio command, or at a second signal, nothing waits to be told what the
    // radio holds: the program ends as any program ends on this signal, and leaves no
    // temporary file behind. A file being written keeps its old bytes.
    if (deferring == 0 || caughtSignal != 0) {
        if (const StopSignals::EndHook hook = endHook.load()) {
            hook();
        }
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    if (caughtSignal == 0) {
        caughtSignal = number;
    }
    const char byte = 1;
    // Nothing can be done about a full pipe: one byte in it is enough to wake the loop.
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
}
#endif
}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    caughtSignal = 0;
    deferring = 0;
#ifdef Q_OS_UNIX
    if (::pipe(wakePipe) != 0) {
        return;  // without the pipe the default handling stays: the signal ends the program
    }
    for (const int fd : wakePipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::onNotified);
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    if (notifier_ == nullptr) {
        return;
    }
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    delete notifier_;
    for (int& fd : wakePipe) {
        ::close(fd);
        fd = -1;
    }
#endif
}

void StopSignals::setDeferred(bool on) { deferring = on ? 1 : 0; }

bool StopSignals::deferred() const { return deferring != 0; }

StopSignals::Deferral::Deferral(StopSignals* stop) : stop_(stop) {
    if (stop_ != nullptr) {
        before_ = stop_->deferred();
        stop_->setDeferred(true);
    }
}

StopSignals::Deferral::~Deferral() {
    if (stop_ != nullptr) {
        stop_->setDeferred(before_);
    }
}

void StopSignals::endByRequestedSignal() {
#ifdef Q_OS_UNIX
    const int number = signalNumber();
    if (number == 0) {
        return;
    }
    if (const EndHook hook = endHook.load()) {
        hook();
    }
    ::signal(number, SIG_DFL);
    ::raise(number);
#endif
}

void StopSignals::setEndHook(EndHook hook) { endHook.store(hook); }

bool StopSignals::requested() const { return caughtSignal != 0; }

int StopSignals::signalNumber() const { return static_cast<int>(caughtSignal); }

QString StopSignals::signalName() const {
    switch (caughtSignal) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        default:
            return QStringLiteral("signal %1").arg(static_cast<int>(caughtSignal));
    }
}

void StopSignals::onNotified() {
#ifdef Q_OS_UNIX
    char bytes[16];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
#endif
    if (!announced_ && requested()) {
        announced_ = true;
        emit stopRequested();
    }
}

}  // namespace tavrel

/*
 * Plays the radio's end of a serial cable on a pseudo-terminal, whose other end the program under
 * test opens as its port. One thread, run(), does all reading and writing of the line: received
 * bytes gather in input_, parseOne() cuts frames off it, the handlers change the memory and queue
 * echo and answers in out_, and run() sends these at the line's pace or at once. Tests call the
 * public methods from other threads; mutex_ guards the shared state, and a byte in a pipe wakes
 * the thread when something has changed. Armed faults are looked up at fixed points of this path
 * and spoil one step each.
 */
#include "VirtualRadio.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tavrel::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000 / VirtualRadio::kBytesPerSecond);
// A sleep ends some tens of microseconds late. The PC reacts to the last byte of an answer, so
// that byte's lateness would add to every exchange: its last stretch is waited out awake.
constexpr auto kAwakeWait = std::chrono::microseconds(200);

// The first two letters are the bytes 0x57 and 0x45, the same as kWriteFrame and kEnd, so
// parseOne() has to look further than the first byte.
constexpr char kAccessCode[] = "WENDLUX";
constexpr int kAccessCodeLength = 7;
constexpr std::uint8_t kStep2 = 0x02;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kReadRequest = 0x52;
constexpr std::uint8_t kWriteFrame = 0x57;
constexpr std::uint8_t kEnd = 0x45;
constexpr int kReadRequestLength = 4;
// Four bytes of header (0x57, address high, address low, length) and the 16 data bytes.
constexpr int kWriteFrameLength = 20;
constexpr int kBlockLength = 16;
constexpr int kTuneStart = 0x0700;
constexpr int kTuneLength = 0x0100;
// The radio's answer to the second handshake step; the PC does not look at it.
constexpr char kStep2Answer[] = "VRADIO01";

void checkRange(int address, int count) {
    if (!TuneImage::contains(address, count)) {
        throw std::out_of_range("virtual radio address " + std::to_string(address) + " count " +
                                std::to_string(count));
    }
}

void setCloseOnExec(int fd) { (void)::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Qt keeps a lock file per serial device while a port is open. One for this terminal's name
// can only be left by a process that died holding an earlier terminal of the same number
// (the number was free until now); while that process is not yet reaped, Qt takes its lock
// for a live one and refuses the port. The directories are the ones Qt picks from.
void removeLeftoverLocks(const QString& devicePath) {
    // The terminal /dev/pts/7 becomes pts_7, and the files removed are /var/lock/LCK..pts_7 and
    // its like in the other directories.
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/"))) {
        name.remove(0, 5);
    }
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString file = QStringLiteral("/LCK..") + name;
    for (const QString& dir : {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                               QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"), QDir::tempPath()}) {
        (void)::unlink(QFile::encodeName(dir + file).constData());
    }
}

// For the constructor: an exception thrown there means the destructor does not run, so the
// descriptors opened so far are closed here.
[[noreturn]] void fail(const char* what, std::initializer_list<int> fds) {
    // Taken before the descriptors are closed, because close() may overwrite errno.
    const std::string reason = std::strerror(errno);
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    throw std::runtime_error(std::string("virtual radio: ") + what + ": " + reason);
}

// These faults concern a whole run from its access code on, not one block, so takeFault() ignores
// the block for them.
bool isRunFault(VirtualRadio::Fault fault) {
    using F = VirtualRadio::Fault;
    return fault == F::NoAnswer || fault == F::EchoOnly || fault == F::WrongCodeAck;
}

}  // namespace

VirtualRadio::VirtualRadio(bool paced) : paced_(paced) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        fail("openpty", {});
    }
    // Child processes of a test (the program under test, say) must not keep the line alive.
    setCloseOnExec(master_);
    setCloseOnExec(slave_);
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        fail("ptsname_r", {master_, slave_});
    }
    terminalPath_ = QString::fromLocal8Bit(name);
    removeLeftoverLocks(terminalPath_);
    // Terminal numbers are reused at once by other processes, and serial lock files are named
    // after the device. A link of a name no other radio has keeps parallel tests apart, and
    // after a hang-up the name leads nowhere, like an unplugged adapter.
    static std::atomic<int> radios{0};
    // A writable array, since mkdtemp() puts the name it chose in place of the X letters.
    char dir[] = "/tmp/tavrel-radio-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        fail("mkdtemp", {master_, slave_});
    }
    (void)::chmod(dir, 0755);
    linkDir_ = QString::fromLocal8Bit(dir);
    // Process number and a counter make the name: the third radio of process 4711 is
    // ttyRADIO4711x2.
    devicePath_ =
        QStringLiteral("%1/ttyRADIO%2x%3").arg(linkDir_).arg(::getpid()).arg(radios.fetch_add(1));
    if (::symlink(name, QFile::encodeName(devicePath_).constData()) != 0) {
        fail("symlink", {master_, slave_});
    }

    // Raw, so that bytes waiting for the PC are neither echoed by the terminal nor changed.
    termios settings{};
    // The settings belong to the terminal, not to the descriptor, so making them on the radio's
    // slave also prepares the port that the PC opens later.
    if (::tcgetattr(slave_, &settings) != 0) {
        fail("tcgetattr", {master_, slave_});
    }
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B19200);
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
        fail("tcsetattr", {master_, slave_});
    }
    (void)::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Both ends are non-blocking: wake() must not hang on a full pipe, and the loop in run() that
    // drains it has to end when it is empty.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fail("pipe2", {master_, slave_});
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last, as run() uses the descriptors and paths set above. Until here no other thread
    // exists, so the constructor needs no lock.
    thread_ = std::thread([this] { run(); });
}

VirtualRadio::~VirtualRadio() {
    {
        // Set under the lock but joined without it: the thread needs the mutex to leave its poll
        // and see the flag.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    thread_.join();
    // The thread is gone, so the line can be closed from here without the lock. This also removes
    // the link, which must happen before rmdir(), as that takes only an empty folder. After an
    // earlier hang-up the call finds nothing left to close.
    closeLine();
    ::close(slave_);
    (void)::rmdir(QFile::encodeName(linkDir_).constData());
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

QString VirtualRadio::devicePath() const {
    std::lock_guard lock(mutex_);
    return devicePath_;
}

QString VirtualRadio::terminalPath() const {
    std::lock_guard lock(mutex_);
    return terminalPath_;
}

void VirtualRadio::setPaced(bool paced) {
    {
        std::lock_guard lock(mutex_);
        paced_ = paced;
    }
    // The thread may be sleeping until the next byte is due. Woken, it looks at paced_ again, and
    // after a change to unpaced the rest of the queue goes out at once.
    wake();
}

// Even the lowest real-time priority runs ahead of all ordinary threads, which keeps the byte
// times steady on a busy machine. The system may refuse it to a user without the right; the result
// is then false and the radio goes on as before.
bool VirtualRadio::setRealTimePriority() {
    sched_param priority{};
    priority.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    return ::pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &priority) == 0;
}

std::uint8_t VirtualRadio::memoryAt(int address) const {
    checkRange(address, 1);
    std::lock_guard lock(mutex_);
    return memory_[static_cast<std::size_t>(address)];
}

void VirtualRadio::setMemoryAt(int address, std::uint8_t value) {
    // Checked before the lock is taken and before anything changes: a bad address throws
    // std::out_of_range and leaves the memory as it was.
    checkRange(address, 1);
    std::lock_guard lock(mutex_);
    memory_[static_cast<std::size_t>(address)] = value;
}

QByteArray VirtualRadio::memory(int address, int count) const {
    checkRange(address, count);
    std::lock_guard lock(mutex_);
    return QByteArray(reinterpret_cast<const char*>(memory_.data()) + address, count);
}

void VirtualRadio::setMemory(int address, const QByteArray& bytes) {
    checkRange(address, static_cast<int>(bytes.size()));
    std::lock_guard lock(mutex_);
    std::memcpy(memory_.data() + address, bytes.constData(),
                static_cast<std::size_t>(bytes.size()));
}

TuneImage VirtualRadio::memoryImage() const {
    std::lock_guard lock(mutex_);
    TuneImage image;
    for (int i = 0; i < TuneImage::kSize; ++i) {
        image.set(i, memory_[static_cast<std::size_t>(i)]);
    }
    return image;
}

void VirtualRadio::setMemoryImage(const TuneImage& image) {
    std::lock_guard lock(mutex_);
    memory_ = image.bytes();
}

QByteArray VirtualRadio::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<VirtualRadio::Frame> VirtualRadio::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

int VirtualRadio::frameCount(Frame::Kind kind) const {
    // frames() takes the lock itself, so it is not held here; the counting works on a copy.
    const std::vector<Frame> all = frames();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [kind](const Frame& f) { return f.kind == kind; }));
}

int VirtualRadio::handshakeCount() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

int VirtualRadio::endCount() const {
    std::lock_guard lock(mutex_);
    return ends_;
}

// True only for exactly count end bytes, not for more. Both conditions are read under one lock, so
// no byte can be handled between them.
bool VirtualRadio::hasEnded(int count) const {
    std::lock_guard lock(mutex_);
    // The end byte's echo is queued as the byte is counted: an empty queue means it went out.
    return ends_ == count && out_.empty();
}

void VirtualRadio::clearRecord() {
    // With received_ empty, the positions of line faults count from zero again. The session, the
    // memory and the armed faults stay as they are.
    std::lock_guard lock(mutex_);
    received_.clear();
    frames_.clear();
    handshakes_ = 0;
    ends_ = 0;
    lineLog_.clear();
}

void VirtualRadio::setLineLog(bool on) {
    std::lock_guard lock(mutex_);
    logging_ = on;
}

std::vector<VirtualRadio::LineByte> VirtualRadio::lineLog() const {
    std::lock_guard lock(mutex_);
    return lineLog_;
}

// Faults add up, and of several that match, the one armed first is taken. What block means depends
// on the fault: an index in received() for the echo faults and HangUpOnByte, nothing for the
// faults of a whole run, and otherwise the number of the read or write within the run, from 0.
void VirtualRadio::setFault(Fault fault, int block, Repeat repeat, int address) {
    std::lock_guard lock(mutex_);
    faults_.push_back({fault, block, repeat, address});
}

void VirtualRadio::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void VirtualRadio::setChatter(const QByteArray& bytes, int intervalMs) {
    {
        std::lock_guard lock(mutex_);
        chatter_ = bytes;
        // At least 1 ms: with an interval of 0 the chatter would be due on every pass of run(),
        // which would queue it again and again and never reach the poll.
        chatterInterval_ = std::chrono::milliseconds(std::max(intervalMs, 1));
        chatterDue_ = Clock::now() + chatterInterval_;
    }
    wake();
}

void VirtualRadio::sendToPc(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex_);
        // After a hang-up nothing empties the queue any more, so bytes put there would stay for
        // good.
        if (hungUp_) {
            return;
        }
        queueForPc(bytes.constData(), bytes.size());
    }
    wake();
}

// Sent means written to the terminal, not read by the PC. A hang-up ends the wait with true as
// well, since the queue is dropped then; false means that the time ran out.
bool VirtualRadio::waitUntilSent(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return sent_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return out_.empty() || hungUp_; });
}

void VirtualRadio::hangUp() {
    std::unique_lock lock(mutex_);
    if (hungUp_) {
        return;
    }
    // Only a request: the lock is given up so that run() can take it, close the line and set
    // hungUp_. When this method returns, the device is already gone.
    hangUpRequested_ = true;
    lock.unlock();
    wake();
    lock.lock();
    // The radio thread closes the line itself: it may be polling the descriptor right now.
    sent_.wait(lock, [this] { return hungUp_; });
}

bool VirtualRadio::isHungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

void VirtualRadio::wake() {
    const char byte = 1;
    (void)::write(wakeWrite_, &byte, 1);  // a full pipe already wakes the thread
}

// Closing the master hangs the terminal up for every holder. The radio's own slave stays
// open until the radio ends: it keeps the terminal's number taken, so a port that tries the
// old device again finds it gone instead of another test's new terminal under that number.
void VirtualRadio::closeLine() {
    (void)::unlink(QFile::encodeName(devicePath_).constData());
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    // Releases those waiting in hangUp() and waitUntilSent(). The queue is dropped with the line,
    // as run() sends only while the master is open.
    hungUp_ = true;
    out_.clear();
    sent_.notify_all();
}

void VirtualRadio::run() {
    // Pacing waits about half a millisecond per byte; the default timer slack would add a
    // tenth to every wait.
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(mutex_);
    // Each pass sends what is due, works out how long it may sleep, polls without the lock and
    // handles what came in. A pass that changed the state starts over with continue instead of
    // sleeping on a timeout that no longer fits.
    while (!stop_) {
        if (hangUpRequested_) {
            hangUpRequested_ = false;
            closeLine();
        }
        // POLLOUT is added only when the terminal would take no more. Asked for all the time, it
        // would end each poll at once, as a terminal with room is always writable.
        short masterEvents = POLLIN;
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (master_ >= 0 && !out_.empty()) {
            if (paced_) {
                // Each byte is due on the line's own clock, so a late wake-up delays one
                // byte, not every byte after it.
                const Clock::time_point due = std::max(lineFree_, queuedAt_) + kByteTime;
                const Clock::time_point now = Clock::now();
                const bool lastOfAnswer = out_.size() == 1;
                if (now >= due) {
                    const std::uint8_t byte = out_.front();
                    // The master is non-blocking, so the write cannot hang while the lock is held.
                    const ssize_t written = ::write(master_, &byte, 1);
                    if (written == 1) {
                        out_.pop_front();
                        // Set to the time the byte was due, not to the present. If bytes are due
                        // at 500 and 1000 µs and the first goes out at 560, the second is still
                        // due at 1000.
                        lineFree_ = due;
                        if (logging_) {
                            logBytes(reinterpret_cast<const char*>(&byte), 1, true, Clock::now());
                        }
                        continue;
                    }
                    if (errno != EAGAIN && errno != EINTR) {
                        closeLine();
                        continue;
                    }
                    masterEvents |= POLLOUT;
                } else if (lastOfAnswer && due - now <= kAwakeWait) {
                    // The lock is released during the busy wait so that tests can reach the radio.
                    // What they change meanwhile is seen because the pass then starts over.
                    lock.unlock();
                    while (Clock::now() < due) {
                    }
                    lock.lock();
                    continue;
                } else {
                    // For the last byte the sleep ends 200 µs early: due in 500 µs, it sleeps 300
                    // and the next pass waits out the rest awake. Other bytes sleep the full time,
                    // since a late one does not shift those after it.
                    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        due - now - (lastOfAnswer ? kAwakeWait : Clock::duration::zero()));
                    timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
                    timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
                    timeoutPointer = &timeout;
                }
            } else {
                char chunk[4096];
                // Unpaced, up to 4096 bytes go in one write. The terminal may take fewer, so only
                // the bytes written leave the queue and the rest waits for POLLOUT.
                const std::size_t count = std::min(out_.size(), sizeof chunk);
                std::copy_n(out_.begin(), count, chunk);
                const ssize_t written = ::write(master_, chunk, count);
                if (written > 0) {
                    out_.erase(out_.begin(), out_.begin() + written);
                    lineFree_ = Clock::now();
                    if (logging_) {
                        logBytes(chunk, written, true, lineFree_);
                    }
                } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                    closeLine();
                    continue;
                }
                if (!out_.empty()) {
                    masterEvents |= POLLOUT;
                }
            }
        }
        if (out_.empty()) {
            sent_.notify_all();
        }
        if (master_ >= 0 && !chatter_.isEmpty()) {
            const Clock::time_point now = Clock::now();
            if (now >= chatterDue_) {
                queueForPc(chatter_.constData(), chatter_.size());
                // Counted from now, so after a delay the missed rounds are not made up in a burst.
                // The next pass then sends the new bytes or finds their due time.
                chatterDue_ = now + chatterInterval_;
                continue;
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::nanoseconds>(chatterDue_ - now);
            // The poll has one timeout for two clocks, the next byte and the next chatter, and
            // takes the nearer one.
            const bool sooner = timeoutPointer == nullptr ||
                                wait.count() < timeout.tv_sec * 1'000'000'000LL + timeout.tv_nsec;
            if (sooner) {
                timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
                timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
                timeoutPointer = &timeout;
            }
        }

        // With the line closed only the pipe is polled. Without a timeout the thread sleeps until
        // the PC sends something or a method calls wake(), so a method that gives it work must
        // call wake().
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master_, masterEvents, 0}};
        const nfds_t count = master_ >= 0 ? 2 : 1;
        lock.unlock();
        const int ready = ::ppoll(fds, count, timeoutPointer, nullptr);
        lock.lock();
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            char scratch[64];
            while (::read(wakeRead_, scratch, sizeof scratch) > 0) {
            }
        }
        if (count == 2 && master_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char chunk[4096];
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got > 0) {
                if (logging_) {
                    logBytes(chunk, got, false, Clock::now());
                }
                // Bytes after a hang-up never reached the radio.
                const qsizetype cut = hangUpIndex(received_.size(), got);
                // The byte that triggers the hang-up is still recorded. With 10 bytes received, 5
                // new ones and the hang-up at index 12, three are kept: 10, 11 and 12.
                const qsizetype kept = cut < 0 ? got : cut - received_.size() + 1;
                received_.append(chunk, kept);
                if (cut >= 0) {
                    // None of this chunk is parsed, so the byte of the hang-up gets neither echo
                    // nor answer.
                    input_.clear();
                    closeLine();
                    continue;
                }
                input_.append(chunk, got);
                process();
            } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
                // The radio holds its own slave open, so a PC that merely closes its port causes
                // no read error and can open it again.
                closeLine();
            }
        }
    }
}

void VirtualRadio::process() {
    // A handler may close the line on a fault; frames that came in the same chunk are then left
    // alone.
    while (!hungUp_ && !input_.isEmpty()) {
        if (parseOne() == 0) {
            return;  // the frame is not complete yet
        }
    }
}

// Handles one frame or one stray byte at the front of the input and returns its length, or 0 when
// more bytes are needed. Nothing is consumed or echoed in that case, so a frame's echo starts only
// once the frame is complete.
int VirtualRadio::parseOne() {
    const auto at = [this](int index) { return static_cast<std::uint8_t>(input_[index]); };
    const auto size = static_cast<int>(input_.size());
    const auto record = [this](Frame::Kind kind, int length, int address) {
        // Copies the frame from the input, so it has to run before the handler consumes these
        // bytes.
        frames_.push_back({kind, address, input_.left(length)});
    };

    const std::uint8_t first = at(0);
    if (first == kWriteFrame) {
        if (size < 2) {
            return 0;
        }
        // Only the access code has 'E' second; a write frame has the address high byte there.
        if (at(1) == static_cast<std::uint8_t>(kAccessCode[1]) || !inSession_) {
            // Compares as much as has arrived: "WEN" may still become the code and waits, while
            // "WX" cannot, and its first byte is dropped so that parsing goes on with the next.
            // The code is accepted within a session too and starts a new run.
            const int known = std::min(size, kAccessCodeLength);
            if (std::memcmp(input_.constData(), kAccessCode, static_cast<std::size_t>(known)) !=
                0) {
                consume(1);  // garbage
                return 1;
            }
            if (size < kAccessCodeLength) {
                return 0;
            }
            record(Frame::Kind::AccessCode, kAccessCodeLength, -1);
            onAccessCode();
            return kAccessCodeLength;
        }
        if (size < kWriteFrameLength) {
            return 0;
        }
        // The address comes high byte first: 0x07 and 0x40 give 7 * 256 + 64 = 0x0740.
        record(Frame::Kind::WriteFrame, kWriteFrameLength, at(1) * 256 + at(2));
        onWriteFrame(at(1) * 256 + at(2));
        return kWriteFrameLength;
    }
    // Outside a session only the access code counts. Other bytes are taken off and, unless the
    // last run was deaf, echoed, but not recorded as frames.
    if (!inSession_) {
        consume(1);
        return 1;
    }
    switch (first) {
        case kStep2:
            record(Frame::Kind::Step2, 1, -1);
            consume(1);
            if (runMode_ == RunMode::Normal) {
                send(QByteArray(kStep2Answer, 8));
            }
            return 1;
        case kAck:
            record(Frame::Kind::Ack, 1, -1);
            onAck();
            return 1;
        case kReadRequest:
            if (size < kReadRequestLength) {
                return 0;
            }
            record(Frame::Kind::ReadRequest, kReadRequestLength, at(1) * 256 + at(2));
            onReadRequest(at(1) * 256 + at(2));
            return kReadRequestLength;
        case kEnd:
            record(Frame::Kind::End, 1, -1);
            ++ends_;
            consume(1);
            inSession_ = false;
            return 1;
        default:
            consume(1);
            return 1;
    }
}

// Finds an armed fault for this step, copies it to taken if asked and disarms it if it was meant
// for one time. Asking uses a Once fault up, so callers ask only where they act on the answer.
bool VirtualRadio::takeFault(Fault fault, int block, ArmedFault* taken) {
    const auto found = std::find_if(faults_.begin(), faults_.end(), [&](const ArmedFault& armed) {
        return armed.fault == fault && (isRunFault(fault) || armed.block == block);
    });
    if (found == faults_.end()) {
        return false;
    }
    if (taken != nullptr) {
        *taken = *found;
    }
    if (found->repeat == Repeat::Once) {
        faults_.erase(found);
    }
    return true;
}

// A Once fault hits exactly its index, an Always fault that index and each later one: armed at 5,
// the first hits byte 5 alone, the second 5, 6, 7 and so on.
bool VirtualRadio::takeLineFault(Fault fault, qsizetype index) {
    const auto found = std::find_if(faults_.begin(), faults_.end(), [&](const ArmedFault& armed) {
        return armed.fault == fault &&
               (armed.block == index || (armed.repeat == Repeat::Always && index >= armed.block));
    });
    if (found == faults_.end()) {
        return false;
    }
    if (found->repeat == Repeat::Once) {
        faults_.erase(found);
    }
    return true;
}

// The index, in received(), of the byte among count new ones from `from` on at which the
// radio hangs up; -1 for none.
qsizetype VirtualRadio::hangUpIndex(qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < from + count; ++i) {
        if (takeLineFault(Fault::HangUpOnByte, i)) {
            return i;
        }
    }
    return -1;
}

// Takes count bytes off the input and, unless the run is deaf, echoes them as the cable does.
void VirtualRadio::consume(int count) {
    // With no fault armed the bytes can be echoed in one piece.
    if (runMode_ != RunMode::Deaf && faults_.empty()) {
        queueForPc(input_.constData(), count);
    } else if (runMode_ != RunMode::Deaf) {
        // Where the input's first byte stands in received(), for the line faults.
        const qsizetype first = received_.size() - input_.size();
        QByteArray echo;
        echo.reserve(count);
        // With 30 bytes received and 4 still in the input, the first of them has index 26. A
        // dropped byte is not tested for the other two faults; an altered one can also be doubled
        // and then goes out altered twice.
        for (int i = 0; i < count; ++i) {
            char byte = input_[i];
            if (takeLineFault(Fault::DropEcho, first + i)) {
                continue;
            }
            if (takeLineFault(Fault::AlterEcho, first + i)) {
                byte = static_cast<char>(byte ^ 0x10);
            }
            echo.append(byte);
            if (takeLineFault(Fault::DoubleEcho, first + i)) {
                echo.append(byte);
            }
        }
        queueForPc(echo.constData(), echo.size());
    }
    input_.remove(0, count);
}

void VirtualRadio::send(const QByteArray& bytes) { queueForPc(bytes.constData(), bytes.size()); }

// Needs the lock. It only queues; a caller on another thread has to call wake() afterwards so that
// run() sends the bytes.
void VirtualRadio::queueForPc(const char* data, qsizetype count) {
    if (count > 0 && out_.empty()) {
        queuedAt_ = Clock::now();  // an idle line: the first byte starts now
    }
    out_.insert(out_.end(), data, data + count);
}

void VirtualRadio::logBytes(const char* data, qsizetype count, bool toPc, Clock::time_point time) {
    // Bytes of one chunk share one time. Only a paced answer, written byte by byte, has a time for
    // each byte.
    for (qsizetype i = 0; i < count; ++i) {
        lineLog_.push_back({time, toPc, static_cast<std::uint8_t>(data[i])});
    }
}

void VirtualRadio::onAccessCode() {
    ++handshakes_;
    inSession_ = true;
    readBlock_ = 0;
    writeBlock_ = 0;
    ackBlock_ = -1;
    // The mode is settled before the code is consumed, because consume() asks it whether to echo:
    // a deaf run leaves even the access code without echo. If both faults are armed, EchoOnly
    // stays for a later handshake.
    if (takeFault(Fault::NoAnswer, -1)) {
        runMode_ = RunMode::Deaf;
    } else if (takeFault(Fault::EchoOnly, -1)) {
        runMode_ = RunMode::EchoOnly;
    } else {
        runMode_ = RunMode::Normal;
    }
    consume(kAccessCodeLength);
    if (runMode_ == RunMode::Normal) {
        send(QByteArray(1, static_cast<char>(takeFault(Fault::WrongCodeAck, -1) ? kNak : kAck)));
    }
}

void VirtualRadio::onReadRequest(int address) {
    // Counts requests, not addresses: a repeated request gets a new number, and faults are armed
    // by that number.
    const int block = readBlock_++;
    ackBlock_ = -1;
    if (runMode_ != RunMode::Normal) {
        consume(kReadRequestLength);
        return;
    }
    if (takeFault(Fault::HangUp, block)) {
        // Taken off without consume(), so the request gets no echo before the line closes.
        input_.remove(0, kReadRequestLength);
        closeLine();
        return;
    }
    consume(kReadRequestLength);
    if (takeFault(Fault::Silence, block)) {
        return;
    }
    int named = address;
    ArmedFault wrong{};
    if (takeFault(Fault::WrongAddress, block, &wrong)) {
        // Without an address of its own the fault moves the answer 0x40 on, wrapping within the
        // tuning block: 0x0700 gives 0x0740, 0x07F0 gives 0x0730. The data comes from the named
        // address too, so header and data agree and only the address differs from the request.
        named = wrong.address >= 0
                    ? wrong.address
                    : kTuneStart + (address - kTuneStart + 0x40 + kTuneLength) % kTuneLength;
    }
    QByteArray answer;
    answer.append(static_cast<char>(kWriteFrame));
    answer.append(static_cast<char>((named >> 8) & 0xFF));
    answer.append(static_cast<char>(named & 0xFF));
    answer.append(static_cast<char>(kBlockLength));
    for (int i = 0; i < kBlockLength; ++i) {
        const int at = named + i;
        answer.append(
            static_cast<char>(TuneImage::contains(at) ? memory_[static_cast<std::size_t>(at)] : 0));
    }
    send(answer);
    // Ties the PC's next ack to this block, so that onAck() can spoil the reply to it. An ack
    // after anything else finds -1 and gets the plain answer.
    ackBlock_ = block;
}

void VirtualRadio::onWriteFrame(int address) {
    const int block = writeBlock_++;
    ackBlock_ = -1;
    if (runMode_ != RunMode::Normal) {
        consume(kWriteFrameLength);
        return;
    }
    if (takeFault(Fault::HangUp, block)) {
        input_.remove(0, kWriteFrameLength);
        closeLine();
        return;
    }
    // Copied before consume() takes the frame off the input.
    const QByteArray data = input_.mid(4, kBlockLength);
    consume(kWriteFrameLength);
    if (takeFault(Fault::Silence, block)) {
        return;
    }
    if (takeFault(Fault::WrongAck, block)) {
        send(QByteArray(1, static_cast<char>(kNak)));
        return;
    }
    // The ack below is sent whether or not the data was stored, so a dropped write shows only when
    // the memory is read back.
    if (!takeFault(Fault::DropWrite, block) && TuneImage::contains(address, kBlockLength)) {
        std::memcpy(memory_.data() + address, data.constData(), kBlockLength);
    }
    send(QByteArray(1, static_cast<char>(kAck)));
}

void VirtualRadio::onAck() {
    consume(1);
    const int block = ackBlock_;
    ackBlock_ = -1;
    if (runMode_ != RunMode::Normal) {
        return;
    }
    const bool wrong = block >= 0 && takeFault(Fault::WrongAck, block);
    send(QByteArray(1, static_cast<char>(wrong ? kNak : kAck)));
}

}  // namespace tavrel::test

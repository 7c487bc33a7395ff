#include "SerialCommControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "PortDiagnosis.h"
#include "PortLocks.h"
#include "PortMapping.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tavrel {

namespace {

using Kind = CommError::Kind;

bool allDigits(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

#ifdef Q_OS_UNIX
// Keeps errno as it was across calls whose failure we pass over, so that a later report of
// the system never reads a leftover of ours.
class ErrnoGuard {
public:
    ErrnoGuard() : saved_(errno) {}
    ~ErrnoGuard() { errno = saved_; }
    ErrnoGuard(const ErrnoGuard&) = delete;
    ErrnoGuard& operator=(const ErrnoGuard&) = delete;

private:
    int saved_;
};

// Bytes written but not yet sent by the driver; 0 when it cannot tell.
int queuedOutput(SerialSystem& system, int fd) {
    const ErrnoGuard guard;
    return system.queuedOutput(fd);
}

CommError lockedFailure(const QString& device, const PortLockHolder& lock) {
    return busyFailure(
        device, {PortHolder::By::LockFile, {lock.pid, lock.process}, lock.lockFile, lock.stale});
}

// Asked once our own descriptor is closed again, so that only the holder is named.
CommError flockFailure(const QString& device) {
    return busyFailure(device, {PortHolder::By::Flock, flockHolder(device), {}, false});
}

// A terminal in exclusive mode refuses every other open but root's: asked of the device,
// so that root keeps out as well.
bool heldExclusive(int fd) {
    const ErrnoGuard guard;
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

CommError exclusiveFailure(const QString& device) {
    return busyFailure(device, {PortHolder::By::Exclusive, {}, {}, false});
}

// The device's state, as a loss is told: never errno, which may hold a leftover.
PortLoss stateLoss(const QString& device, int fd) {
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0 && errno == ENOENT) {
        return PortLoss::Removed;
    }
    pollfd watched{fd, POLLIN | POLLOUT, 0};
    if (fd >= 0 && ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLERR)) != 0) {
        return (watched.revents & POLLHUP) != 0 ? PortLoss::HungUp : PortLoss::DeviceError;
    }
    return PortLoss::None;
}
#endif

}  // namespace

int closeDeadlineMs(int queuedBytes, const LineSettings& settings) {
    const int parityBits = settings.parity == QSerialPort::NoParity ? 0 : 1;
    const int stopBits = settings.stopBits == QSerialPort::OneStop ? 1 : 2;
    const qint64 bitsPerByte = 1 + static_cast<int>(settings.dataBits) + parityBits + stopBits;
    const qint64 baud = settings.baudRate > 0 ? settings.baudRate : 1;
    const qint64 lineMs = (std::max(queuedBytes, 0) * bitsPerByte * 1000 + baud - 1) / baud;
    return static_cast<int>(std::min<qint64>(lineMs, 60 * 1000)) + kCloseMarginMs;
}

bool waitForOutput(const std::function<int()>& queuedBytes, int deadlineMs,
                   const std::function<qint64()>& elapsedMs, const std::function<void()>& pause) {
    while (queuedBytes() > 0) {
        if (elapsedMs() >= deadlineMs) {
            return false;
        }
        pause();
    }
    return true;
}

LineSettings parseLineSettings(const QString& text) {
    const auto bad = [&](const char* why) {
        return CommError(Kind::BadSetting, QString(),
                         QStringLiteral("settings \"%1\": %2").arg(text, QLatin1String(why)));
    };
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) {
        throw bad("expected baud,parity,data bits,stop bits");
    }
    LineSettings settings;

    const QString baud = parts[0].trimmed();
    bool ok = false;
    settings.baudRate = baud.toInt(&ok);
    if (!allDigits(baud) || !ok || settings.baudRate <= 0) {
        throw bad("the baud rate must be a positive whole number");
    }

    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N")) {
        settings.parity = QSerialPort::NoParity;
    } else if (parity == QLatin1String("E")) {
        settings.parity = QSerialPort::EvenParity;
    } else if (parity == QLatin1String("O")) {
        settings.parity = QSerialPort::OddParity;
    } else if (parity == QLatin1String("M")) {
        settings.parity = QSerialPort::MarkParity;
    } else if (parity == QLatin1String("S")) {
        settings.parity = QSerialPort::SpaceParity;
    } else {
        throw bad("the parity must be N, E, O, M or S");
    }

    const QString data = parts[2].trimmed();
    const int dataBits = allDigits(data) ? data.toInt() : 0;
    if (dataBits < 5 || dataBits > 8) {
        throw bad("the data bits must be 5 to 8");
    }
    settings.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1")) {
        settings.stopBits = QSerialPort::OneStop;
    } else if (stop == QLatin1String("1.5")) {
        settings.stopBits = QSerialPort::OneAndHalfStop;
    } else if (stop == QLatin1String("2")) {
        settings.stopBits = QSerialPort::TwoStop;
    } else {
        throw bad("the stop bits must be 1, 1.5 or 2");
    }
    return settings;
}

SerialCommControl::SerialCommControl(QObject* parent)
    : SerialCommControl(OpenPurpose::Transfer, parent) {}

SerialCommControl::SerialCommControl(OpenPurpose purpose, QObject* parent)
    : SerialCommControl(purpose, PortNaming{}, SerialSystem::standard(), parent) {}

SerialCommControl::SerialCommControl(OpenPurpose purpose, PortNaming naming, SerialSystem& system,
                                     QObject* parent)
    : CommControl(parent), purpose_(purpose), naming_(std::move(naming)), system_(&system) {
    // Bounded, like the old control's receive buffer. Unbounded, Qt starts a fresh 32 KiB
    // chunk for every notification that finds bytes still waiting, which is every byte of an
    // answer on a paced line; bounded, the bytes share one chunk that is kept for good.
    port_.setReadBufferSize(kReceiveBufferSize);
    connect(&port_, &QSerialPort::readyRead, this, &SerialCommControl::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialCommControl::onErrorOccurred);
}

SerialCommControl::~SerialCommControl() { close(); }

void SerialCommControl::setCommPort(int number) {
    if (PortOpen()) {
        throw CommError(Kind::BadSetting, device_,
                        QStringLiteral("the port number cannot change while the port is open"));
    }
    commPort_ = number;
}

void SerialCommControl::setSettings(const QString& settings) {
    const LineSettings parsed = parseLineSettings(settings);
    if (port_.isOpen()) {
        const LineSettings previous = settings_;
        settings_ = parsed;
        port_.clearError();
        applySettings();
        if (port_.error() != QSerialPort::NoError) {
            // The device cannot do it (a pseudo-terminal knows no parity): keep the old line.
            const QString reason = port_.errorString();
            settings_ = previous;
            applySettings();
            port_.clearError();
            throw CommError(Kind::BadSetting, device_,
                            QStringLiteral("settings \"%1\": %2").arg(settings, reason));
        }
    }
    settings_ = parsed;
    settingsText_ = settings;
}

void SerialCommControl::setInputMode(int mode) {
    if (mode != 0 && mode != 1) {
        throw CommError(Kind::BadSetting, device_,
                        QStringLiteral("input mode %1 is not 0 or 1").arg(mode));
    }
    inputMode_ = mode;
}

void SerialCommControl::setRThreshold(int count) {
    if (count < 0) {
        throw CommError(Kind::BadSetting, device_,
                        QStringLiteral("receive threshold %1 is negative").arg(count));
    }
    threshold_ = count;
    changedSinceRaise_ = true;
    scheduleCheck();
}

bool SerialCommControl::PortOpen() const { return (port_.isOpen() && !lost_) || probeFd_ >= 0; }

void SerialCommControl::setPortOpen(bool open) {
    if (open) {
        this->open();
    } else {
        close();
    }
}

void SerialCommControl::setDevicePath(const QString& path) {
    if (PortOpen()) {
        throw CommError(Kind::BadSetting, device_,
                        QStringLiteral("the device cannot change while the port is open"));
    }
    devicePath_ = path;
}

void SerialCommControl::open() {
    if (PortOpen()) {
        return;
    }
    if (lost_) {
        close();  // the device went away under the old open; this open decides anew
    }
    device_ = devicePath_.isEmpty() ? naming_.deviceName(commPort_) : devicePath_;
    if (device_.isEmpty()) {
        throw CommError(Kind::BadSetting, QString(),
                        QStringLiteral("port number %1 has no serial device").arg(commPort_));
    }
    closeProblem_.clear();
#ifdef Q_OS_UNIX
    // A device that is not there fails at once. Qt would first take a lock file for it and
    // remove it again, which makes probing 99 numbers take tens of milliseconds.
    struct stat node {};
    if (::stat(QFile::encodeName(device_).constData(), &node) != 0 && errno == ENOENT) {
        throw diagnoseOpenFailure(
            {device_, ENOENT, QSerialPort::DeviceNotFoundError, {}, naming_.udevRulePath});
    }
    // Another program's lock file is theirs: a live one keeps us out and is never touched
    // (Qt would take a lock file without a program name for stale and delete it).
    if (const PortLockHolder holder = findPortLock(device_, naming_.stableNameDirectories);
        holder.held) {
        throw lockedFailure(device_, holder);
    }
    if (purpose_ == OpenPurpose::Probe) {
        openForProbe();
        return;
    }
#endif
    // The device itself, not a link to it, so that the lock file Qt takes has the name other
    // programs look for.
    const QString resolved = QFileInfo(device_).canonicalFilePath();
    port_.setPortName(resolved.isEmpty() ? device_ : resolved);
    applySettings();
    port_.clearError();

#ifdef Q_OS_UNIX
    // Held open across Qt's open, so that asking the device closes no last descriptor (which
    // would hang the line up).
    const int guardFd =
        ::open(QFile::encodeName(device_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (guardFd < 0 && errno == EBUSY) {
        throw exclusiveFailure(device_);
    }
    const auto closeGuard = [guardFd] {
        if (guardFd >= 0) {
            const ErrnoGuard guard;
            ::close(guardFd);
        }
    };
    if (guardFd >= 0 && heldExclusive(guardFd)) {
        closeGuard();
        throw exclusiveFailure(device_);
    }
#endif
    opening_ = true;
    errno = 0;
    const bool opened = port_.open(QIODevice::ReadWrite);
    const int savedErrno = errno;
#ifdef Q_OS_UNIX
    closeGuard();
#endif
    if (!opened) {
        opening_ = false;
        const CommError failure = diagnoseOpenFailure(
            {device_, savedErrno, port_.error(), port_.errorString(), naming_.udevRulePath});
        port_.clearError();
        throw failure;
    }
#ifdef Q_OS_UNIX
    // Programs that keep out of each other's way by flock are kept out of ours, root too,
    // who passes over the exclusive mode Qt sets on the terminal.
    if (!takeDeviceFlock(port_.handle())) {
        port_.close();
        port_.clearError();
        opening_ = false;
        throw flockFailure(device_);
    }
#endif
    discardLeftovers();
    requestLowLatency();
    port_.clearError();
    opening_ = false;
    lost_ = false;
    lostFault_ = {};
    ++generation_;
    changedSinceRaise_ = false;
    // From here on every open of the device is another program's.
    watch_.start(device_);
}

#ifdef Q_OS_UNIX
// The port dialog only asks whether the port would open: the device is opened and closed
// as it is, without Qt, so that nothing of it changes. No flush (a program using it unlocked
// keeps what is waiting), no line settings, no driver flags, no lock file of our own.
void SerialCommControl::openForProbe() {
    errno = 0;
    const int fd =
        ::open(QFile::encodeName(device_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw diagnoseOpenFailure(
            {device_, errno, QSerialPort::UnknownError, {}, naming_.udevRulePath});
    }
    termios line{};
    if (::tcgetattr(fd, &line) != 0) {
        const int savedErrno = errno;
        ::close(fd);
        throw diagnoseOpenFailure(
            {device_, savedErrno, QSerialPort::UnknownError, {}, naming_.udevRulePath});
    }
    if (heldExclusive(fd)) {
        ::close(fd);
        throw exclusiveFailure(device_);
    }
    if (!takeDeviceFlock(fd)) {
        ::close(fd);
        throw flockFailure(device_);
    }
    probeFd_ = fd;
}
#endif

void SerialCommControl::close() {
    ++generation_;  // a loss noticed before this close is not reported
    watch_.stop();
    const bool lost = lost_;
    lost_ = false;
#ifdef Q_OS_UNIX
    if (probeFd_ >= 0) {
        ::close(probeFd_);
        probeFd_ = -1;
    }
#endif
    if (port_.isOpen()) {
        closing_ = true;
#ifdef Q_OS_UNIX
        // Qt puts the device's earlier settings back at close, and they apply at once: a byte
        // still on its way out (the end byte of a run) would go at the wrong speed. A line
        // that does not move (flow control, a stuck adapter) must not hold the program, so
        // the wait has a deadline; past it the rest is dropped and the close says so.
        if (!lost) {
            const int fd = port_.handle();
            SerialSystem& system = *system_;
            const int queued = queuedOutput(system, fd);
            const int deadline = closeDeadlineMs(queued, settings_);
            QElapsedTimer clock;
            clock.start();
            const bool drained =
                waitForOutput([&system, fd] { return queuedOutput(system, fd); }, deadline,
                              [&clock] { return clock.elapsed(); }, [] { QThread::usleep(500); });
            if (drained) {
                while (system.drainOutput(fd) != 0 && errno == EINTR) {
                }
            } else {
                const int left = queuedOutput(system, fd);
                system.dropOutput(fd);
                closeProblem_ =
                    QStringLiteral(
                        "%1 closed after %2 ms with %3 bytes still unsent: the line did not move")
                        .arg(device_)
                        .arg(deadline)
                        .arg(left);
            }
        }
#endif
        restoreSerialFlags();
        port_.close();
        closing_ = false;
    }
    port_.clearError();
}

#ifdef Q_OS_LINUX
// Asks the driver to hand received bytes on at once instead of batching them (USB adapters
// otherwise hold them back for several milliseconds); the flags found are put back at close.
// Not every driver knows the flag, a pseudo-terminal for one; the port works without it, so
// a refusal is passed over silently.
void SerialCommControl::requestLowLatency() {
    const ErrnoGuard guard;
    serialFlagsSaved_ = false;
    const int fd = port_.handle();
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) {
        return;
    }
    savedSerialFlags_ = info.flags;
    serialFlagsSaved_ = true;
    if ((info.flags & ASYNC_LOW_LATENCY) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(fd, TIOCSSERIAL, &info);
    }
}

void SerialCommControl::restoreSerialFlags() {
    if (!serialFlagsSaved_) {
        return;
    }
    serialFlagsSaved_ = false;
    const ErrnoGuard guard;
    const int fd = port_.handle();
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.flags == savedSerialFlags_) {
        return;
    }
    info.flags = savedSerialFlags_;
    (void)::ioctl(fd, TIOCSSERIAL, &info);
}
#else
void SerialCommControl::requestLowLatency() {}
void SerialCommControl::restoreSerialFlags() {}
#endif

void SerialCommControl::applySettings() {
    port_.setBaudRate(settings_.baudRate);
    port_.setParity(settings_.parity);
    port_.setDataBits(settings_.dataBits);
    port_.setStopBits(settings_.stopBits);
}

// Whatever the line delivered before this open belongs to an earlier conversation. Qt does
// not flush by itself, and bytes the driver had already queued can outlive the flush, so the
// descriptor is read dry as well.
void SerialCommControl::discardLeftovers() {
    port_.clear(QSerialPort::AllDirections);
#ifdef Q_OS_UNIX
    const int fd = port_.handle();
    char scratch[512];
    for (int i = 0; i < 256; ++i) {  // bounded: a chattering device must not hold up the open
        if (::read(fd, scratch, sizeof scratch) <= 0) {
            break;  // the descriptor is non-blocking: nothing more is waiting
        }
    }
#endif
    (void)port_.readAll();
}

void SerialCommControl::Output(const QByteArray& bytes) {
    if (!port_.isOpen()) {  // closed, or open for a probe only
        throw CommError(Kind::NotOpen, device_, QStringLiteral("the port is not open"));
    }
    if (lost_) {
        throw CommError(Kind::Io, lostFault_);
    }
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // Straight to the device while nothing of Qt's own is queued ahead: Qt's write path
    // switches its write notifier on and off around every frame, and each switch wakes the
    // event loop, before the first byte has left. Whatever the device does not take at once,
    // and any failure, goes the usual way below, which reports it as before.
    if (port_.bytesToWrite() == 0) {
        const int fd = port_.handle();
        while (sent < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.constData() + sent,
                                        static_cast<std::size_t>(bytes.size() - sent));
            if (put > 0) {
                sent += put;
            } else if (put == 0 || errno != EINTR) {
                break;
            }
        }
        if (sent == bytes.size()) {
            return;
        }
    }
#endif
    const QByteArray rest = sent == 0 ? bytes : bytes.mid(sent);
    const qint64 written = port_.write(rest);
    // Qt would send on its next pass through the event loop; the radio is waiting now.
    const bool flushed = port_.flush();
    if (lost_) {
        throw CommError(Kind::Io, lostFault_);
    }
    if (written != rest.size() || !flushed) {
        const PortLoss loss = lossNow();
        throw CommError(Kind::Io, lostNow(loss == PortLoss::None ? PortLoss::Stopped : loss));
    }
}

QByteArray SerialCommControl::Input() {
    if (!port_.isOpen()) {
        return {};
    }
    // Exactly what is buffered: readAll() would allocate a whole read chunk (32 KiB) for the
    // few bytes of an answer, on every receive event.
    const qint64 count = port_.bytesAvailable();
    if (count <= 0) {
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    const qint64 got = port_.read(bytes.data(), count);
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
}

QByteArray SerialCommControl::Peek() {
    if (!port_.isOpen()) {
        return {};
    }
    return port_.peek(port_.bytesAvailable());
}

int SerialCommControl::InBufferCount() const {
    return port_.isOpen() ? static_cast<int>(port_.bytesAvailable()) : 0;
}

void SerialCommControl::onReadyRead() {
    changedSinceRaise_ = true;
    scheduleCheck();
}

bool SerialCommControl::thresholdReached() const {
    return PortOpen() && threshold_ > 0 && port_.bytesAvailable() >= threshold_;
}

// Qt 6.4 reports a vanished device (cable pulled, adapter unplugged, the far side of a
// pseudo-terminal closed) as read errors that repeat for as long as the port stays open. The
// first one closes the port and is reported once; the close waits for the event loop, since
// this runs inside the port's own read notification.
void SerialCommControl::onErrorOccurred(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::NoError:
        // Answers to a call of ours, not news from the device.
        case QSerialPort::OpenError:
        case QSerialPort::NotOpenError:
        case QSerialPort::UnsupportedOperationError:
        case QSerialPort::TimeoutError:
            return;
        default:
            break;
    }
    if (opening_ || closing_ || lost_ || !port_.isOpen()) {
        return;
    }
    PortLoss loss = lossNow();
    if (loss == PortLoss::None) {
        if (error == QSerialPort::ReadError) {
            // A read that found nothing, the line still up (another program with the device
            // open took the bytes first): no data, not a lost port.
            port_.clearError();
            return;
        }
        loss = PortLoss::Stopped;
    }
    lost_ = true;
    lostFault_ = lostNow(loss);
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this, [this, generation] { finishLoss(generation); }, Qt::QueuedConnection);
}

PortLoss SerialCommControl::lossNow() const {
#ifdef Q_OS_UNIX
    return stateLoss(device_, port_.handle());
#else
    return PortLoss::None;
#endif
}

namespace {

// The programs of both lists, each once, in the order first seen.
QList<ProcessRef> together(QList<ProcessRef> first, const QList<ProcessRef>& then) {
    for (const ProcessRef& process : then) {
        const bool known = std::any_of(first.cbegin(), first.cend(), [&](const ProcessRef& seen) {
            return seen.pid == process.pid;
        });
        if (!known) {
            first << process;
        }
    }
    return first;
}

}  // namespace

QList<ProcessRef> SerialCommControl::otherOpeners() const {
    if (!PortOpen()) {
        return {};
    }
    return together(otherProcessesUsing(device_),
                    watch_.recent(PortWatch::kRecentMs).openers);
}

bool SerialCommControl::othersOpened() const {
    return PortOpen() && watch_.recent(PortWatch::kRecentMs).opened;
}

// A port whose reads or writes fail while another program uses the device is that program's
// doing as likely as the cable's: the fault carries who has or had it open lately.
PortFault SerialCommControl::lostNow(PortLoss loss) const {
    PortFault fault = lostFault(device_, loss);
    const PortWatch::Seen seen = watch_.recent(PortWatch::kRecentMs);
    fault.alsoOpenIn = together(fault.alsoOpenIn, seen.openers);
    fault.othersOpened = seen.opened;
    fault.advice = adviceFor(fault);
    return fault;
}

void SerialCommControl::finishLoss(quint64 generation) {
    if (generation != generation_ || !lost_) {
        return;  // closed (and maybe reopened) by the owner meanwhile
    }
    const PortFault fault = lostFault_;
    close();
    emit PortLost(fault);
}

void SerialCommControl::scheduleCheck() {
    // Bytes of an answer trickle in one notification at a time; until the threshold is met a
    // check would find nothing to raise, and the next notification or threshold asks again.
    if (checkPending_ || !thresholdReached()) {
        return;
    }
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &SerialCommControl::checkThreshold, Qt::QueuedConnection);
}

// Raised from a queued call, never from inside readyRead: Qt does not emit readyRead again
// while a slot of it is still running, so a handler waiting in a message box would otherwise
// never hear of the bytes that arrive meanwhile.
void SerialCommControl::checkThreshold() {
    checkPending_ = false;
    if (!thresholdReached()) {
        return;
    }
    changedSinceRaise_ = false;
    commEvent_ = kEventReceive;
    const QPointer<SerialCommControl> self(this);
    emit OnComm();
    if (self.isNull()) {
        return;
    }
    // The handler may have left bytes behind and changed the threshold. Looking again only
    // when something changed keeps a handler that takes nothing from spinning the loop.
    if (changedSinceRaise_) {
        scheduleCheck();
    }
}

}  // namespace tavrel

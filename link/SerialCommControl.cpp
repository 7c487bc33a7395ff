#include "SerialCommControl.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <cerrno>

#include "PortDiagnosis.h"
#include "PortMapping.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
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

#ifdef Q_OS_LINUX
// Asks the driver to hand received bytes on at once instead of batching them (USB adapters
// otherwise hold them back for several milliseconds). Not every driver knows the flag, a
// pseudo-terminal for one; the port works without it, so a refusal is passed over silently.
void requestLowLatency(int fd) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) {
        return;
    }
    info.flags |= ASYNC_LOW_LATENCY;
    (void)::ioctl(fd, TIOCSSERIAL, &info);
}
#endif

}  // namespace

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

SerialCommControl::SerialCommControl(QObject* parent) : CommControl(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialCommControl::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialCommControl::onErrorOccurred);
}

SerialCommControl::~SerialCommControl() { close(); }

void SerialCommControl::setCommPort(int number) {
    if (port_.isOpen()) {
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

bool SerialCommControl::PortOpen() const { return port_.isOpen() && !lost_; }

void SerialCommControl::setPortOpen(bool open) {
    if (open) {
        this->open();
    } else {
        close();
    }
}

void SerialCommControl::setDevicePath(const QString& path) {
    if (port_.isOpen()) {
        throw CommError(Kind::BadSetting, device_,
                        QStringLiteral("the device cannot change while the port is open"));
    }
    devicePath_ = path;
}

void SerialCommControl::open() {
    if (port_.isOpen() && !lost_) {
        return;
    }
    if (lost_) {
        close();  // the device went away under the old open; this open decides anew
    }
    device_ = devicePath_.isEmpty() ? portDeviceName(commPort_) : devicePath_;
    if (device_.isEmpty()) {
        throw CommError(Kind::BadSetting, QString(),
                        QStringLiteral("port number %1 has no serial device").arg(commPort_));
    }
#ifdef Q_OS_UNIX
    // A device that is not there fails at once. Qt would first take a lock file for it and
    // remove it again, which makes probing 99 numbers take tens of milliseconds.
    struct stat node {};
    if (::stat(QFile::encodeName(device_).constData(), &node) != 0 && errno == ENOENT) {
        throw CommError(Kind::NotFound, device_, qt_error_string(ENOENT));
    }
#endif
    port_.setPortName(device_);
    applySettings();
    port_.clearError();

    opening_ = true;
    errno = 0;
    const bool opened = port_.open(QIODevice::ReadWrite);
    const int savedErrno = errno;
    if (!opened) {
        opening_ = false;
        const CommError failure =
            diagnoseOpenFailure({device_, savedErrno, port_.error(), port_.errorString()});
        port_.clearError();
        throw failure;
    }
    discardLeftovers();
#ifdef Q_OS_LINUX
    requestLowLatency(port_.handle());
#endif
    port_.clearError();
    opening_ = false;
    lost_ = false;
    lostReason_.clear();
    ++generation_;
    changedSinceRaise_ = false;
}

void SerialCommControl::close() {
    ++generation_;  // a loss noticed before this close is not reported
    const bool lost = lost_;
    lost_ = false;
    if (port_.isOpen()) {
        closing_ = true;
#ifdef Q_OS_UNIX
        // Qt puts the device's earlier settings back at close, and they apply at once: a byte
        // still on its way out (the end byte of a run) would go at the wrong speed.
        if (!lost) {
            while (::tcdrain(port_.handle()) != 0 && errno == EINTR) {
            }
        }
#endif
        port_.close();
        closing_ = false;
    }
    port_.clearError();
}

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
    if (!port_.isOpen()) {
        throw CommError(Kind::NotOpen, device_, QStringLiteral("the port is not open"));
    }
    if (lost_) {
        throw CommError(Kind::Io, device_, lostReason_);
    }
    const qint64 written = port_.write(bytes);
    // Qt would send on its next pass through the event loop; the radio is waiting now.
    const bool flushed = port_.flush();
    if (lost_) {
        throw CommError(Kind::Io, device_, lostReason_);
    }
    if (written != bytes.size() || !flushed) {
        throw CommError(Kind::Io, device_, port_.errorString());
    }
}

QByteArray SerialCommControl::Input() {
    if (!port_.isOpen()) {
        return {};
    }
    return port_.readAll();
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
    lost_ = true;
    lostReason_ = QStringLiteral("lost %1: %2").arg(device_, port_.errorString());
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this, [this, generation] { finishLoss(generation); }, Qt::QueuedConnection);
}

void SerialCommControl::finishLoss(quint64 generation) {
    if (generation != generation_ || !lost_) {
        return;  // closed (and maybe reopened) by the owner meanwhile
    }
    const QString reason = lostReason_;
    close();
    emit PortLost(reason);
}

void SerialCommControl::scheduleCheck() {
    if (checkPending_) {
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
    if (!PortOpen() || threshold_ <= 0 || port_.bytesAvailable() < threshold_) {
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

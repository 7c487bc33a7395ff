/*
 * Asks the driver about an open descriptor through tcgetattr and ioctl, and looks up a device's
 * entry in sysfs. The functions that take a descriptor report the state as unknown unless the
 * system call succeeds, so defaults are not mistaken for readings. The sysfs functions take a
 * device path and need no open port; they find the entry through ttyName. Nothing is kept between
 * calls.
 */
#include "LineDoctor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace tavrel {

namespace {

#ifdef Q_OS_LINUX
// A speed_t holds a code, not a rate, so it has to be looked up. B0 gives 0; a code outside the
// table, such as B921600, gives -1.
int baudOf(speed_t speed) {
    struct Known {
        speed_t code;
        int baud;
    };
    static constexpr Known kSpeeds[] = {
        {B0, 0},         {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},
        {B150, 150},     {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},
        {B1800, 1800},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
        {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    };
    for (const Known& known : kSpeeds) {
        if (known.code == speed) {
            return known.baud;
        }
    }
    return -1;
}

// CSIZE masks a field of several bits, so its value is compared whole instead of testing single
// bits. CS8 is the value left for the default.
int dataBitsOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
        case CS5:
            return 5;
        case CS6:
            return 6;
        case CS7:
            return 7;
        default:
            return 8;
    }
}

// PARODD means nothing while PARENB is clear, so PARENB is tested first.
char parityOf(tcflag_t cflag) {
    if ((cflag & PARENB) == 0) {
        return 'N';
    }
    const bool odd = (cflag & PARODD) != 0;
#ifdef CMSPAR
    // CMSPAR changes what PARODD selects: mark when set, space when clear. Tested after odd and
    // even, mark parity would be reported as 'O'.
    if ((cflag & CMSPAR) != 0) {
        return odd ? 'M' : 'S';
    }
#endif
    return odd ? 'O' : 'E';
}
#endif

// The tty's own name below the class directory: /dev/ttyUSB0 and a link to it both give
// ttyUSB0.
QString ttyName(const QString& device) {
    // canonicalFilePath() is empty for a path that does not exist; the last part of the path as
    // given then serves as the name.
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
}

}  // namespace

LineReadback readLineSettings(int fd) {
    LineReadback line;
#ifdef Q_OS_LINUX
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        // errno is read before any other system call can overwrite it.
        line.error = QString::fromLocal8Bit(std::strerror(errno));
        return line;
    }
    line.known = true;
    line.inputBaud = baudOf(::cfgetispeed(&settings));
    line.outputBaud = baudOf(::cfgetospeed(&settings));
    line.dataBits = dataBitsOf(settings.c_cflag);
    line.parity = parityOf(settings.c_cflag);
    line.stopBits = (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
    // One flag is enough to make this false: ICRNL alone turns a received CR into LF and would
    // alter binary data. IXON and IXOFF are left out here and reported as softwareFlow.
    line.raw = (settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) == 0 &&
               (settings.c_oflag & OPOST) == 0 &&
               (settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK)) == 0;
    line.hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
    line.softwareFlow = (settings.c_iflag & (IXON | IXOFF)) != 0;
    line.receiverOn = (settings.c_cflag & CREAD) != 0;
#else
    (void)fd;
    line.error = QStringLiteral("not told on this system");
#endif
    return line;
}

LowLatency lowLatencyState(int fd) {
#ifdef Q_OS_LINUX
    serial_struct info{};
    // A driver that does not answer TIOCGSERIAL gives Unknown, which callers can tell from a flag
    // that is Off.
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) {
        return LowLatency::Unknown;
    }
    return (info.flags & ASYNC_LOW_LATENCY) != 0 ? LowLatency::On : LowLatency::Off;
#else
    (void)fd;
    return LowLatency::Unknown;
#endif
}

ModemLines readModemLines(int fd) {
    ModemLines lines;
#ifdef Q_OS_LINUX
    int state = 0;
    if (::ioctl(fd, TIOCMGET, &state) != 0) {
        return lines;
    }
    lines.known = true;
    lines.dtr = (state & TIOCM_DTR) != 0;
    lines.rts = (state & TIOCM_RTS) != 0;
    lines.cts = (state & TIOCM_CTS) != 0;
    lines.dsr = (state & TIOCM_DSR) != 0;
    lines.cd = (state & TIOCM_CD) != 0;
#else
    (void)fd;
#endif
    return lines;
}

QString kernelDriver(const QString& device, const QString& ttyClass) {
    // The driver entry is a link, and the last part of its target is the driver's name. Where the
    // link is missing the resolved path is empty, and so is the result.
    const QString driver =
        QFileInfo(QStringLiteral("%1/%2/device/driver").arg(ttyClass, ttyName(device)))
            .canonicalFilePath();
    return driver.isEmpty() ? QString() : QFileInfo(driver).fileName();
}

QString latencyTimerPath(const QString& device, const QString& ttyClass) {
    const QString path =
        QStringLiteral("%1/%2/device/latency_timer").arg(ttyClass, ttyName(device));
    return QFileInfo::exists(path) ? path : QString();
}

std::optional<int> latencyTimerMs(const QString& device, const QString& ttyClass) {
    const QString path = latencyTimerPath(device, ttyClass);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    // The file's text "16\n" gives 16. The ok flag keeps text that is no number from passing as a
    // timer of 0 ms.
    const int value = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace tavrel

#pragma once

#include <QString>
#include <optional>

namespace tavrel {

/**
 * What the serial layer can tell about a line beyond whether it opens, for the cable doctor's
 * examination: the settings the driver holds (read back, not assumed), the low-latency flag,
 * the adapter's latency timer and kernel driver from sysfs, and the modem lines. Each reads
 * the system once and changes nothing. On systems other than Linux they tell nothing.
 */

/** The line settings in effect on an open descriptor, as the driver reports them back. */
struct LineReadback {
    bool known = false;
    QString error;       // why they could not be read; empty when known
    int inputBaud = -1;  // -1: a speed that has no standard number
    int outputBaud = -1;
    int dataBits = 0;
    char parity = 'N';  // N, E, O, M or S
    int stopBits = 1;
    bool raw = false;           // no line editing, local echo, signals or byte translation
    bool hardwareFlow = false;  // RTS/CTS
    bool softwareFlow = false;  // XON/XOFF
    bool receiverOn = false;    // the receiver is enabled (CREAD)
};
LineReadback readLineSettings(int fd);

/** The driver's low-latency flag (ASYNC_LOW_LATENCY). Unknown: the driver has no such flag. */
enum class LowLatency { Unknown, On, Off };
LowLatency lowLatencyState(int fd);

/** The modem lines' state (TIOCMGET); known is false where the device reports none. */
struct ModemLines {
    bool known = false;
    bool dtr = false;
    bool rts = false;
    bool cts = false;
    bool dsr = false;
    bool cd = false;
};
ModemLines readModemLines(int fd);

/**
 * The kernel driver of a serial device (ch341-uart, ftdi_sio, serial8250, ...) from its entry
 * below ttyClass; a link is looked up as the device it leads to. Empty for a device without
 * one, such as a pseudo-terminal.
 */
QString kernelDriver(const QString& device,
                     const QString& ttyClass = QStringLiteral("/sys/class/tty"));

/**
 * Where the adapter exposes the time it holds received bytes before handing them on (FTDI's
 * latency_timer, in ms); empty when it exposes none.
 */
QString latencyTimerPath(const QString& device,
                         const QString& ttyClass = QStringLiteral("/sys/class/tty"));
/** The latency timer's value in ms; nothing when there is none or it cannot be read. */
std::optional<int> latencyTimerMs(const QString& device,
                                  const QString& ttyClass = QStringLiteral("/sys/class/tty"));

}  // namespace tavrel

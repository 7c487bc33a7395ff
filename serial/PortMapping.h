#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tavrel {

/** The port numbers the program knows, COM1..COM99: the dialog probes them, PORT takes them. */
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 99;

/** Whether number is one of COM1..COM99. */
constexpr bool isPortNumber(int number) { return number >= kFirstPort && number <= kLastPort; }

/** How the window, the command line and every message name a port: "COM" + number. */
inline constexpr char kPortNamePrefix[] = "COM";
QString portName(int number);

/**
 * The serial device behind port number `number` (COM1..COM99). On Windows it is "COMn". On
 * Linux and other Unix systems the mapping is fixed by kind and index of the device:
 *   COM1-32  /dev/ttyS0-31     COM33-64  /dev/ttyUSB0-31
 *   COM65-96 /dev/ttyACM0-31   COM97-99  /dev/ttyAMA0-2
 * A number outside 1..99 has no device: the result is empty.
 */
QString portDeviceName(int number);

/**
 * The fixed mapping in words, for help texts: "COM1-32 are /dev/ttyS0-31, COM33-64
 * /dev/ttyUSB0-31, ..."; empty where the device name is the port name (Windows).
 */
QString portMappingSummary();

/** Where the system keeps the stable names of serial devices (/dev/serial/by-id, by-path). */
QStringList systemStableNameDirectories();

/** Where the package puts the udev rule that lets the logged-in user open programming cables. */
inline constexpr char kUdevRulePath[] = "/usr/lib/udev/rules.d/70-tavrel-cables.rules";

/**
 * Where port numbers and names lead: the device behind each port number, and the directories
 * of stable names, under which another program may have opened (and locked) a device. The
 * system's by default; a bench that puts pseudo-terminals behind port numbers gives its own.
 */
struct PortNaming {
    /** The device of a port number; empty when the number has none. */
    std::function<QString(int)> deviceOf = portDeviceName;
    QStringList stableNameDirectories = systemStableNameDirectories();
    /** Where the rule that grants the ports to the user is looked for, for the advice. */
    QString udevRulePath = QString::fromLatin1(kUdevRulePath);

    QString deviceName(int number) const { return deviceOf ? deviceOf(number) : QString(); }
};

}  // namespace tavrel

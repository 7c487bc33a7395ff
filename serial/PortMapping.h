#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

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
 * The environment variable that puts devices outside the fixed mapping behind port numbers: a
 * comma-separated list of COMn=PATH entries (n 1..99, COM in any case), such as
 * "COM5=/dev/rfcomm0,COM6=/dev/pts/7". A Bluetooth serial device, a network-serial
 * pseudo-terminal or an adapter whose driver names its devices in its own way then has a
 * number the window can use.
 */
inline constexpr char kPortDevicesVariable[] = "TAVREL_PORT_DEVICES";

/** What a TAVREL_PORT_DEVICES value says: the devices it puts behind numbers, and what not. */
struct PortDevices {
    /** The device of each number an entry names, by number. */
    std::map<int, QString> devices;
    /** Each entry that was ignored, quoted, with why; for the one warning. */
    QStringList ignored;
};

/**
 * Reads a TAVREL_PORT_DEVICES value. Blanks around an entry are dropped and empty entries
 * pass unremarked. Ignored: an entry that is not COMn=PATH with n 1..99 and a PATH, a second
 * entry for a number, and a second number for a device (the first entry stands in both
 * cases, so that a device has one number).
 */
PortDevices parsePortDevices(const QString& value);

/**
 * The entries of this process's TAVREL_PORT_DEVICES, read anew at each call. The first time
 * a value with ignored entries is read, they are named in one warning on standard error.
 */
PortDevices environmentPortDevices();

/**
 * The serial device behind port number `number` (COM1..COM99): the device a
 * TAVREL_PORT_DEVICES entry gives it, otherwise that of the fixed mapping. On Windows the fixed
 * device is "COMn". On Linux and other Unix systems it is fixed by kind and index of the
 * device:
 *   COM1-32  /dev/ttyS0-31     COM33-64  /dev/ttyUSB0-31
 *   COM65-96 /dev/ttyACM0-31   COM97-99  /dev/ttyAMA0-2
 * A number outside 1..99 has no device: the result is empty.
 */
QString portDeviceName(int number);

/**
 * The mapping in words, for help texts: "COM1-32 are /dev/ttyS0-31, COM33-64
 * /dev/ttyUSB0-31, ...", then the TAVREL_PORT_DEVICES entries if there are any ("; by
 * TAVREL_PORT_DEVICES COM5 is /dev/rfcomm0"). Without entries, empty where the device name is
 * the port name (Windows).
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

/**
 * The port number whose device `device` is, under naming: the number whose device has the
 * same path, or else the same canonical path (links such as /dev/serial/by-id/... resolved
 * on both sides). A stable name may be given short, as "by-id/NAME". The lowest such number
 * when several lead there; nothing when none does.
 */
std::optional<int> portNumberOf(const QString& device, const PortNaming& naming = {});

}  // namespace tavrel

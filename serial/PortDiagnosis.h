#pragma once

#include <QSerialPort>
#include <QString>

#include "CommError.h"

namespace tavrel {

/**
 * Why a serial device would not open, told once for every front end: the serial layer builds
 * the CommError here, and the window's box and the command-line tool only word what it says.
 */

/** Owner, group and mode of the device node at path; known is false when it cannot be told. */
DeviceAccess deviceAccess(const QString& path);
/** The group that owns the device node at path, by name; empty when it cannot be told. */
QString deviceGroupName(const QString& path);
/**
 * The reason given for a refused open: the system's text, and who may open the device ("...
 * (/dev/ttyUSB0 belongs to group dialout)", "... (only its owner root may open /dev/ttyUSB0)").
 */
QString permissionReason(const QString& path, const QString& systemReason,
                         const DeviceAccess& access);

/** Where the package puts the udev rule that lets the logged-in user open programming cables. */
inline constexpr char kUdevRulePath[] = "/usr/lib/udev/rules.d/70-tavrel-cables.rules";

/** What the serial layer saw of an open that failed. */
struct OpenAttempt {
    QString device;
    int savedErrno = 0;  // errno right after the open; 0 when the system set none
    QSerialPort::SerialPortError error = QSerialPort::UnknownError;
    QString qtReason;  // Qt's text for the failure
};

/**
 * The failure of an open, with kind NotFound, Busy, Permission, BadSetting or Io, the device
 * and the system's reason; a refused open also carries who may open the device.
 */
CommError diagnoseOpenFailure(const OpenAttempt& attempt);

/** What the technician can do about a port that would not open. */
enum class PortAdvice {
    None,               // nothing to add to the reason
    CheckAdapter,       // absent: plug the adapter in, or name another port
    CloseOtherProgram,  // busy
    JoinGroup,          // refused, and members of the device's group may use it
    UdevRule,           // refused, and only the owner may open it (or the group is root)
    AskAdministrator,   // refused, and nothing more is known
};

/**
 * The advice for a failed open; JoinGroup names error.access().group. Joining the group root
 * is never advised: that would hand out the administrator's rights for a serial cable.
 */
PortAdvice adviceFor(const CommError& error);

}  // namespace tavrel

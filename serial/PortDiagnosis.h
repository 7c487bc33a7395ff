#pragma once

#include <QSerialPort>
#include <QString>

#include "CommError.h"
#include "PortMapping.h"

namespace tavrel {

/**
 * Why a serial device would not open or went away, told once for every front end: the serial
 * layer builds the PortFault here, and the window's box and the command-line tool only word it.
 */

/** Owner, group and mode of the device node at path; known is false when it cannot be told. */
DeviceAccess deviceAccess(const QString& path);
/** The group that owns the device node at path, by name; empty when it cannot be told. */
QString deviceGroupName(const QString& path);

/** Whether the package's udev rule is in place at path (PortNaming::udevRulePath). */
bool udevRuleInstalled(const QString& path);

/** What the serial layer saw of an open that failed. */
struct OpenAttempt {
    QString device;
    int savedErrno = 0;  // errno right after the open; 0 when the system set none
    QSerialPort::SerialPortError error = QSerialPort::UnknownError;
    QString qtReason;  // Qt's text for the failure, used only where errno tells nothing
    QString udevRulePath = QString::fromLatin1(kUdevRulePath);  // where the cable rule lives
};

/**
 * The failure of an open, with kind NotFound, Busy, Permission, BadSetting or Io and the fault
 * as seen: a refused open carries who may open the device, a busy one who holds it.
 */
CommError diagnoseOpenFailure(const OpenAttempt& attempt);

/**
 * A port held by holder (a lock file, a flock, the exclusive mode), with the other programs
 * that have it open named apart.
 */
CommError busyFailure(const QString& device, const PortHolder& holder);

/** The port that went away as loss tells, with any other program that has it open. */
PortFault lostFault(const QString& device, PortLoss loss);

/**
 * The advice for a fault: JoinGroup names fault.access.group, and is LogInAgain where the user
 * joined it after this program started. Joining the group root is never advised: that would
 * hand out the administrator's rights for a serial cable.
 */
PortAdvice adviceFor(const PortFault& fault);

/** The programs other than this one that have device open. */
QList<ProcessRef> otherProcessesUsing(const QString& device);

}  // namespace tavrel

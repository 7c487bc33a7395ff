#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "CommError.h"

namespace tavrel {

/**
 * The two conventions by which serial programs on Unix keep out of each other's way: lock
 * files named LCK..<device> in the shared lock directories, and an advisory flock on the
 * device itself. The serial layer honours both before it opens a port, and takes the flock
 * while it holds one.
 */

/** A live program holding a port through a lock file. */
struct PortLockHolder {
    bool held = false;
    qint64 pid = 0;
    QString process;     // the holder's command name where the system tells; may be empty
    QString lockFile;    // the file that says so
    bool stale = false;  // its process has ended, but the file could not be removed
};

/** The directories lock files are looked for in, in the order other programs use them. */
QStringList lockDirectories();

/**
 * The lock file name of device: "LCK.." and the device's path below /dev with '/' as '_'
 * (LCK..ttyUSB0, LCK..pts_3). Symbolic links are followed first, so a stable name such as
 * /dev/serial/by-id/... is locked as the device it leads to.
 */
QString lockFileName(const QString& device);

/**
 * The process id a lock file holds: ten characters of text ("      1234\n", as terminal
 * programs write it; any text that starts with the number) or a binary int of four bytes.
 * 0 when the content holds none.
 */
qint64 lockFilePid(const QByteArray& content);

/**
 * The lock file name of name as another program opened it, links not followed:
 * /dev/serial/by-id/usb-X gives LCK..serial_by-id_usb-X, a link /dev/ttyUSB1 LCK..ttyUSB1.
 */
QString lockFileNameAsGiven(const QString& name);

/**
 * Every lock file name another program may have used for device: the name as given, the name
 * of the device it leads to (ours, lockFileName) and that of every stable name of the device in
 * stableNameDirectories.
 */
QStringList lockFileNames(const QString& device, const QStringList& stableNameDirectories);

/**
 * Looks for lock files of device, under every name of lockFileNames, in the lock directories. A
 * lock of a process that is alive (under any user), one that cannot be read, or one without a pid
 * made in the last few seconds (its program has yet to write it) means the port is held, and is
 * left as it is. A lock whose process is gone, or without a pid for longer, is removed.
 */
PortLockHolder findPortLock(const QString& device, const QStringList& stableNameDirectories);

/**
 * Takes an exclusive advisory lock on the open descriptor without waiting. False when another
 * open of the device holds one; a descriptor that knows no flock counts as taken.
 */
bool takeDeviceFlock(int fd);

/**
 * The processes that have device open, where the system lets us see them (all of them for
 * root, our own user's otherwise). Only asked after an open was refused as busy.
 */
QList<ProcessRef> processesUsing(const QString& device);
/** Of the processes among, those that have device open, told as processesUsing tells them. */
QList<ProcessRef> processesUsing(const QString& device, const QList<qint64>& among);

/**
 * The process that holds an flock on device, from the system's table of locks (/proc/locks);
 * pid 0 when none is listed.
 */
ProcessRef flockHolder(const QString& device);

/** The command name of process pid, such as "minicom"; empty when the system does not tell. */
QString processName(qint64 pid);

}  // namespace tavrel

/*
 * Turns a port fault that has already been diagnosed into English for someone at a terminal.
 * describePortError builds the whole message: the port and its device, then the reason from
 * portFaultReason, then the advice from portFaultAdvice. The reason follows the fault's kind and
 * the advice its separate advice value, so one can change without the other. The functions keep no
 * state and open nothing; their result depends on the fault and names passed in.
 */
#include "PortErrorText.h"

#include <QStringList>

#include "PortDiagnosis.h"

namespace tavrel::cli {

namespace {

using FaultKind = PortFault::Kind;
using By = PortHolder::By;

// An empty name leaves just the number: "process 812", or "process 812 (minicom)" when the name is
// known. The name is put in last, so a percent sign in it is not taken for a place marker.
QString processText(const ProcessRef& process) {
    return process.name.isEmpty() ? QStringLiteral("process %1").arg(process.pid)
                                  : QStringLiteral("process %1 (%2)").arg(process.pid).arg(process.name);
}

// A pid of 0 or less means that the holder is not known.
QString holderText(const PortHolder& holder) {
    return holder.process.pid > 0 ? processText(holder.process) : QStringLiteral("another program");
}

// Words each kind of holder by how it keeps the port. Unknown and Nobody leave the switch for the
// general sentence at the end, so the reason is not empty even when nothing is known of the
// holder.
QString busyReason(const PortFault& fault) {
    const PortHolder& holder = fault.holder;
    switch (holder.by) {
        case By::LockFile:
            // The process of a stale lock has ended, so it is told by its number alone and the
            // port is not called in use.
            if (holder.stale) {
                return QStringLiteral(
                           "the lock file %1 of process %2, which has ended, cannot be "
                           "removed by this user")
                    .arg(holder.lockFile)
                    .arg(holder.process.pid);
            }
            // Both values go in with one arg call, which does not look for markers inside the text
            // it has just inserted; a process name holding "%2" stays as it is.
            return QStringLiteral("in use by %1, which holds the lock file %2")
                .arg(holderText(holder), holder.lockFile);
        case By::Flock:
            return QStringLiteral("in use by %1, which holds a lock on the device (flock)")
                .arg(holderText(holder));
        case By::Exclusive:
            return QStringLiteral("in use by %1, which holds the device in exclusive mode")
                .arg(holderText(holder));
        case By::Unknown:
        case By::Nobody:
            break;
    }
    return QStringLiteral("in use by another program");
}

// Gives as much detail as is known of the device's rights. Without them, or without a group name,
// only "permission denied" is left; otherwise a device of group dialout gives "permission denied
// (/dev/ttyUSB0 belongs to group dialout)".
QString permissionReason(const PortFault& fault) {
    const DeviceAccess& access = fault.access;
    const QString denied = QStringLiteral("permission denied");
    if (!access.known || access.group.isEmpty()) {
        return denied;
    }
    // Neither group nor others may use the device, as with mode 0600, so naming the group would
    // tell the reader nothing useful.
    if (!access.groupMayUse && !access.othersMayUse) {
        return QStringLiteral("%1 (only its owner %2 may open %3)")
            .arg(denied, access.owner, fault.device);
    }
    if (access.groupMayUse && access.group == QLatin1String("root")) {
        return QStringLiteral("%1 (only %2 and the members of group root may open %3)")
            .arg(denied, access.owner, fault.device);
    }
    return QStringLiteral("%1 (%2 belongs to group %3)").arg(denied, fault.device, access.group);
}

// A loss without a kind of its own falls back to the system's text, and to a fixed phrase if that
// is empty too, so this gives some reason in each case.
QString lossReason(const PortFault& fault) {
    switch (fault.loss) {
        case PortLoss::Removed:
            return QStringLiteral("the device was removed");
        case PortLoss::HungUp:
            return QStringLiteral("the device hung up (the far end closed the line)");
        case PortLoss::DeviceError:
            return QStringLiteral("the device reports an error");
        case PortLoss::Stopped:
            return QStringLiteral("the device stopped working");
        case PortLoss::None:
            break;
    }
    return fault.systemText.isEmpty() ? QStringLiteral("the port failed") : fault.systemText;
}

}  // namespace

QString describeProcesses(const QList<ProcessRef>& processes) {
    QStringList names;
    for (const ProcessRef& process : processes) {
        names << processText(process);
    }
    return names.join(QStringLiteral(", "));
}

// Can return an empty string, when the kind is Setup or None, the system gave no text and no other
// process has the port open. Callers test for that before they add punctuation.
QString portFaultReason(const PortFault& fault) {
    QString reason;
    switch (fault.kind) {
        case FaultKind::Absent:
            // Absent covers two cases: a device node with nothing behind it, and no node at all.
            reason = fault.nodeExists ? QStringLiteral("no hardware answers behind the device")
                                      : QStringLiteral("no such device");
            break;
        case FaultKind::Busy:
            reason = busyReason(fault);
            break;
        case FaultKind::NoPermission:
            reason = permissionReason(fault);
            break;
        case FaultKind::Lost:
            reason = lossReason(fault);
            break;
        case FaultKind::Setup:
        case FaultKind::None:
            reason = fault.systemText;
            break;
    }
    // Added whatever the kind of fault, since processes can have the device open without being
    // what refused it.
    if (!fault.alsoOpenIn.isEmpty()) {
        reason += QStringLiteral("; also open in ") + describeProcesses(fault.alsoOpenIn);
    }
    return reason;
}

// An empty result means there is no advice. Later lines of a text carry their own indent, two
// spaces for prose and four for a command, to line up under the two spaces that describePortError
// puts before the first line.
QString portFaultAdvice(const PortFault& fault) {
    switch (fault.advice) {
        case PortAdvice::CheckAdapter:
            return QStringLiteral(
                "Check that the cable's adapter is plugged in and that PORT names it.");
        case PortAdvice::CloseHolder: {
            // The program to close is the holder when the port is busy; for another kind of fault
            // it is the list of processes that also have the device open.
            const bool held = fault.kind == FaultKind::Busy;
            const QString who = held ? holderText(fault.holder) : describeProcesses(fault.alsoOpenIn);
            return QStringLiteral("Close %1 (or its window) and try again.").arg(who);
        }
        case PortAdvice::RemoveStaleLock:
            return QStringLiteral(
                       "The program that left it has ended. Remove the lock file with\n"
                       "    sudo rm %1\n"
                       "  and try again.")
                .arg(fault.holder.lockFile);
        case PortAdvice::JoinGroup:
            // The one arg call fills both places of %1, so the sentence and the command name the
            // same group. $USER is left for the shell to replace.
            return QStringLiteral(
                       "Members of group %1 may use it. Join the group with\n"
                       "    sudo usermod -aG %1 $USER\n"
                       "  then log out and log in again (the new group counts from the next "
                       "login).")
                .arg(fault.access.group);
        case PortAdvice::LogInAgain:
            return QStringLiteral(
                       "You are a member of group %1, but this session began before you "
                       "joined it: log out and log in again.")
                .arg(fault.access.group);
        case PortAdvice::InstallUdevRule:
            return QStringLiteral(
                       "Joining a group does not help. The Tavrel package's udev rule (%1) lets\n"
                       "  the user logged in at the desk open USB programming cables: install the\n"
                       "  package, then unplug the cable and plug it in again. For other devices\n"
                       "  ask the administrator.")
                .arg(QLatin1String(kUdevRulePath));
        case PortAdvice::ReplugCable:
            return QStringLiteral(
                       "Joining a group does not help. The udev rule (%1) is installed and\n"
                       "  applies when the cable is plugged in: unplug the cable and plug it in\n"
                       "  again. For other devices ask the administrator.")
                .arg(QLatin1String(kUdevRulePath));
        case PortAdvice::AskAdministrator:
            return QStringLiteral("Ask the administrator for the right to use the device.");
        case PortAdvice::ReconnectCable:
            return QStringLiteral("Was the cable pulled? Plug it in again and try again.");
        case PortAdvice::None:
            break;
    }
    return {};
}

QString describePortError(const CommError& error, const QString& portName) {
    const PortFault& fault = error.fault();
    QString text = QStringLiteral("cannot open %1").arg(portName);
    // The name may already hold the device: "COM33 (/dev/ttyUSB0)" stays as it is, while plain
    // "COM33" gets " (/dev/ttyUSB0)" after it.
    if (!fault.device.isEmpty() && !portName.contains(fault.device)) {
        text += QStringLiteral(" (") + fault.device + QLatin1Char(')');
    }
    const QString reason = portFaultReason(fault);
    // An empty reason leaves out the colon as well, and empty advice below leaves out its line.
    if (!reason.isEmpty()) {
        text += QStringLiteral(": ") + reason;
    }
    const QString advice = portFaultAdvice(fault);
    if (!advice.isEmpty()) {
        text += QStringLiteral("\n  ") + advice;
    }
    return text;
}

}  // namespace tavrel::cli

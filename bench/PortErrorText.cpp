/*
 * Builds the text a technician sees when a port cannot be used, from the values a PortFault
 * carries. describePortError() puts it together: a headline with the port, the reason from
 * portFaultReason(), and the advice from portFaultAdvice() on an indented line. The reason follows
 * the case that caseOf() finds and the advice follows fault.advice, so the two are chosen apart
 * and a new fault may need an entry in both switches. Either part may come back empty and is then
 * left out with its separator. The functions share no state and need no order of calls.
 */
#include "PortErrorText.h"

#include <QStringList>

#include "PortDiagnosis.h"
#include "PortFaultCase.h"

namespace tavrel::bench {

namespace {

// The name goes in last because a chained arg() scans the whole text again: a process name holding
// "%1" could otherwise be taken for a place marker, while a number cannot.
QString processText(const ProcessRef& process) {
    return process.name.isEmpty()
               ? QStringLiteral("process %1").arg(process.pid)
               : QStringLiteral("process %1 (%2)").arg(process.pid).arg(process.name);
}

// The reason for each case; the "also open in" part is added apart.
QString caseReason(const PortFault& fault) {
    // A pid of 0 or below counts as an unknown holder and becomes "another program", which keeps
    // the busy sentences below whole.
    const PortHolder& holder = fault.holder;
    const QString holderName =
        holder.process.pid > 0 ? processText(holder.process) : QStringLiteral("another program");
    const QString denied = QStringLiteral("permission denied");
    switch (caseOf(fault)) {
        case PortFaultCase::Absent:
            return QStringLiteral("no such device");
        case PortFaultCase::NoHardware:
            return QStringLiteral("no hardware answers behind the device");
        case PortFaultCase::BusyByLockFile:
            // Both values go into one arg() call, which fills the markers in a single pass, so a
            // "%2" inside the holder's name is left as it is.
            return QStringLiteral("in use by %1, which holds the lock file %2")
                .arg(holderName, holder.lockFile);
        case PortFaultCase::BusyByStaleLock:
            // Takes the bare pid and not holderName: the sentence already says "process", and the
            // process is gone, so there is nobody to name as a user of the port.
            return QStringLiteral(
                       "the lock file %1 of process %2, which has ended, cannot be "
                       "removed by this user")
                .arg(holder.lockFile)
                .arg(holder.process.pid);
        case PortFaultCase::BusyByFlock:
            return QStringLiteral("in use by %1, which holds a lock on the device (flock)")
                .arg(holderName);
        case PortFaultCase::BusyExclusive:
            return QStringLiteral("in use by %1, which holds the device in exclusive mode")
                .arg(holderName);
        case PortFaultCase::BusyUnknown:
            return QStringLiteral("in use by another program");
        case PortFaultCase::RefusedUnknown:
            return denied;
        case PortFaultCase::RefusedOwnerOnly:
            // With the owner root and the device /dev/ttyUSB0 this reads "permission denied (only
            // its owner root may open /dev/ttyUSB0)".
            return QStringLiteral("%1 (only its owner %2 may open %3)")
                .arg(denied, fault.access.owner, fault.device);
        case PortFaultCase::RefusedGroupRoot:
            return QStringLiteral("%1 (only %2 and the members of group root may open %3)")
                .arg(denied, fault.access.owner, fault.device);
        case PortFaultCase::RefusedGroup:
            return QStringLiteral("%1 (%2 belongs to group %3)")
                .arg(denied, fault.device, fault.access.group);
        case PortFaultCase::LostRemoved:
            return QStringLiteral("the device was removed");
        case PortFaultCase::LostHungUp:
            return QStringLiteral("the device hung up (the far end closed the line)");
        case PortFaultCase::LostDeviceError:
            return QStringLiteral("the device reports an error");
        case PortFaultCase::LostStopped:
            return QStringLiteral("the device stopped working");
        // Leaves the switch for the system's own words below. There is no default label, so a
        // compiler that warns about unhandled enumerators can point at a new case; without a
        // branch of its own it would end up here too.
        case PortFaultCase::SystemText:
            break;
    }
    // A port lost without a told reason still says that it failed.
    if (fault.kind == PortFault::Kind::Lost && fault.systemText.isEmpty()) {
        return QStringLiteral("the port failed");
    }
    // Can be empty for a fault that is not a loss and has no system text; describePortError() then
    // writes no colon after the port.
    return fault.systemText;
}

}  // namespace

// An empty list gives an empty text, so both callers in this namespace test for an empty list
// first and choose other words.
QString describeProcesses(const QList<ProcessRef>& processes) {
    QStringList names;
    for (const ProcessRef& process : processes) {
        names << processText(process);
    }
    return names.join(QStringLiteral(", "));
}

// The other processes are added whatever the case is: a lock held by process 4242 with process 99
// also on the device gives "in use by process 4242, which holds a lock on the device (flock); also
// open in process 99".
QString portFaultReason(const PortFault& fault) {
    QString reason = caseReason(fault);
    if (!fault.alsoOpenIn.isEmpty()) {
        reason += QStringLiteral("; also open in ") + describeProcesses(fault.alsoOpenIn);
    }
    return reason;
}

// Follow-up lines inside these texts carry their own indent of two spaces, and commands four more
// than that or two, because describePortError() indents the first line alone. A new advice of
// several lines has to do the same to line up.
QString portFaultAdvice(const PortFault& fault) {
    switch (fault.advice) {
        case PortAdvice::CheckAdapter:
            return QStringLiteral(
                "Check that the cable's adapter is plugged in and that PORT names it.");
        case PortAdvice::CloseHolder: {
            // The holders come from processesToClose() and not from fault.holder directly; when it
            // names none, the advice still makes a sentence with "another program".
            const QList<ProcessRef> holders = processesToClose(fault);
            return QStringLiteral("Close %1 (or its window) and try again.")
                .arg(holders.isEmpty() ? QStringLiteral("another program")
                                       : describeProcesses(holders));
        }
        case PortAdvice::RemoveStaleLock:
            // Without sudo on the machine a "sudo" command would fail, so the technician is told
            // to become root first and gets the bare command.
            if (fault.sudoMissing) {
                return QStringLiteral(
                           "The program that left it has ended. As root, remove the lock file "
                           "with\n"
                           "    rm %1\n"
                           "  and try again.")
                    .arg(fault.holder.lockFile);
            }
            return QStringLiteral(
                       "The program that left it has ended. Remove the lock file with\n"
                       "    sudo rm %1\n"
                       "  and try again.")
                .arg(fault.holder.lockFile);
        case PortAdvice::JoinGroup:
            // In a root shell $USER may stand for root, so this form spells out fault.userName. In
            // the sudo form below, the technician's own shell expands $USER before sudo runs, and
            // it names the right person.
            if (fault.sudoMissing) {
                return QStringLiteral(
                           "Members of group %1 may use it. As root, join the group with\n"
                           "    usermod -aG %1 %2\n"
                           "  then log out and log in again (the new group counts from the next "
                           "login).")
                    .arg(fault.access.group, fault.userName);
            }
            // %1 stands twice in the text and a single arg() fills both places with the group.
            return QStringLiteral(
                       "Members of group %1 may use it. Join the group with\n"
                       "    sudo usermod -aG %1 $USER\n"
                       "  then log out and log in again (the new group counts from the next "
                       "login).")
                .arg(fault.access.group);
        // A session gets its groups at login, so a membership added later does not reach programs
        // already started from it.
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
    // The device is added when the port's name does not show it yet: "COM33" on /dev/ttyUSB0
    // becomes "cannot open COM33 (/dev/ttyUSB0)", while a name that already holds the path is left
    // alone.
    if (!fault.device.isEmpty() && !portName.contains(fault.device)) {
        text += QStringLiteral(" (") + fault.device + QLatin1Char(')');
    }
    const QString reason = portFaultReason(fault);
    if (!reason.isEmpty()) {
        text += QStringLiteral(": ") + reason;
    }
    const QString advice = portFaultAdvice(fault);
    if (!advice.isEmpty()) {
        text += QStringLiteral("\n  ") + advice;
    }
    return text;
}

}  // namespace tavrel::bench

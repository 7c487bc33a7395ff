/*
 * Reduces a PortFault to the one case that selects its message, and picks the processes to name
 * for closing. caseOf branches on the fault's kind and passes a helper only the part that matters
 * for it: holder, access or loss. What cannot be told apart ends in SystemText. The functions
 * depend on their argument alone.
 */
#include "PortFaultCase.h"

namespace tavrel {

namespace {

// The stale flag counts only for a lock file; the other kinds of holder ignore it.
PortFaultCase busyCase(const PortHolder& holder) {
    switch (holder.by) {
        case PortHolder::By::LockFile:
            return holder.stale ? PortFaultCase::BusyByStaleLock : PortFaultCase::BusyByLockFile;
        case PortHolder::By::Flock:
            return PortFaultCase::BusyByFlock;
        case PortHolder::By::Exclusive:
            return PortFaultCase::BusyExclusive;
        case PortHolder::By::Unknown:
        case PortHolder::By::Nobody:
            break;
    }
    return PortFaultCase::BusyUnknown;
}

// The order of the tests matters: a root:root node with mode 0600 stops at RefusedOwnerOnly, and
// with 0660 it goes on to RefusedGroupRoot.
PortFaultCase refusedCase(const DeviceAccess& access) {
    if (!access.known || access.group.isEmpty()) {
        return PortFaultCase::RefusedUnknown;
    }
    if (!access.groupMayUse && !access.othersMayUse) {
        return PortFaultCase::RefusedOwnerOnly;
    }
    // A device of group root with mode 0660 is open to that group too, not only to its owner.
    if (access.groupMayUse && access.group == QLatin1String("root")) {
        return PortFaultCase::RefusedGroupRoot;
    }
    return PortFaultCase::RefusedGroup;
}

PortFaultCase lostCase(PortLoss loss) {
    switch (loss) {
        case PortLoss::Removed:
            return PortFaultCase::LostRemoved;
        case PortLoss::HungUp:
            return PortFaultCase::LostHungUp;
        case PortLoss::DeviceError:
            return PortFaultCase::LostDeviceError;
        case PortLoss::Stopped:
            return PortFaultCase::LostStopped;
        case PortLoss::None:
            break;
    }
    return PortFaultCase::SystemText;
}

}  // namespace

PortFaultCase caseOf(const PortFault& fault) {
    switch (fault.kind) {
        case PortFault::Kind::Absent:
            // A node that exists although the device counts as absent means the open failed behind
            // it, for example with EIO.
            return fault.nodeExists ? PortFaultCase::NoHardware : PortFaultCase::Absent;
        case PortFault::Kind::Busy:
            return busyCase(fault.holder);
        case PortFault::Kind::NoPermission:
            return refusedCase(fault.access);
        case PortFault::Kind::Lost:
            return lostCase(fault.loss);
        case PortFault::Kind::Setup:
        case PortFault::Kind::None:
            break;
    }
    return PortFaultCase::SystemText;
}

QList<ProcessRef> processesToClose(const PortFault& fault) {
    if (fault.kind != PortFault::Kind::Busy) {
        return fault.alsoOpenIn;
    }
    // Without a pid the holder is unknown, and the list stays empty instead of offering the
    // programs in alsoOpenIn as the holder.
    if (fault.holder.process.pid > 0) {
        return {fault.holder.process};
    }
    return {};
}

}  // namespace tavrel

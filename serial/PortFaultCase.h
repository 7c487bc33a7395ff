#pragma once

#include <QList>

#include "CommError.h"

namespace tavrel {

/**
 * Which message a port fault calls for, told once from the fault's kind, holder, access and
 * loss: the window and the command-line tool each keep only a table from case to words.
 */
enum class PortFaultCase {
    SystemText,        // not told apart: the system's own words
    Absent,            // no such device
    NoHardware,        // the node is there, nothing answers behind it
    BusyByLockFile,    // a live program's lock file
    BusyByStaleLock,   // a dead program's lock file this user may not remove
    BusyByFlock,       // an advisory flock on the device
    BusyExclusive,     // the device is in exclusive mode
    BusyUnknown,       // refused as busy, and the system tells no more
    RefusedUnknown,    // no permission; who may open it is not known
    RefusedOwnerOnly,  // no permission; only its owner may open it
    RefusedGroupRoot,  // no permission; its owner and the group root may open it
    RefusedGroup,      // no permission; the members of its group may open it
    LostRemoved,       // went away: the node is gone
    LostHungUp,        // went away: the far end closed the line
    LostDeviceError,   // went away: the device reports an error
    LostStopped,       // went away: reads or writes fail, the device tells no more
};

PortFaultCase caseOf(const PortFault& fault);

/**
 * Whom the CloseHolder advice names: the holder of a busy port, else the other programs that
 * have it open. Empty where the holder is not known by its process.
 */
QList<ProcessRef> processesToClose(const PortFault& fault);

}  // namespace tavrel

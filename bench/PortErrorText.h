#pragma once

#include <QString>

#include "CommError.h"

namespace tavrel::bench {

/**
 * A port fault for the technician at a terminal, worded once from the values the serial layer
 * found: why the port cannot be used, and what to do about it.
 */

/** Why: "in use by process 4242 (minicom), which holds the lock file /run/lock/LCK..ttyUSB0". */
QString portFaultReason(const PortFault& fault);

/** What to do, one line or an indented command under it; empty when there is nothing to add. */
QString portFaultAdvice(const PortFault& fault);

/** "process 1234 (screen), process 99". */
QString describeProcesses(const QList<ProcessRef>& processes);

/** A port that would not open: which port and device, why, and what to do about it. */
QString describePortError(const CommError& error, const QString& portName);

}  // namespace tavrel::bench

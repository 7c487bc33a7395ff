#pragma once

#include <QString>

#include "CommError.h"

namespace tavrel {

/**
 * A port fault in the window's words, worded once from the values the serial layer found:
 * why the port cannot be used, and what to do about it.
 */

/** Why, in one sentence; the system's own text only for a case not told apart. */
QString windowFaultReason(const PortFault& fault);

/** What to do; empty when there is nothing to add. */
QString windowFaultAdvice(const PortFault& fault);

/** "进程 1234（screen）、进程 99". */
QString windowProcessesText(const QList<ProcessRef>& processes);

}  // namespace tavrel

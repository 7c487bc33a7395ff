#pragma once

#include <QString>

#include "CommError.h"

namespace tavrel::cli {

/**
 * A port that would not open, for the technician at a terminal: which port and device, the
 * system's reason, and what to do about it. The serial layer has already told who may open
 * the device (error.access()); this only words it.
 */
QString describePortError(const CommError& error, const QString& portName);

}  // namespace tavrel::cli

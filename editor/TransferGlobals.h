#pragma once

#include <cstdint>

#include "PortMapping.h"

namespace tavrel {

// Shared between the main window, the transfer window and the port dialog.

/** The transfer direction: true for a read. Set by Read, cleared when the transfer window goes. */
extern bool ReadMode;
/** Set when a transfer ended with the end byte; cleared when the transfer window loads. */
extern bool TransferOk;
/** The serial port of the next transfer, COM1..COM99; 1 from start-up. */
extern std::int16_t ComPortNumber;
/**
 * The devices the port dialog and the transfer window open for COM numbers: the system's. A
 * bench that puts pseudo-terminals behind the numbers sets its own before a window opens one.
 */
extern PortNaming WindowPortNaming;

}  // namespace tavrel

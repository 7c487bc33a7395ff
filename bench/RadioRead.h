#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "BlockFile.h"
#include "TransferDriver.h"
#include "TransferPhase.h"
#include "TransferRun.h"
#include "TransferStop.h"
#include "TransferTrace.h"

// One read of a radio, for an operation that wants the block and nothing more: a session that
// reads the radio at its start and at its end.
namespace tavrel::bench {

/** The serial port a radio is on, as the command line's PORT gives it. */
struct RadioPort {
    /** The number the transfer runs under: "COMn"'s n, or 1 for a device path. */
    std::int16_t number = 1;
    /** The device for a path; empty for "COMn", whose device the fixed port mapping gives. */
    QString devicePath;
    /** How the trace names the port: "COM33 (/dev/ttyUSB0)", or the path. */
    QString name;
};

/** How the transfers run and what watches them; every pointer may be null. */
struct TransferWatch {
    TransferObserver* observer = nullptr;  // the progress
    TransferStop* stop = nullptr;          // Ctrl+C and SIGTERM stop it between two frames
    TransferTrace* trace = nullptr;        // every frame and failure, for support
    int watchdogMs = TransferRun::kWatchdogInterval;
};

/** The block read, or how the read failed (a stop by a signal is a failure too). */
struct RadioRead {
    TransferResult transfer;
    std::optional<TuneBlock> block;  // set when the transfer went through
    bool ok() const { return block.has_value(); }
};

/** Reads the radio's tuning block on port as phase; the port is opened and closed again. */
RadioRead readRadio(const RadioPort& port, const TransferWatch& watch,
                    TransferPhase phase = TransferPhase::Read);

}  // namespace tavrel::bench

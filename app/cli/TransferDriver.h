#pragma once

#include <QString>
#include <cstdint>
#include <utility>

#include "BlockFile.h"
#include "CommControl.h"
#include "ExitCode.h"
#include "Progress.h"
#include "StopSignals.h"
#include "TransferRun.h"
#include "TransferTrace.h"

namespace tavrel::cli {

/** Which transfer of a command runs: what the progress and the trace call it, and its record. */
enum class TransferPhase { Read, Verify, Backup, Write, ReadBack };

/** "read", "verify", "backup", "write" or "read-back". */
QString phaseName(TransferPhase phase);

/** How one transfer ended; message says what went wrong, ready for the technician. */
struct TransferOutcome {
    ExitCode code = ExitCode::Ok;
    QString message;
    /** The most block frames any attempt sent: write frames, or a read's read requests. */
    int framesSent = 0;
    /** A signal stopped it; message then tells what went out. */
    bool interrupted = false;
    /** A failure of the link: what the technician can act on. */
    LinkFailure::Cause cause = LinkFailure::Cause::None;
    TransferPhase phase = TransferPhase::Read;
    bool ok() const { return code == ExitCode::Ok; }
};

/**
 * Runs one read or one write of the tuning block with the window's run logic (TransferRun):
 * its watchdog, its silent restarts of the handshake and its failures, with Cancel as the
 * answer to every retry prompt, so a run that the window would ask about fails instead. Each
 * transfer opens the port and closes it again.
 */
class TransferDriver {
public:
    /**
     * port is opened and closed by each transfer; portNumber is the number it runs under
     * ; portName names it in messages. progress may be null.
     */
    TransferDriver(CommControl& port, std::int16_t portNumber, QString portName,
                   Progress* progress);

    /** Reads the radio's tuning block into block; block is untouched unless the read succeeds. */
    TransferOutcome read(TuneBlock& block, TransferPhase phase);
    /** Writes block into the radio. */
    TransferOutcome write(const TuneBlock& block, TransferPhase phase);

    /** How the transfers are timed: the run's settings carry it; the program runs with 1000 ms. */
    void setTiming(TransferTiming timing) { timing_ = std::move(timing); }
    /**
     * Ctrl+C and SIGTERM stop a transfer between two frames and let go of the port; the
     * outcome tells what the radio now holds. A transfer asked for after the signal does not
     * start. stop may be null; it must outlive the driver.
     */
    void setStopSignals(StopSignals* stop) { stop_ = stop; }
    /** Every frame, receive event and failure of the transfers goes to trace; may be null. */
    void setTrace(TransferTrace* trace) { trace_ = trace; }

private:
    TransferOutcome run(bool readMode, TuneImage& image, TransferPhase phase);

    CommControl& port_;
    std::int16_t portNumber_;
    QString portName_;
    Progress* progress_;
    TransferTiming timing_;
    StopSignals* stop_ = nullptr;
    TransferTrace* trace_ = nullptr;
};

}  // namespace tavrel::cli

#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "BlockFile.h"
#include "CommControl.h"
#include "CommError.h"
#include "LinkFailure.h"
#include "TransferPhase.h"
#include "TransferRun.h"
#include "TransferStop.h"
#include "TransferTrace.h"

namespace tavrel::bench {

/** The link failed: its failure as the run last saw it, after attempts runs begun. */
struct LinkFailed {
    LinkFailure failure;
    int attempts = 1;
    int watchdogMs = 0;  // the time an answer was given
};

/** The port would not open at all. */
struct PortFailed {
    CommError error;
};

/** A signal stopped the transfer, or kept it from starting. */
struct Interrupted {
    QString signal;        // "SIGINT", "SIGTERM"
    bool started = false;  // false: nothing was sent for this phase
};

/**
 * How one transfer ended: done (monostate) or one of the failures, each the value the layer
 * below found. The faces word it; the records keep it.
 */
struct TransferResult {
    TransferPhase phase = TransferPhase::Read;
    std::variant<std::monostate, LinkFailed, PortFailed, Interrupted> end;
    /** The most block frames any attempt sent: write frames, or a read's read requests. */
    int framesSent = 0;
    /** The run went through, but closing the port reported this: its end byte may be lost. */
    QString closeProblem;

    bool ok() const { return std::holds_alternative<std::monostate>(end); }
    bool interrupted() const { return std::holds_alternative<Interrupted>(end); }
    /** The failure's cause as the window's prompt tells it apart; None when done or stopped. */
    LinkFailure::Cause cause() const;
};

/** What a face shows of a transfer while it runs: its progress and its silent restarts. */
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    /** The port is open and the phase begins. */
    virtual void began(TransferPhase phase) = 0;
    /** The share done, 0 to 1. */
    virtual void progressed(double fraction) = 0;
    /** The handshake starts again for attempt after last failed. */
    virtual void restarting(const LinkFailure& last, int attempt, int watchdogMs) = 0;
    /** The transfer is over, whichever way it ended. */
    virtual void ended() = 0;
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
     * port is opened and closed by each transfer; portNumber is the number it runs under;
     * portName names it in the trace. observer may be null.
     */
    TransferDriver(CommControl& port, std::int16_t portNumber, QString portName,
                   TransferObserver* observer);

    /** Reads the radio's tuning block into block; block is untouched unless the read succeeds. */
    TransferResult read(TuneBlock& block, TransferPhase phase);
    /** Writes block into the radio. */
    TransferResult write(const TuneBlock& block, TransferPhase phase);

    /** How the transfers are timed: the run's settings carry it; the program runs with 1000 ms. */
    void setTiming(TransferTiming timing) { timing_ = std::move(timing); }
    /**
     * A stop (Ctrl+C and SIGTERM) stops a transfer between two frames and let go of the port; the
     * result tells what the radio now holds. A transfer asked for after the signal does not
     * start. stop may be null; it must outlive the driver.
     */
    void setStop(TransferStop* stop) { stop_ = stop; }
    /** Every frame, receive event and failure of the transfers goes to trace; may be null. */
    void setTrace(TransferTrace* trace) { trace_ = trace; }

private:
    TransferResult run(bool readMode, TuneImage& image, TransferPhase phase);

    CommControl& port_;
    std::int16_t portNumber_;
    QString portName_;
    TransferObserver* observer_;
    TransferTiming timing_;
    TransferStop* stop_ = nullptr;
    TransferTrace* trace_ = nullptr;
};

/**
 * What a stop by a signal leaves in the radio, as the technician reads it and the trace keeps
 * it: "interrupted by SIGINT: 3 of 16 write frames went out and no end byte was sent".
 */
QString interruptionText(const Interrupted& stop, TransferPhase phase, int framesSent);

}  // namespace tavrel::bench

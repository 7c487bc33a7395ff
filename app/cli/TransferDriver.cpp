/*
 * Runs one read or write of the tuning block from start to finish and turns the way it ended into
 * an exit code and a message. read and write only convert between block and image; run does the
 * work for both. It starts a TransferRun, waits in a local event loop until the run closes or a
 * signal stops it, and then sorts the result. Handlers called during the loop leave their findings
 * in local variables, which the code after the loop evaluates. Progress, trace and stop signals
 * are optional, so each use is guarded by a null check.
 */
#include "TransferDriver.h"

#include <QEventLoop>
#include <algorithm>
#include <optional>
#include <utility>

#include "FailureText.h"
#include "PortErrorText.h"
#include "TransferRun.h"
#include "TuneLayout.h"

namespace tavrel::cli {

// The port is kept by reference and the progress by pointer, neither owned: both must outlive the
// driver.
TransferDriver::TransferDriver(CommControl& port, std::int16_t portNumber, QString portName,
                               Progress* progress)
    : port_(port), portNumber_(portNumber), portName_(std::move(portName)), progress_(progress) {}

// There is no default case, so a compiler that checks switches can point out a phase added without
// a word. The empty string after the switch is only for a value outside the enumeration.
QString phaseName(TransferPhase phase) {
    switch (phase) {
        case TransferPhase::Read:
            return QStringLiteral("read");
        case TransferPhase::Verify:
            return QStringLiteral("verify");
        case TransferPhase::Backup:
            return QStringLiteral("backup");
        case TransferPhase::Write:
            return QStringLiteral("write");
        case TransferPhase::ReadBack:
            return QStringLiteral("read-back");
    }
    return {};
}

TransferOutcome TransferDriver::read(TuneBlock& block, TransferPhase phase) {
    TuneImage image;
    // The run fills a local image, and the caller's block is assigned only after success, so a
    // read that fails halfway leaves the caller's data as it was.
    TransferOutcome outcome = run(true, image, phase);
    if (outcome.ok()) {
        block = blockFromImage(image);
    }
    return outcome;
}

TransferOutcome TransferDriver::write(const TuneBlock& block, TransferPhase phase) {
    TuneImage image;
    blockToImage(block, image);
    return run(false, image, phase);
}

namespace {

// What the radio holds after a transfer stopped by a signal; writeFrames is the most any
// attempt sent.
TransferOutcome interrupted(const StopSignals& stop, bool readMode, int writeFrames,
                            TransferPhase phase, bool started) {
    QString text = QStringLiteral("interrupted by %1").arg(stop.signalName());
    if (!started) {
        text +=
            QStringLiteral(" before the %1 began; nothing was sent for it").arg(phaseName(phase));
    } else if (readMode) {
        text += QStringLiteral("; a read changes nothing in the radio, and no end byte was sent");
    } else {
        // The total is the block's length divided by the length one frame carries, so the text
        // follows the layout constants.
        text += QStringLiteral(": %1 of %2 write frames went out and no end byte was sent")
                    .arg(writeFrames)
                    .arg(layout::kTuneBlockLength / layout::kBlockLength);
    }
    // The exit code is the one for radio failures, even when nothing was sent. Callers tell a
    // signal from a real failure by the interrupted flag, which is true here, and the link cause
    // stays None.
    return {ExitCode::Radio, text, writeFrames, true, LinkFailure::Cause::None, phase};
}

}  // namespace

TransferOutcome TransferDriver::run(bool readMode, TuneImage& image, TransferPhase phase) {
    // A signal may have come between two transfers of one command. stopRequested is emitted only
    // once, so the connection made further down could miss it; this check keeps the port from
    // being opened at all.
    if (stop_ != nullptr && stop_->requested()) {
        return interrupted(*stop_, readMode, 0, phase, false);
    }
    const QString name = phaseName(phase);
    TransferRun run(port_, readMode, portNumber_, image, timing_);
    const int watchdogInterval = timing_.watchdogInterval;

    QEventLoop loop;
    std::optional<CommError> portError;

    // The progress begins once the port is open; a port that does not open has nothing to
    // show.
    bool started = false;
    // These handlers hold references to locals of this function, so they are valid only while it
    // runs.
    TransferEvents events;
    events.portOpened = [&] {
        started = true;
        if (progress_) {
            progress_->begin(name);
            progress_->update(0.0);
        }
    };
    events.progress = [&](double fraction) {
        if (started && progress_) {
            progress_->update(static_cast<float>(fraction));
        }
    };
    // No retryPrompt: it answers Cancel, so what the window would ask about ends the run.
    events.portError = [&portError](const CommError& error) { portError = error; };
    events.failed = [this, watchdogInterval](const LinkFailure& failure) {
        if (trace_ != nullptr) {
            trace_->note(linkFailureHeadline(failure, watchdogInterval));
        }
    };
    events.closeWindow = [&loop] { loop.quit(); };
    int blocksSent = 0;  // the most any attempt sent
    // The count is taken as each attempt starts and once more after the loop, because the last
    // attempt has no later start to record it. If the first attempt sent 9 frames and the second
    // 3, the result is 9, the furthest any attempt got.
    events.attemptStarted = [&](int attempt) {
        blocksSent = std::max(blocksSent, run.protocol().blocksSent());
        if (attempt > 1 && progress_) {
            const QString failure = linkFailureHeadline(run.lastFailure(), watchdogInterval);
            progress_->note(QStringLiteral("%1; starting again (attempt %2)")
                                .arg(failure, QString::number(attempt)));
        }
    };
    run.setEvents(std::move(events));

    if (trace_ != nullptr) {
        trace_->begin(name, portName_);
        // The loop is the context of these connections, so they end when it is destroyed on
        // return, before the run that was declared ahead of it.
        QObject::connect(&run.protocol(), &LinkProtocol::frameSent, &loop,
                         [this](LinkStep step, int address, const QByteArray& frame) {
                             trace_->sent(step, address, frame);
                         });
        QObject::connect(&run.protocol(), &LinkProtocol::answerReceived, &loop,
                         [this](const QByteArray& echo, const QByteArray& answer) {
                             trace_->received(echo, answer);
                         });
    }
    bool stopped = false;
    // The signal source outlives this call. Tying the connection to the loop keeps a later signal
    // from reaching locals that are gone.
    if (stop_ != nullptr) {
        QObject::connect(stop_, &StopSignals::stopRequested, &loop, [&] {
            // Delivered from the event loop, so every frame that went out went out whole.
            stopped = true;
            run.Form_Unload();  // nothing more is sent; the port and its lock are let go
            loop.quit();
        });
    }
    run.Form_Load();
    // Form_Load can end the run before it returns. Quitting a loop that is not running has no
    // effect, so entering it then would wait for a quit that has already passed.
    if (!run.unloaded()) {
        loop.exec();
    }
    blocksSent = std::max(blocksSent, run.protocol().blocksSent());
    if (progress_) {
        progress_->end();
    }

    const auto ended = [&](ExitCode code, const QString& message, LinkFailure::Cause cause) {
        return TransferOutcome{code, message, blocksSent, false, cause, phase};
    };
    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (run.succeeded() && !port_.closeProblem().isEmpty() && progress_) {
        progress_->note(QStringLiteral("warning: ") + port_.closeProblem());
    }
    // The order of these checks decides the verdict. Success comes first, so a signal that arrives
    // as a transfer completes does not turn it into an interruption. Next come the stop, then a
    // port that reported an error, and last a failure of the link.
    if (run.succeeded()) {
        if (trace_ != nullptr) {
            trace_->note(QStringLiteral("%1 complete").arg(name));
        }
        return ended(ExitCode::Ok, {}, LinkFailure::Cause::None);
    }
    if (stopped) {
        const TransferOutcome outcome = interrupted(*stop_, readMode, blocksSent, phase, true);
        if (trace_ != nullptr) {
            trace_->note(outcome.message);
        }
        return outcome;
    }
    if (portError) {
        return ended(ExitCode::Port, describePortError(*portError, portName_),
                     LinkFailure::Cause::PortUnavailable);
    }
    const LinkFailure& failure = run.lastFailure();
    const QString text = describeLinkFailure(failure, run.attempts(), watchdogInterval);
    // A lost port counts as a port failure, and its text gets the port's name in front. What
    // remains after the cause check below is put down to the radio.
    if (failure.kind == LinkFailure::Kind::PortLost) {
        return ended(ExitCode::Port, QStringLiteral("%1: %2").arg(portName_, text),
                     failure.cause());
    }
    // Not even the echo came back, or another program on the port took the answer: the
    // cable or the port, not the radio.
    if (failure.cause() == LinkFailure::Cause::NoEcho ||
        failure.cause() == LinkFailure::Cause::PortShared) {
        return ended(ExitCode::Port, text, failure.cause());
    }
    return ended(ExitCode::Radio, text, failure.cause());
}

}  // namespace tavrel::cli

/*
 * Runs one transfer of the tuning block and returns only when it has ended. read() and write()
 * translate between TuneBlock and the TuneImage the run works on, and both go through run(), which
 * hooks the events of a TransferRun to the observer, the trace and the stop, then waits in a local
 * event loop. Once the loop ends, the state of the run and what the events noted in local
 * variables become one TransferResult.
 */
#include "TransferDriver.h"

#include <QEventLoop>
#include <algorithm>
#include <optional>
#include <utility>

#include "FailureText.h"
#include "TransferRun.h"
#include "TuneLayout.h"

namespace tavrel::bench {

TransferDriver::TransferDriver(CommControl& port, std::int16_t portNumber, QString portName,
                               TransferObserver* observer)
    : port_(port), portNumber_(portNumber), portName_(std::move(portName)), observer_(observer) {}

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

// An interrupted transfer gives None just as a finished one does, so ask ok() or interrupted()
// before reading None as success.
LinkFailure::Cause TransferResult::cause() const {
    if (const auto* link = std::get_if<LinkFailed>(&end)) {
        return link->failure.cause();
    }
    if (std::holds_alternative<PortFailed>(end)) {
        return LinkFailure::Cause::PortUnavailable;
    }
    return LinkFailure::Cause::None;
}

TransferResult TransferDriver::read(TuneBlock& block, TransferPhase phase) {
    TuneImage image;
    TransferResult outcome = run(true, image, phase);
    // The run works on a local image, which may be partial after a failure; decoding it only on
    // success keeps those bytes out of block.
    if (outcome.ok()) {
        block = blockFromImage(image);
    }
    return outcome;
}

TransferResult TransferDriver::write(const TuneBlock& block, TransferPhase phase) {
    TuneImage image;
    blockToImage(block, image);
    return run(false, image, phase);
}

QString interruptionText(const Interrupted& stop, TransferPhase phase, int framesSent) {
    QString text = QStringLiteral("interrupted by %1").arg(stop.signal);
    if (!stop.started) {
        text +=
            QStringLiteral(" before the %1 began; nothing was sent for it").arg(phaseName(phase));
    } else if (readsRadio(phase)) {
        text += QStringLiteral("; a read changes nothing in the radio, and no end byte was sent");
    } else {
        text += QStringLiteral(": %1 of %2 write frames went out and no end byte was sent")
                    .arg(framesSent)
                    .arg(layout::kTuneBlockLength / layout::kBlockLength);
    }
    return text;
}

TransferResult TransferDriver::run(bool readMode, TuneImage& image, TransferPhase phase) {
    // A stop asked for between two transfers, such as a backup and its write, ends here: started
    // is false, no frame is counted and the observer hears neither began() nor ended().
    if (stop_ != nullptr && stop_->requested()) {
        return {phase, Interrupted{stop_->signalName(), false}, 0, {}};
    }
    const QString name = phaseName(phase);
    TransferRun run(port_, readMode, portNumber_, image, timing_);
    const int watchdogInterval = timing_.watchdogInterval;

    QEventLoop loop;
    std::optional<CommError> portError;

    // The progress begins once the port is open; a port that does not open has nothing to
    // show.
    bool started = false;
    TransferEvents events;
    events.portOpened = [&] {
        started = true;
        if (observer_) {
            observer_->began(phase);
            observer_->progressed(0.0);
        }
    };
    events.progress = [&](double fraction) {
        if (started && observer_) {
            observer_->progressed(static_cast<float>(fraction));
        }
    };
    // No retryPrompt: it answers Cancel, so what the window would ask about ends the run.
    events.portError = [&portError](const CommError& error) { portError = error; };
    // The failure is only traced here; the result takes its own from run.lastFailure() once the
    // loop is over.
    events.failed = [this, watchdogInterval](const LinkFailure& failure) {
        if (trace_ != nullptr) {
            trace_->note(linkFailureHeadline(failure, watchdogInterval));
        }
    };
    events.closeWindow = [&loop] { loop.quit(); };
    int blocksSent = 0;  // the most any attempt sent
    events.attemptStarted = [&](int attempt) {
        // Sampled as an attempt starts and once more after the loop, keeping the maximum: if 5 is
        // seen here and the last attempt ends at 2, the result says 5.
        blocksSent = std::max(blocksSent, run.protocol().blocksSent());
        if (attempt > 1 && observer_) {
            observer_->restarting(run.lastFailure(), attempt, watchdogInterval);
        }
    };
    run.setEvents(std::move(events));

    if (trace_ != nullptr) {
        trace_->begin(name, portName_);
        // The loop is the context of both connections, so they end with it when this call returns.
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
    if (stop_ != nullptr) {
        stop_->whenRequested(&loop, [&] {
            // Delivered from the event loop, so every frame that went out went out whole.
            stopped = true;
            run.Form_Unload();  // nothing more is sent; the port and its lock are let go
            loop.quit();
        });
    }
    run.Form_Load();
    // A run can end inside Form_Load(), and a quit() before exec() has no effect; entering the
    // loop then would wait with nothing left to end it.
    if (!run.unloaded()) {
        loop.exec();
    }
    blocksSent = std::max(blocksSent, run.protocol().blocksSent());
    // Told even when the port did not open, so an observer may get ended() without began().
    if (observer_) {
        observer_->ended();
    }

    TransferResult result{phase, std::monostate{}, blocksSent, {}};
    // The order of the checks from here on decides the result: success outranks a stop that came
    // as the run finished, and a stop outranks a port error noted earlier.
    if (run.succeeded()) {
        // The run is done, but its last bytes (the end byte) may not have reached the radio.
        result.closeProblem = port_.closeProblem();
        if (trace_ != nullptr) {
            trace_->note(QStringLiteral("%1 complete").arg(name));
        }
        return result;
    }
    if (stopped) {
        const Interrupted stop{stop_->signalName(), true};
        if (trace_ != nullptr) {
            trace_->note(interruptionText(stop, phase, blocksSent));
        }
        result.end = stop;
        return result;
    }
    if (portError) {
        result.end = PortFailed{*portError};
        return result;
    }
    result.end = LinkFailed{run.lastFailure(), run.attempts(), watchdogInterval};
    return result;
}

}  // namespace tavrel::bench

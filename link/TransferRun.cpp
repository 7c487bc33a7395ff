#include "TransferRun.h"

#include <cmath>
#include <utility>

#include "ForwardingPort.h"
#include "TuneLayout.h"

namespace tavrel {

/**
 * The run's view of its port: every operation goes through to the real one, and once the run
 * has finished it passes no more events on, so nothing that arrives before the window
 * unloads can take the abandoned run another step.
 */
class TransferRun::WatchedPort : public ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;

    bool muted = false;

protected:
    bool passesEvents() const override { return !muted; }
};

TransferRun::TransferRun(CommControl& port, bool readMode, int portNumber, TuneImage& image,
                         TransferTiming timing, QObject* parent)
    : QObject(parent),
      readMode_(readMode),
      portNumber_(portNumber),
      image_(image),
      readCopy_(image),
      MSComm1(std::make_unique<WatchedPort>(port)),
      protocol_(
          std::make_unique<LinkProtocol>(*MSComm1, readMode ? readCopy_ : image, *this, readMode)),
      Timer1(timing.makeTimer ? timing.makeTimer() : std::make_unique<QtRunTimer>()),
      watchdogInterval_(timing.watchdogInterval) {
    // Switched on and off by the steps; each switching on gives exactly one tick.
    Timer1->setHandler([this] { Timer1_Timer(); });
}

TransferRun::~TransferRun() {
    Timer1->stop();
    MSComm1->muted = true;
    closePort();
}

int TransferRun::progressPercent(double fraction) {
    return static_cast<int>(std::floor(fraction * 100.0 + 0.5));
}

void TransferRun::Form_Load() {
    if (loaded_ || unloaded_) {
        return;
    }
    loaded_ = true;
    policy_.reset();
    PromptActive_ = false;

    try {
        MSComm1->setCommPort(portNumber_);
        MSComm1->setSettings(QString::fromLatin1(kLineSettings));
        MSComm1->setInputMode(1);
        MSComm1->setRThreshold(0);
    } catch (const CommError& error) {
        setupError_ = error;  // reported as a port that cannot be opened
    }

    FinishRequested_ = false;
    if (events_.started) {
        events_.started();
    }
    StartLink();
}

void TransferRun::StartLink() {
    if (unloaded_ || FinishRequested_) {
        return;
    }
    AwaitingReply_ = true;
    std::optional<CommError> error = setupError_;
    if (!error) {
        openPort(error);
    }
    if (error) {
        portUnavailable(*error);
        return;
    }
    if (events_.portOpened) {
        events_.portOpened();
    }
    switchTimerOn(watchdogInterval_);
    beginAttempt();
}

void TransferRun::restart() {
    if (unloaded_ || FinishRequested_) {
        return;
    }
    AwaitingReply_ = true;

    // A port that went away under the run is opened again; if it stays away, the run ends
    // as at load.
    if (!MSComm1->PortOpen()) {
        std::optional<CommError> error;
        if (!openPort(error)) {
            portUnavailable(*error);
            return;
        }
    }
    // What the last attempt left in the buffer (the echo of an unanswered frame, a partial
    // answer) would otherwise be read as the start of the answer to the new access code.
    (void)MSComm1->Input();
    switchTimerOn(watchdogInterval_);
    beginAttempt();
}

void TransferRun::beginAttempt() {
    ++attempts_;
    if (events_.attemptStarted) {
        events_.attemptStarted(attempts_);
    }
    protocol_->BeginHandshake();
}

bool TransferRun::openPort(std::optional<CommError>& error) {
    try {
        if (!MSComm1->PortOpen()) {
            MSComm1->setPortOpen(true);
        }
        return true;
    } catch (const CommError& failure) {
        error = failure;
        return false;
    }
}

void TransferRun::portUnavailable(const CommError& error) {
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::PortUnavailable;
    failure.port = error.fault();
    noteFailure(failure);
    // The run is over: a watchdog a late answer armed must not try again behind the box.
    StopWatchdog();
    if (events_.portError) {
        events_.portError(error);
    }
    if (unloaded_) {
        return;
    }
    finish(RunOutcome::PortUnavailable);
}

void TransferRun::StopWatchdog() {
    AwaitingReply_ = false;
    if (!FinishRequested_) {
        Timer1->stop();  // never the close timer
    }
}

void TransferRun::AwaitReply(bool established) {
    AwaitingReply_ = true;
    Timer1->restart();
    if (established) {
        // The radio has answered the second handshake step: from now on any silence or
        // failure goes to the technician.
        policy_.established();
    }
    applyProgress();
}

void TransferRun::ShowProgress(double fraction) {
    // The protocol shows the progress before it sends the next frame; the radio is waiting
    // for that frame, so the events follow as soon as it is out (AwaitReply, TransferDone, or
    // the failure of the send).
    progressDue_ = fraction;
}

void TransferRun::applyProgress() {
    if (!progressDue_) {
        return;
    }
    const double fraction = *progressDue_;
    progressDue_.reset();
    if (events_.progress) {
        events_.progress(fraction);
    }
}

void TransferRun::HandshakeFailed(const LinkFailure& failure) {
    noteFailure(failure);
    if (PromptActive_ || unloaded_) {
        return;
    }
    if (!restartSilently()) {
        ask(true);
    }
}

void TransferRun::ReplyFailed(const LinkFailure& failure) {
    noteFailure(failure);
    if (PromptActive_ || unloaded_) {
        return;
    }
    ask(false);  // on Cancel the port closes when the window unloads
}

void TransferRun::LinkFailed(const LinkFailure& failure) {
    applyProgress();
    noteFailure(failure);
    if (PromptActive_ || unloaded_ || FinishRequested_) {
        // An open prompt, or the watchdog tick at work, decides what follows; a Retry there
        // reopens the port.
        return;
    }
    // Like a wrong answer: nothing more will come, so the technician is asked at once.
    AwaitingReply_ = false;
    Timer1->stop();
    ask(true);
}

bool TransferRun::restartSilently() {
    if (policy_.counted() != RetryPolicy::Next::SilentRestart) {
        return false;
    }
    restart();
    return true;
}

void TransferRun::ask(bool closeOnCancel) {
    PromptActive_ = true;
    // The failure that opens the prompt is the last one reported.
    const LinkFailure failure = lastFailure_;
    const PromptAnswer answer =
        events_.retryPrompt ? events_.retryPrompt(failure) : PromptAnswer::Cancel;
    if (unloaded_) {
        return;
    }
    if (answer == PromptAnswer::Retry) {
        restart();
        // A late answer behind the prompt may have counted the radio as established; after
        // any Retry the handshake has its silent restarts again.
        policy_.reset();
        PromptActive_ = false;
    } else {
        if (closeOnCancel) {
            closePort();
        }
        finish(RunOutcome::Cancelled);
    }
}

void TransferRun::TransferDone() {
    // The end byte is out: the port closes (its last bytes drained) before anything is told.
    closePort();
    applyProgress();
    succeeded_ = true;
    if (readMode_) {
        // The run went from block 0x0700 to the end byte, so the copy holds the radio's whole
        // block. A read that fails or is cancelled leaves the image as it was.
        for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
            image_.set(address, readCopy_.at(address));
        }
    }
    finish(RunOutcome::Succeeded);
}

void TransferRun::Timer1_Timer() {
    Timer1->stop();
    if (unloaded_) {
        return;
    }
    if (FinishRequested_) {
        Form_Unload();
        if (events_.closeWindow) {
            events_.closeWindow();
        }
        return;
    }
    if (!AwaitingReply_ || PromptActive_) {
        return;
    }
    // The tick at work decides what follows: a failure while it restarts waits for it.
    PromptActive_ = true;
    noteFailure(protocol_->noAnswer());
    if (restartSilently()) {
        PromptActive_ = false;
        return;
    }
    ask(true);
}

void TransferRun::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    Timer1->stop();
    MSComm1->muted = true;
    closePort();
    if (loaded_ && !FinishRequested_) {
        tellFinished(RunOutcome::Abandoned);
    }
}

void TransferRun::finish(RunOutcome outcome) {
    FinishRequested_ = true;
    MSComm1->muted = true;
    switchTimerOn(kCloseInterval);
    tellFinished(outcome);
}

void TransferRun::tellFinished(RunOutcome outcome) {
    if (events_.finished) {
        events_.finished(outcome);
    }
}

void TransferRun::closePort() {
    try {
        if (MSComm1->PortOpen()) {
            MSComm1->setPortOpen(false);
        }
    } catch (const CommError&) {
        // A close that fails leaves nothing to do: the control lets go of the port when it
        // is destroyed with the window. After the end byte the radio has every block, so the
        // run is done all the same.
    }
}

void TransferRun::switchTimerOn(int interval) {
    Timer1->start(interval);
}

void TransferRun::noteFailure(const LinkFailure& failure) {
    lastFailure_ = failure;
    if (events_.failed) {
        events_.failed(lastFailure_);
    }
}

}  // namespace tavrel

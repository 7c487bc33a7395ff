#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "CommControl.h"
#include "CommError.h"
#include "LinkFailure.h"
#include "LinkOwner.h"
#include "LinkProtocol.h"
#include "RetryPolicy.h"
#include "RunTimer.h"
#include "TuneImage.h"

namespace tavrel {

/** The technician's answer to the retry prompt. Closing the prompt counts as Cancel. */
enum class PromptAnswer { Retry, Cancel };

/** How a run ended. */
enum class RunOutcome {
    Succeeded,        // the end byte went out: a read has reached the image
    Cancelled,        // the technician, or a front end without a prompt, answered Cancel
    PortUnavailable,  // the port could not be opened or set up
    Abandoned,        // unloaded before it finished (the window closed, a signal)
};

/**
 * What a run tells a front end, as it happens, and the one decision it asks of it. Every
 * member may be left empty: a run without a caption, a bar or a box still runs, and an
 * empty prompt answers Cancel. The run words nothing: each front end says these in its own
 * words.
 */
struct TransferEvents {
    /** The run is loaded: its port is set up and is about to be opened. */
    std::function<void()> started;
    /** The port is open and the first access code is about to go out. */
    std::function<void()> portOpened;
    /** An attempt begins: its access code is about to go out. attempt counts from 1. */
    std::function<void(int attempt)> attemptStarted;
    /** How far the transfer is, 0 to 1; progressPercent() gives it as a whole percent. */
    std::function<void(double fraction)> progress;
    /** Every failure as it is reported, silent restarts included. */
    std::function<void(const LinkFailure& failure)> failed;
    /** The run is over; the close timer follows (or, Abandoned, has nothing to follow). */
    std::function<void(RunOutcome outcome)> finished;
    /**
     * The decision after a failure that the retry policy does not restart silently: the
     * window's prompt, the command line's Cancel. Events keep being delivered while it waits.
     */
    std::function<PromptAnswer(const LinkFailure& failure)> retryPrompt;
    /** The port cannot be used; error tells which device and why. The run then finishes. */
    std::function<void(const CommError& error)> portError;
    /** The run unloaded itself (completion, Cancel, port error): the window goes. */
    std::function<void()> closeWindow;
};

/**
 * The run of one transfer, without a widget: the port setup at load, the link protocol, the
 * watchdog with its silent restarts of the handshake, the retry prompt and the close timer.
 * It is given its direction and port number when made and tells whether it succeeded; the
 * transfer window drives it and follows its events with its caption, bar, label and boxes,
 * and a front end without a window follows them in its own way.
 *
 * One run per object: Form_Load once, and after Form_Unload nothing happens any more.
 */
class TransferRun : public QObject, public LinkOwner {
public:
    static constexpr int kWatchdogInterval = TransferTiming::kWatchdogInterval;
    static constexpr int kCloseInterval = 1;        // ms until the window unloads
    static constexpr std::int16_t kSilentRestarts = RetryPolicy::kSilentRestarts;
    static constexpr char kLineSettings[] = "19200,N,8,1";

    /**
     * port is the run's MSComm1; it must outlive the run. readMode: true reads the radio into
     * image, false writes image into the radio. portNumber is given to the port at load. A
     * read is all or nothing: its blocks go into a copy and reach image only when the run
     * ends with the end byte.
     */
    TransferRun(CommControl& port, bool readMode, int portNumber, TuneImage& image,
                TransferTiming timing = {}, QObject* parent = nullptr);
    /** Closes the port if the run still holds it. */
    ~TransferRun() override;

    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

    TransferEvents& events() { return events_; }
    void setEvents(TransferEvents events) { events_ = std::move(events); }

    /** Resets the counters, sets the port up and starts the link. */
    void Form_Load();
    /** Opens the port and starts the link on it. */
    void StartLink();
    /** The one handler of Timer1: watchdog while running, close timer once finished. */
    void Timer1_Timer();
    /** Lets go of the port and the timer. Runs once; never refused. */
    void Form_Unload();

    // The window steps the link protocol calls.
    void StopWatchdog() override;
    void AwaitReply(bool established) override;
    void ShowProgress(double fraction) override;
    void HandshakeFailed(const LinkFailure& failure) override;
    void ReplyFailed(const LinkFailure& failure) override;
    void TransferDone() override;
    void LinkFailed(const LinkFailure& failure) override;

    /** fraction × 100 rounded to a whole number, halves up. */
    static int progressPercent(double fraction);

    bool readMode() const { return readMode_; }
    /** The run ended with the end byte. */
    bool succeeded() const { return succeeded_; }
    /** Attempts begun: access codes sent from StartLink, the first included. */
    int attempts() const { return attempts_; }
    /** Form_Load ran: a port was set up and the link started. */
    bool loaded() const { return loaded_; }
    bool unloaded() const { return unloaded_; }
    const LinkProtocol& protocol() const { return *protocol_; }
    /** For a front end that follows the frames (a trace). */
    LinkProtocol& protocol() { return *protocol_; }
    /** The last failure reported during the run; kind None while there was none. */
    const LinkFailure& lastFailure() const { return lastFailure_; }

private:
    // The tests read the run's own flags and its timer; no face needs them.
    friend struct TransferRunProbe;

    class WatchedPort;

    /** Tells the progress the protocol last showed. */
    void applyProgress();
    /**
     * After a counted failure: a silent restart, or the prompt. The policy's answer; whether
     * the run restarted.
     */
    bool restartSilently();
    /** The prompt: Retry restarts the run, Cancel ends it. */
    void ask(bool closeOnCancel);
    /** The run starts again from the access code on the port in use, reopened if it went. */
    void restart();
    void beginAttempt();
    void portUnavailable(const CommError& error);
    void finish(RunOutcome outcome);
    void tellFinished(RunOutcome outcome);
    void closePort();
    bool openPort(std::optional<CommError>& error);
    void switchTimerOn(int interval);
    void noteFailure(const LinkFailure& failure);

    TransferEvents events_;
    const bool readMode_;
    const int portNumber_;
    TuneImage& image_;
    TuneImage readCopy_;  // what a read has brought so far
    std::unique_ptr<WatchedPort> MSComm1;
    std::unique_ptr<LinkProtocol> protocol_;
    std::unique_ptr<RunTimer> Timer1;
    const int watchdogInterval_;
    // Shown by the protocol, not yet told: it follows once the next frame is out.
    std::optional<double> progressDue_;

    RetryPolicy policy_;
    bool PromptActive_ = false;
    bool AwaitingReply_ = false;
    bool FinishRequested_ = false;

    bool loaded_ = false;
    bool unloaded_ = false;
    bool succeeded_ = false;
    int attempts_ = 0;
    // A setting of the port that failed at load; the port then counts as one that cannot open.
    std::optional<CommError> setupError_;
    LinkFailure lastFailure_;
};

}  // namespace tavrel

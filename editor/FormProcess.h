#pragma once

#include <QByteArray>
#include <QDialog>
#include <QEvent>
#include <memory>
#include <optional>

#include "CommControl.h"
#include "CommError.h"
#include "ProgressBar.h"
#include "TransferRun.h"

class QKeyEvent;
class QPaintEvent;
class QLabel;
class QShowEvent;

namespace tavrel {

namespace session {
class WindowEventSink;
}

/**
 * The transfer window: runs one read (ReadMode true) or write of the tuning block, modally.
 * Show it with exec(); when exec() returns the window has unloaded, the port is closed and
 * TransferOk tells whether the run ended with the end byte. One window, one run.
 *
 * The window is where the globals meet the run: it reads ComPortNumber and ReadMode at load
 * and makes its TransferRun with them, and writes TransferOk and ReadMode at unload. It
 * follows the run's events with the caption, the bar, the label and the two message boxes,
 * and words them. Given a sink, it reports there how its transfer ended, once, as it unloads.
 */
class FormProcess : public QDialog {
    Q_OBJECT
public:
    /** The program's window, on the serial port ComPortNumber names. */
    explicit FormProcess(QWidget* owner = nullptr, TransferTiming timing = {});
    /** The same window on a port of the caller's own (tests). */
    explicit FormProcess(std::unique_ptr<CommControl> port, QWidget* owner = nullptr,
                         TransferTiming timing = {});
    ~FormProcess() override;

    /** How the window follows its run, given to the run at load; tests may wrap one. */
    TransferEvents& events() { return events_; }
    /** The run; null until the window has loaded. */
    TransferRun* run() { return run_.get(); }
    CommControl& MSComm1() { return *MSComm1_; }

    /** Clears TransferOk, makes the run for ComPortNumber and ReadMode and starts it. */
    void Form_Load();
    /** The run lets go of the port; TransferOk = its success; ReadMode = false. Runs once. */
    void Form_Unload();
    /**
     * This window's own outcome, what it put into TransferOk at unload: the run ended with the
     * end byte. What its owner reports, whatever another window does to TransferOk later.
     */
    bool succeeded() const { return succeeded_; }

    ProgressBar* ProgressBar1;
    QLabel* LabelProcess;

    /**
     * The prompt's secondary line: what the technician can act on, from the failure that
     * opened it (no echo, echo but no answer, a wrong answer, the port lost).
     */
    static QString promptDetail(const LinkFailure& failure);
    /** The caption of a run in this direction, shown once the port is open. */
    static QString captionFor(bool readMode);
    /** The label under the bar: "完成进度:" + percent + "%". */
    static QString progressText(int percent);

    /**
     * What the radio holds when the program is stopped by signalName while this window runs,
     * for standard error: after a read nothing changed, after part of a write it may hold part
     * of the new tuning, with the write frames that went out (the most any attempt sent).
     * Empty when the run has not begun or has ended.
     */
    QString stopNote(const QString& signalName) const;

    /** Every way the window goes ends here: the run unloads first (close box included). */
    void done(int result) override;

    /**
     * Where the window reports its transfer as it unloads: how it ended, the block, the
     * frames, and for a failure what the window told. None by default: nothing is reported.
     */
    void setEventSink(session::WindowEventSink* sink) { eventSink_ = sink; }
    /**
     * A signal is ending the program: a transfer that has not ended by now is reported as
     * interrupted, however its window then goes.
     */
    void markInterrupted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ms a shown window waits to be drawn and activated before its run begins regardless.
    static constexpr int kSettleWait = 100;
    static QEvent::Type loadEventType();

    PromptAnswer retryPrompt(const LinkFailure& failure);
    void portError(const CommError& error);
    void closeOpenBoxes();
    /** Read requests or write frames sent: the most any attempt sent so far. */
    int framesSent() const;
    /** At load: the bytes the run is to write, and each write frame's bytes as it goes out. */
    void followWrittenBytes();
    void reportEnd();
    /** Queues the run's start once the window is drawn and active, or settled says so. */
    void loadSoon(bool settled);

    std::unique_ptr<CommControl> MSComm1_;
    TransferEvents events_;
    TransferTiming timing_;
    std::unique_ptr<TransferRun> run_;
    bool closing_ = false;
    bool unloaded_ = false;
    bool succeeded_ = false;
    int mostFramesSent_ = 0;  // of the attempts before the running one
    // Shown, and the run waits for the window to be drawn and activated to begin.
    bool loadDue_ = false;
    bool painted_ = false;

    // For the report of the transfer.
    session::WindowEventSink* eventSink_ = nullptr;
    bool shown_ = false;
    int runPort_ = 0;  // the port number the run was made with
    std::optional<RunOutcome> outcome_;
    bool interrupted_ = false;
    // What the last box told of a failure, and why.
    LinkFailure::Cause shownCause_ = LinkFailure::Cause::None;
    QString shownMessage_;
    // A write's tuning block: what the run takes from the image, as its frames sent it.
    QByteArray writtenBlock_;
};

}  // namespace tavrel

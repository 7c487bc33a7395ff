#pragma once

#include <QDialog>
#include <QEvent>
#include <memory>

#include "CommControl.h"
#include "CommError.h"
#include "ProgressBar.h"
#include "TransferRun.h"

class QKeyEvent;
class QPaintEvent;
class QLabel;
class QShowEvent;

namespace tavrel {

/**
 * The transfer window: runs one read (ReadMode true) or write of the tuning block, modally.
 * Show it with exec(); when exec() returns the window has unloaded, the port is closed and
 * TransferOk tells whether the run ended with the end byte. One window, one run.
 *
 * The run itself is a TransferRun; the window lends it the caption, the bar, the label and
 * the two message boxes.
 */
class FormProcess : public QDialog {
    Q_OBJECT
public:
    /** The program's window, on the serial port ComPortNumber names. */
    explicit FormProcess(QWidget* owner = nullptr);
    /** The same window on a port of the caller's own (tests). */
    explicit FormProcess(std::unique_ptr<CommControl> port, QWidget* owner = nullptr);
    ~FormProcess() override;

    /** The run, so tests can shorten the watchdog or answer the prompt before exec(). */
    TransferRun& run() { return *run_; }
    CommControl& MSComm1() { return *MSComm1_; }

    ProgressBar* ProgressBar1;
    QLabel* LabelProcess;

    /** Every way the window goes ends here: the run unloads first (close box included). */
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // ms a shown window waits to be drawn and activated before its run begins regardless.
    static constexpr int kSettleWait = 100;
    static QEvent::Type loadEventType();

    PromptAnswer retryPrompt();
    void portError(const CommError& error);
    void closeOpenBoxes();
    /** Queues the run's start once the window is drawn and active, or settled says so. */
    void loadSoon(bool settled);

    std::unique_ptr<CommControl> MSComm1_;
    std::unique_ptr<TransferRun> run_;
    bool closing_ = false;
    // Shown, and the run waits for the window to be drawn and activated to begin.
    bool loadDue_ = false;
    bool painted_ = false;
};

}  // namespace tavrel

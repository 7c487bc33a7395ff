#pragma once

#include <QDialog>
#include <memory>

#include "CommControl.h"
#include "CommError.h"
#include "ProgressBar.h"
#include "TransferRun.h"

class QKeyEvent;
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    PromptAnswer retryPrompt();
    void portError(const CommError& error);
    void closeOpenBoxes();

    std::unique_ptr<CommControl> MSComm1_;
    std::unique_ptr<TransferRun> run_;
    bool closing_ = false;
};

}  // namespace tavrel

#include "TransferDriver.h"

#include <QEventLoop>
#include <optional>
#include <utility>

#include "FailureText.h"
#include "PortErrorText.h"
#include "TransferRun.h"

namespace tavrel::cli {

TransferDriver::TransferDriver(CommControl& port, std::int16_t portNumber, QString portName,
                               Progress* progress)
    : port_(port), portNumber_(portNumber), portName_(std::move(portName)), progress_(progress) {}

TransferOutcome TransferDriver::read(TuneBlock& block, const QString& phase) {
    TuneImage image;
    TransferOutcome outcome = run(true, image, phase);
    if (outcome.ok()) {
        block = blockFromImage(image);
    }
    return outcome;
}

TransferOutcome TransferDriver::write(const TuneBlock& block, const QString& phase) {
    TuneImage image;
    blockToImage(block, image);
    return run(false, image, phase);
}

TransferOutcome TransferDriver::run(bool readMode, TuneImage& image, const QString& phase) {
    TransferRun run(port_, readMode, portNumber_, image);
    run.setWatchdogInterval(watchdogInterval_);

    QEventLoop loop;
    std::optional<CommError> portError;

    // The progress begins once the port is open, which is when the window shows its caption;
    // a port that does not open has nothing to show.
    bool started = false;
    TransferViews views;
    views.setCaption = [&](const QString&) {
        started = true;
        if (progress_) {
            progress_->begin(phase);
            progress_->update(0.0);
        }
    };
    views.setProgressValue = [&](float value) {
        if (started && progress_) {
            progress_->update(value);
        }
    };
    // No retryPrompt: it answers Cancel, so what the window would ask about ends the run.
    views.portError = [&portError](const CommError& error) { portError = error; };
    views.closeWindow = [&loop] { loop.quit(); };
    views.attemptStarted = [&](int attempt) {
        if (attempt > 1 && progress_) {
            const QString failure = describeLinkFailure(run.lastFailure(), 1, watchdogInterval_)
                                        .section(QLatin1Char('\n'), 0, 0);
            progress_->note(QStringLiteral("%1; starting again (attempt %2)")
                                .arg(failure, QString::number(attempt)));
        }
    };
    run.setViews(std::move(views));

    run.Form_Load();
    if (!run.unloaded()) {
        loop.exec();
    }
    if (progress_) {
        progress_->end();
    }

    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (run.succeeded() && !port_.closeProblem().isEmpty() && progress_) {
        progress_->note(QStringLiteral("warning: ") + port_.closeProblem());
    }
    if (run.succeeded()) {
        return {};
    }
    if (portError) {
        return {ExitCode::Port, describePortError(*portError, portName_)};
    }
    const LinkFailure& failure = run.lastFailure();
    const QString text = describeLinkFailure(failure, run.attempts(), watchdogInterval_);
    if (failure.kind == LinkFailure::Kind::PortLost) {
        return {ExitCode::Port, QStringLiteral("%1: %2").arg(portName_, text)};
    }
    return {ExitCode::Radio, text};
}

}  // namespace tavrel::cli

#include "TransferDriver.h"

#include <QEventLoop>
#include <optional>
#include <utility>

#include "AnswerAuditPort.h"
#include "BlockCompare.h"
#include "FailureText.h"
#include "PortErrorText.h"
#include "TransferGlobals.h"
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
    AnswerAuditPort audit(port_);
    TransferRun run(audit, image);
    run.setWatchdogInterval(watchdogInterval_);

    QEventLoop loop;
    std::optional<CommError> portError;
    int failedAt = 0;  // the link's next block address when the last failure was reported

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
    views.failed = [&run, &failedAt](const LinkFailure&) {
        failedAt = run.protocol().nextAddress();
    };
    run.setViews(std::move(views));
    audit.runStarted = [&](int attempt) {
        if (attempt > 1 && progress_) {
            const QString failure =
                describeLinkFailure(run.lastFailure(), failedAt, 1, watchdogInterval_)
                    .section(QLatin1Char('\n'), 0, 0);
            progress_->note(QStringLiteral("%1; starting again (attempt %2)")
                                .arg(failure, QString::number(attempt)));
        }
    };

    ComPortNumber = portNumber_;
    ReadMode = readMode;
    run.Form_Load();
    if (!run.unloaded()) {
        loop.exec();
    }
    if (progress_) {
        progress_->end();
    }

    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (TransferOk && !port_.closeProblem().isEmpty() && progress_) {
        progress_->note(QStringLiteral("warning: ") + port_.closeProblem());
    }
    if (TransferOk) {
        if (readMode && !audit.misdirected().empty()) {
            const AnswerAuditPort::Misdirected& first = audit.misdirected().front();
            return {
                ExitCode::Radio,
                QStringLiteral("the radio answered the read request for block %1 with the "
                               "data of %2, so block %1 was never read%3")
                    .arg(hexAddress(first.requested), hexAddress(first.named),
                         audit.misdirected().size() > 1 ? QStringLiteral(" (%1 blocks misdirected)")
                                                              .arg(audit.misdirected().size())
                                                        : QString())};
        }
        return {};
    }
    if (portError) {
        return {ExitCode::Port, describePortError(*portError, portName_)};
    }
    const LinkFailure& failure = run.lastFailure();
    const QString text = describeLinkFailure(failure, failedAt, audit.runs(), watchdogInterval_);
    if (failure.kind == LinkFailure::Kind::PortLost) {
        return {ExitCode::Port, QStringLiteral("%1: %2").arg(portName_, text)};
    }
    return {ExitCode::Radio, text};
}

}  // namespace tavrel::cli

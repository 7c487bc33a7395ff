#pragma once

#include "FailureText.h"
#include "Progress.h"
#include "StopSignals.h"
#include "TransferDriver.h"
#include "TransferStop.h"

namespace tavrel::cli {

/** A transfer's progress as tavrel-cli shows it: the bar or lines of Progress, and its restarts. */
class TransferProgress : public bench::TransferObserver {
public:
    explicit TransferProgress(Progress& progress) : progress_(progress) {}

    void began(bench::TransferPhase phase) override { progress_.begin(bench::phaseName(phase)); }
    void progressed(double fraction) override { progress_.update(fraction); }
    void restarting(const LinkFailure& last, int attempt, int watchdogMs) override {
        progress_.note(
            QStringLiteral("%1; starting again (attempt %2)")
                .arg(bench::linkFailureHeadline(last, watchdogMs), QString::number(attempt)));
    }
    void ended() override { progress_.end(); }

private:
    Progress& progress_;
};

/** Ctrl+C and SIGTERM as StopSignals catches them, as what stops a bench transfer. */
class SignalStop : public bench::TransferStop {
public:
    explicit SignalStop(StopSignals& source) : signals_(source) {}

    bool requested() const override { return signals_.requested(); }
    QString signalName() const override { return signals_.signalName(); }
    void whenRequested(QObject* context, std::function<void()> stop) override {
        QObject::connect(&signals_, &StopSignals::stopRequested, context, std::move(stop));
    }

private:
    StopSignals& signals_;
};

}  // namespace tavrel::cli

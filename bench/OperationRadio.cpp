/*
 * Opens the way to the radio lazily and records how each transfer ended. read and write both go
 * through touch, which builds the port and driver once, and then noted, which puts the block or
 * the failure into the shared outcome.
 */
#include "OperationRadio.h"

namespace tavrel::bench {

OperationRadio::OperationRadio(const RadioLink& link, OperationObserver& observer, Outcome& outcome)
    : link_(link), observer_(observer), outcome_(outcome) {}

OperationRadio::~OperationRadio() = default;

bool OperationRadio::touch() {
    // A set driver_ means the observer has already been asked, so later transfers reuse the same
    // port.
    if (driver_) {
        return true;
    }
    if (std::optional<End> stopped = observer_.touchingRadio()) {
        outcome_.endWith(std::move(*stopped));
        return false;
    }
    // The driver works on *serial_, so serial_ is made first; being declared first, it is also
    // destroyed last.
    serial_ = std::make_unique<SerialCommControl>();
    serial_->setDevicePath(link_.port.devicePath);
    driver_ = std::make_unique<TransferDriver>(*serial_, link_.port.number, link_.port.name,
                                               link_.watch.observer);
    driver_->setTiming({link_.watch.watchdogMs, {}});
    driver_->setStop(link_.watch.stop);
    driver_->setTrace(link_.watch.trace);
    return true;
}

bool OperationRadio::noted(const TransferResult& transfer, const TuneBlock& block) {
    if (!transfer.ok()) {
        outcome_.endWith(transfer);
        return false;
    }
    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (!transfer.closeProblem.isEmpty()) {
        observer_.closeProblem(transfer);
    }
    outcome_.noteTransfer(transfer, block);
    return true;
}

bool OperationRadio::read(TuneBlock& block, TransferPhase phase) {
    return touch() && noted(driver_->read(block, phase), block);
}

bool OperationRadio::write(const TuneBlock& block, TransferPhase phase) {
    return touch() && noted(driver_->write(block, phase), block);
}

}  // namespace tavrel::bench

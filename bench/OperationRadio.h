#pragma once

#include <memory>

#include "BlockFile.h"
#include "OperationObserver.h"
#include "Outcome.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"

namespace tavrel::bench {

/**
 * The radio end of one operation: the port is first touched when the first transfer is asked
 * for (the observer makes ready then), and every transfer's block or failure goes into the
 * operation's outcome as it ends.
 */
class OperationRadio {
public:
    OperationRadio(const RadioLink& link, OperationObserver& observer, Outcome& outcome);
    ~OperationRadio();
    OperationRadio(const OperationRadio&) = delete;
    OperationRadio& operator=(const OperationRadio&) = delete;

    /** Reads the radio's block as phase; false, with the outcome's end set, when it failed. */
    bool read(TuneBlock& block, TransferPhase phase);
    /** Writes block as phase; false, with the outcome's end set, when it failed. */
    bool write(const TuneBlock& block, TransferPhase phase);

private:
    bool touch();
    bool noted(const TransferResult& transfer, const TuneBlock& block);

    const RadioLink& link_;
    OperationObserver& observer_;
    Outcome& outcome_;
    std::unique_ptr<SerialCommControl> serial_;
    std::unique_ptr<TransferDriver> driver_;
};

}  // namespace tavrel::bench

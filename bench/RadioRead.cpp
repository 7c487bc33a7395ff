/*
 * Reads the block once through a serial control that lives for this call, and hands the block out
 * only if the transfer went through, so zeros cannot pass for a radio's data.
 */
#include "RadioRead.h"

#include "SerialCommControl.h"

namespace tavrel::bench {

RadioRead readRadio(const RadioPort& port, const TransferWatch& watch, TransferPhase phase) {
    SerialCommControl serial;
    serial.setDevicePath(port.devicePath);
    TransferDriver driver(serial, port.number, port.name, watch.observer);
    driver.setTiming({watch.watchdogMs, {}});
    driver.setStop(watch.stop);
    driver.setTrace(watch.trace);
    TuneBlock block{};
    RadioRead read{driver.read(block, phase), std::nullopt};
    if (read.transfer.ok()) {
        read.block = block;
    }
    return read;
}

}  // namespace tavrel::bench

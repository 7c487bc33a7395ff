/*
 * Holds the process-wide image and its checked byte access; reads and writes by address share one
 * bounds check that throws.
 */
#include "TuneImage.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tavrel {

TuneImage RadioData;

namespace {
void checkAddress(int address) {
    if (!TuneImage::contains(address)) {
        throw std::out_of_range("image address out of range: " + std::to_string(address));
    }
}
}  // namespace

std::uint8_t TuneImage::at(int address) const {
    checkAddress(address);
    return bytes_[static_cast<std::size_t>(address)];
}

// The check comes first, so a bad address changes nothing and notifies nobody. The observer runs
// last and already finds the new byte in the image.
void TuneImage::set(int address, std::uint8_t value) {
    checkAddress(address);
    bytes_[static_cast<std::size_t>(address)] = value;
    if (observer_) {
        observer_(address, value);
    }
}

TuneImage::WriteObserver TuneImage::setWriteObserver(WriteObserver observer) {
    return std::exchange(observer_, std::move(observer));
}

}  // namespace tavrel

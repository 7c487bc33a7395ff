/*
 * Hooks a lambda that holds this into the image's write observer at construction and unhooks it at
 * destruction; logOpen makes a second simultaneous log throw before it can touch the observer.
 */
#include "ImageWriteLog.h"

#include <stdexcept>

#include "TuneImage.h"

namespace tavrel::test {

namespace {
bool logOpen = false;
}  // namespace

ImageWriteLog::ImageWriteLog() {
    if (logOpen) {
        throw std::logic_error("an image write log is already open");
    }
    logOpen = true;
    RadioData.setWriteObserver([this](int address, std::uint8_t value) {
        writes_.push_back({address, value});
    });
}

ImageWriteLog::~ImageWriteLog() {
    RadioData.setWriteObserver({});
    logOpen = false;
}

const std::vector<ImageWrite>& ImageWriteLog::writes() const { return writes_; }

void ImageWriteLog::clear() { writes_.clear(); }

}  // namespace tavrel::test

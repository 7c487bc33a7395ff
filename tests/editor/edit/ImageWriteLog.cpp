#include "ImageWriteLog.h"

#include <stdexcept>

#include "TuneImage.h"

namespace tavrel::test {

namespace {
std::vector<ImageWrite>* openLog = nullptr;
}  // namespace

ImageWriteLog::ImageWriteLog() {
    if (openLog != nullptr) {
        throw std::logic_error("an image write log is already open");
    }
    openLog = new std::vector<ImageWrite>;
}

ImageWriteLog::~ImageWriteLog() {
    delete openLog;
    openLog = nullptr;
}

const std::vector<ImageWrite>& ImageWriteLog::writes() const { return *openLog; }

void ImageWriteLog::clear() { openLog->clear(); }

}  // namespace tavrel::test

// The linker sends every call of tavrel::TuneImage::set(int, unsigned char) from outside its
// own object file here (--wrap), and __real_ to the original. A non-virtual member takes its
// object as the first argument, so the plain functions below have the same calling sequence.
extern "C" {
void __real__ZN6tavrel9TuneImage3setEih(tavrel::TuneImage* image, int address, std::uint8_t value);

void __wrap__ZN6tavrel9TuneImage3setEih(tavrel::TuneImage* image, int address, std::uint8_t value) {
    if (tavrel::test::openLog != nullptr && image == &tavrel::RadioData) {
        tavrel::test::openLog->push_back({address, value});
    }
    __real__ZN6tavrel9TuneImage3setEih(image, address, value);
}
}

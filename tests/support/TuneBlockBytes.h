#pragma once

#include <QByteArray>
#include <optional>
#include <stdexcept>
#include <string>

#include "TuneEncoding.h"
#include "TuneImage.h"
#include "TuneLayout.h"

namespace tavrel::test {

/** The image's tuning block, 0x0700 to 0x07FF, as bytes: compared whole, a difference shows. */
inline QByteArray tuneBlockOf(const TuneImage& image) {
    QByteArray block;
    for (int address = layout::kTuneBlockStart; address < layout::kTuneBlockEnd; ++address) {
        block.append(static_cast<char>(image.at(address)));
    }
    return block;
}

/**
 * The two bytes of a band limit, value in whole MHz, as the encoding packs them; a fixture
 * never packs the digits by hand. Throws for a value the two bytes cannot hold.
 */
inline encoding::BytePair bandBytes(int value) {
    const std::optional<encoding::BytePair> bytes = encoding::encodeBand(value);
    if (!bytes) {
        throw std::invalid_argument("no band limit bytes hold " + std::to_string(value));
    }
    return *bytes;
}

/** The band limit at address (layout::kBandLow or kBandHigh) of image set to value MHz. */
inline void setBand(TuneImage& image, int address, int value) {
    const encoding::BytePair bytes = bandBytes(value);
    image.set(address, bytes.first);
    image.set(address + 1, bytes.second);
}

}  // namespace tavrel::test

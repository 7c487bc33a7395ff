#pragma once

#include <QByteArray>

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

}  // namespace tavrel::test

/*
 * Counts the points at which two tune blocks hold different bytes in grid rows 1 and 2.
 */
#include "CalibrationLikeness.h"

#include "TuneLayout.h"

namespace tavrel::bench {

CalibrationLikeness compareCalibration(const TuneBlock& radio, const TuneBlock& recorded) {
    CalibrationLikeness likeness;
    for (int row = 1; row <= 2; ++row) {
        for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
            // gridAddress gives a radio address, so the block's start comes off to index the
            // array.
            const auto index =
                static_cast<std::size_t>(layout::gridAddress(row, point) - layout::kTuneBlockStart);
            ++likeness.points;
            if (radio[index] != recorded[index]) {
                ++likeness.differing;
            }
        }
    }
    return likeness;
}

}  // namespace tavrel::bench

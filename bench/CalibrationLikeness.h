#pragma once

#include "BlockFile.h"

namespace tavrel::bench {

/**
 * How far the radio's sensitivity rows (its own calibration, wide and narrow, point by point)
 * are from a recorded block's. A restore compares them before it writes: a tuned unit differs
 * from its own record at a few points, another unit at most of them.
 */
struct CalibrationLikeness {
    int points = 0;     // the points compared: both rows
    int differing = 0;  // those whose byte is not the recorded one

    /** Most points differ: the record looks like another unit's calibration. */
    bool looksLikeAnotherUnit() const { return differing * 2 > points; }
};

CalibrationLikeness compareCalibration(const TuneBlock& radio, const TuneBlock& recorded);

}  // namespace tavrel::bench

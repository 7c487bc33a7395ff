#pragma once

#include <QList>

#include <array>
#include <optional>

#include "CurveSeries.h"

// The line's band: per frequency point the median and the 5 % and 95 % percentiles over a fleet
// of units, against which plot --fleet draws a unit and marks what lies outside.
namespace tavrel::curves {

struct PointSpread {
    double median = 0;
    double low = 0;   // 5th percentile
    double high = 0;  // 95th percentile
    int units = 0;    // how many units gave the point a value
};

struct FleetBand {
    /** The band's lower limit the fleet shares, so point p lies at bandLow + 5 × (p − 1) MHz. */
    int bandLow = 0;
    /** Units counted, and units left out because their BandLow is another one. */
    int units = 0;
    int otherBand = 0;
    /** Per point (index p − 1); none where no unit has the point below its BandHigh. */
    std::array<std::optional<PointSpread>, kPoints> wide;
    std::array<std::optional<PointSpread>, kPoints> narrow;
};

/**
 * The q-quantile (0 ≤ q ≤ 1) of sorted values by linear interpolation between closest ranks:
 * h = (n − 1)·q, the value at rank ⌊h⌋ plus (h − ⌊h⌋) of the step to the next (the method most
 * spreadsheets call PERCENTILE.INC). The median is q = 0.5. Values must not be empty.
 */
double quantile(const QList<double>& sorted, double q);

/**
 * The fleet's spread per point over the units whose BandLow is bandLow: a point number means
 * another frequency on another band. A unit's greyed points (at or above its BandHigh) hold no
 * calibration and are left out of that point.
 */
FleetBand fleetBand(const QList<CurveSeries>& fleet, int bandLow);

}  // namespace tavrel::curves

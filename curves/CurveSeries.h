#pragma once

#include <QString>

#include <array>

#include "FrequencyAxis.h"
#include "TuneBlockGeometry.h"

namespace tavrel::curves {

inline constexpr int kPoints = layout::kFrequencyPoints;

/** One unit's (or file's) two sensitivity rows, as the picture and the fleet band take them. */
struct CurveSeries {
    QString label;  // the legend's name: the file or the unit
    int bandLow = 0;
    std::array<int, kPoints> wide{};    // Sensitivity, point p at index p − 1
    std::array<int, kPoints> narrow{};  // SensitivityNarrow
    /** Points at or above BandHigh, which the window greys and nothing judges. */
    std::array<bool, kPoints> grey{};

    /** Where point lies on the unit's band, MHz: the window's axis. */
    double frequency(int point) const { return fields::pointFrequency(bandLow, point); }
};

}  // namespace tavrel::curves

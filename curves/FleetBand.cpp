/*
 * Gathers each point's values over the units of one band, then sorts each list and reduces it to
 * median and percentiles; a point without values stays empty.
 */
#include "FleetBand.h"

#include <algorithm>
#include <cmath>

namespace tavrel::curves {

double quantile(const QList<double>& sorted, double q) {
    const double h = static_cast<double>(sorted.size() - 1) * std::clamp(q, 0.0, 1.0);
    const auto below = static_cast<qsizetype>(std::floor(h));
    // At q = 1, or with a single value, there is no next rank to read.
    if (below + 1 >= sorted.size()) {
        return sorted[below];
    }
    // Four values at q = 0.95 give h = 2.85: index 2 plus 0.85 of the step to index 3.
    return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

namespace {

std::optional<PointSpread> spread(QList<double> values) {
    if (values.isEmpty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    return PointSpread{quantile(values, 0.5), quantile(values, 0.05), quantile(values, 0.95),
                       static_cast<int>(values.size())};
}

}  // namespace

FleetBand fleetBand(const QList<CurveSeries>& fleet, int bandLow) {
    FleetBand band;
    band.bandLow = bandLow;
    std::array<QList<double>, kPoints> wide;
    std::array<QList<double>, kPoints> narrow;
    for (const CurveSeries& unit : fleet) {
        if (unit.bandLow != bandLow) {
            ++band.otherBand;
            continue;
        }
        ++band.units;
        for (std::size_t i = 0; i < kPoints; ++i) {
            // One grey flag drops the point from both rows, so its count can be below band.units.
            if (!unit.grey[i]) {
                wide[i].append(unit.wide[i]);
                narrow[i].append(unit.narrow[i]);
            }
        }
    }
    for (std::size_t i = 0; i < kPoints; ++i) {
        band.wide[i] = spread(wide[i]);
        band.narrow[i] = spread(narrow[i]);
    }
    return band;
}

}  // namespace tavrel::curves

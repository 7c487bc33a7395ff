#pragma once

#include <QString>

#include "CurveSeries.h"

namespace tavrel::curves::testing {

/** A unit on band bandLow..bandHigh, each row rising by `rise` a point from `start`. */
inline CurveSeries unit(const QString& label, int bandLow, int bandHigh, int start, int rise = 1) {
    CurveSeries s;
    s.label = label;
    s.bandLow = bandLow;
    for (int p = 1; p <= kPoints; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        s.wide[i] = start + rise * (p - 1);
        s.narrow[i] = start + 5 + rise * (p - 1);
        s.grey[i] = s.frequency(p) >= bandHigh;
    }
    return s;
}

}  // namespace tavrel::curves::testing

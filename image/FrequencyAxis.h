#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "TuneBlockGeometry.h"

// The one frequency axis of the grid: where each point lies, what the window's header shows
// for it and which points are grey. The window's grid, show, the pictures and the report all
// read it here.
namespace tavrel::fields {

/** The band fields' texts as the window holds them: the axis and the grey rule read them. */
struct BandTexts {
    std::string low;
    std::string high;
};

/** The frequency of point (1..kFrequencyPoints) on a band whose lower limit is bandLow, MHz. */
constexpr int pointFrequency(int bandLow, int point) {
    return bandLow + layout::kPointSpacing * (point - 1);
}

/** The value of a text's leading digits (none: 0), saturating at 32767 as a 16-bit reading. */
int leadingDigits(std::string_view text);

/** A text read as a 16-bit whole number, as the grey rule reads it; none if it is no number. */
std::optional<int> wholeNumber(std::string_view text);

/**
 * A point is grey, and takes no edit, unless its axis text is below the upper field's text,
 * both read as 16-bit whole numbers; a text that is no such number counts as grey.
 */
bool pointGreyed(std::string_view pointText, std::string_view highText);

/** The axis, point p at index p − 1. */
struct FrequencyAxis {
    /** The grid header's texts: point 1 holds the lower field's text as it stands, every next
     *  point the frequency of its leading digits' band. */
    std::array<std::string, layout::kFrequencyPoints> texts;
    /** Where each point lies, MHz. */
    std::array<int, layout::kFrequencyPoints> frequencies{};
    /** The points at or above the upper limit, which the window greys. */
    std::array<bool, layout::kFrequencyPoints> greyed{};
};

/** The axis the band fields' texts give. */
FrequencyAxis frequencyAxis(const BandTexts& band);

}  // namespace tavrel::fields

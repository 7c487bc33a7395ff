/*
 * Lays out the grid's frequency points from the two band texts, using two readings of a text.
 * Positions come from a lenient one that stops at the first non-digit, greying from a strict one
 * that rejects the whole text.
 */
#include "FrequencyAxis.h"

#include <cstdint>
#include <limits>

#include "FieldText.h"

namespace tavrel::fields {

int leadingDigits(std::string_view text) {
    constexpr int kMax = std::numeric_limits<std::int16_t>::max();
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // Stopping here keeps the next multiplication far from int overflow, however long the
        // text.
        if (value >= kMax) {
            return kMax;
        }
    }
    return value;
}

std::optional<int> wholeNumber(std::string_view text) {
    const FieldNumber number = readFieldNumber(text);
    if (number.kind != FieldTextKind::Number) {
        return std::nullopt;
    }
    return number.value;
}

bool pointGreyed(std::string_view pointText, std::string_view highText) {
    const std::optional<int> point = wholeNumber(pointText);
    const std::optional<int> limit = wholeNumber(highText);
    return !(point && limit && *point < *limit);
}

FrequencyAxis frequencyAxis(const BandTexts& band) {
    FrequencyAxis axis;
    // Kept in an int: pasted junk saturates the reading at 32767, and the points go on past it.
    const int low = leadingDigits(band.low);
    for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
        const auto i = static_cast<std::size_t>(point - 1);
        axis.frequencies[i] = pointFrequency(low, point);
        // Point 1 keeps the raw text, so "400x" under an upper "480" greys point 1 while point 2,
        // "405", stays editable.
        axis.texts[i] = point == 1 ? band.low : std::to_string(axis.frequencies[i]);
        axis.greyed[i] = pointGreyed(axis.texts[i], band.high);
    }
    return axis;
}

}  // namespace tavrel::fields

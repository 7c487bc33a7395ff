#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "FrequencyAxis.h"

// A field's text read as the tests read it: the field table's readers, given the text a
// field shows. The window itself reads through readFieldNumber() and the field model.
namespace tavrel {

/** The value of a text that reads as FieldTextKind::Number; nothing for every other kind. */
inline std::optional<std::int16_t> wholeNumber16(const QString& text) {
    if (const std::optional<int> value = fields::wholeNumber(text.toStdString())) {
        return static_cast<std::int16_t>(*value);
    }
    return std::nullopt;
}

/**
 * The value of the text's leading "0".."9" digits, 0 when it starts with none; beyond 16 bits
 * it saturates at 32767. Characters outside ASCII are never digits, in UTF-16 or in UTF-8.
 */
inline std::int16_t leadingDigitsValue(const QString& text) {
    return static_cast<std::int16_t>(fields::leadingDigits(text.toStdString()));
}

/** A number as the fields show it: decimal, no sign for values from 0, no padding. */
inline QString decimalText(int value) { return QString::number(value); }

}  // namespace tavrel

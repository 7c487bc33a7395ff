#pragma once

#include <cstdint>
#include <string_view>

// How a field's text reads as a number: the one reading every commit uses, in the window and
// in the command-line tool. Texts are UTF-8; only ASCII digits count as digits.
namespace tavrel {

enum class FieldTextKind {
    Empty,       // no characters at all
    Number,      // "0".."9" only, value 0..32767 (leading zeros allowed)
    TooLarge,    // "0".."9" only, but above 32767: counts as above every field's bound
    NotANumber,  // anything else: signs, spaces, letters, non-ASCII digits, pasted junk
};

struct FieldNumber {
    FieldTextKind kind = FieldTextKind::Empty;
    std::int16_t value = 0;  // meaningful for Number only, 0 otherwise

    bool operator==(const FieldNumber&) const = default;
};

/** Reads a field text as a 16-bit whole decimal number; see FieldTextKind. */
FieldNumber readFieldNumber(std::string_view text);

}  // namespace tavrel

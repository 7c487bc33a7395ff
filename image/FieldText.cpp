#include "FieldText.h"

#include <limits>

namespace tavrel {

FieldNumber readFieldNumber(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    constexpr int kMax = std::numeric_limits<std::int16_t>::max();
    int value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        // Bytes of a non-ASCII character are never '0'..'9', so other scripts' digits are no
        // number here.
        if (c < '0' || c > '9') {
            return {FieldTextKind::NotANumber, 0};
        }
        if (!tooLarge) {
            value = value * 10 + (c - '0');
            tooLarge = value > kMax;
        }
    }
    if (tooLarge) {
        return {FieldTextKind::TooLarge, 0};
    }
    return {FieldTextKind::Number, static_cast<std::int16_t>(value)};
}

}  // namespace tavrel

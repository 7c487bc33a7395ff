/*
 * Turns a field's bytes into a value and text, and typed text back into a value and bytes, with
 * the field's table row steering each step. Reading goes from storedValue through shownValue to
 * shownText. A commit goes the other way: settle picks the value and any corrected text without
 * touching the image, then store encodes and writes it. The two band limits need a further step,
 * since the upper one settles against the lower one's text.
 */
#include "FieldRules.h"

#include "FieldText.h"
#include "TuneEncoding.h"

namespace tavrel::fields {

namespace {

// The largest value each encoding holds.
constexpr int largestEncodable(const Field& f) {
    switch (f.encoding) {
        case Encoding::PlainByte:
            return 255;
        // The top of the range doubles as the subtrahend: with top 7, a shown 8 would need byte
        // -1.
        case Encoding::InvertedMicGain:
            return f.rangeMax;
        case Encoding::ThirteenBit:
            return encoding::kLargestThirteenBit;
        case Encoding::PackedDecimalBand:
            return encoding::kLargestBand;
        case Encoding::FlagBit:
            return 1;
    }
    return 0;
}

// No value passes because nothing would be stored. The upper end is commitBound, not rangeMax: a
// band limit may lie above its labelled 999.
constexpr bool fits(const Field& f, std::optional<int> value) {
    return !value || (*value >= f.rangeMin && *value <= f.commitBound);
}

// The table must be indexed by its ids, and every value a commit or the factory defaults can
// store must fit its bytes: they store what settle() yields without a second check, so this is
// the guard, at compile time.
constexpr bool tableIsConsistent() {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const Field& f = kFields[i];
        // The id check lets field() index the array directly by id; a row out of order would hand
        // back another field's rules.
        if (static_cast<std::size_t>(f.id) != i || f.rangeMax > f.commitBound ||
            f.commitBound > largestEncodable(f)) {
            return false;
        }
        if (!fits(f, f.emptyValue) || !fits(f, f.factoryDefault)) {
            return false;
        }
    }
    // The ordering rule raises the upper limit to one above the lower one's bound.
    return field(FieldId::BandLow).commitBound + 1 <= field(FieldId::BandHigh).commitBound;
}
static_assert(tableIsConsistent());

// The offset reaches the second byte of a two-byte field, while point steps along a grid row:
// point 3 of the row at 0x0700 reads 0x0702.
std::uint8_t byteAt(const TuneImage& image, const Field& f, int point, int offset = 0) {
    return image.at(addressOf(f, point) + offset);
}

// The unused second byte is set to 0 because FieldBytes compares its whole array, not just the
// counted bytes.
FieldBytes one(std::uint8_t byte) { return {{byte, 0}, 1}; }
FieldBytes two(const encoding::BytePair& pair) { return {{pair.first, pair.second}, 2}; }

// Parsed from the same string the field will show, so the text and the stored number cannot
// differ.
int replacementValue(const Field& f) { return readFieldNumber(f.replacement).value; }

}  // namespace

int storedValue(const TuneImage& image, const Field& f, int point) {
    const std::uint8_t first = byteAt(image, f, point);
    switch (f.encoding) {
        case Encoding::PlainByte:
            return first;
        case Encoding::InvertedMicGain:
            return encoding::decodeInverted(first, f.rangeMax);
        case Encoding::ThirteenBit:
            return encoding::decodeThirteenBit(first, byteAt(image, f, point, 1));
        case Encoding::PackedDecimalBand:
            return encoding::decodeBand(first, byteAt(image, f, point, 1));
        case Encoding::FlagBit:
            return encoding::hasFlag(first, f.mask) ? 1 : 0;
    }
    return first;
}

std::optional<int> shownValue(const TuneImage& image, const Field& f, int point) {
    // Tested on the raw byte before any decoding. With a threshold of 20, stored values from 20 *
    // 256 = 5120 up show the default.
    if (f.defaultShownFromHighByte > 0 && byteAt(image, f, point) >= f.defaultShownFromHighByte) {
        return f.factoryDefault;  // the bytes stay as they are
    }
    const int value = storedValue(image, f, point);
    // For the inverted mic gain it is the lower end that trips: byte 8 decodes to 7 - 8 = -1,
    // which has no shown value.
    if (f.refreshResetsAboveRange && (value < f.rangeMin || value > f.rangeMax)) {
        return std::nullopt;
    }
    return value;
}

// Reads point 1 and writes nothing itself; the caller has to store the result. Mic gain byte 8
// gives the default 2, which encodes as byte 5.
std::optional<int> refreshValue(const TuneImage& image, const Field& f) {
    if (shownValue(image, f).has_value()) {
        return std::nullopt;
    }
    return f.factoryDefault;
}

std::string shownText(const TuneImage& image, const Field& f, int point) {
    const std::optional<int> shown = shownValue(image, f, point);
    // Falling back to the default gives the text that follows the refresh's store, even if that
    // store has not run yet.
    std::string text = decimalText(shown ? *shown : f.factoryDefault.value_or(0));
    // The cut keeps the leading digits and leaves the byte alone: a stored 200 with maxLength 2
    // reads "20".
    if (f.maxLength > 0 && text.size() > static_cast<std::size_t>(f.maxLength)) {
        text.resize(static_cast<std::size_t>(f.maxLength));
    }
    return text;
}

std::optional<FieldBytes> encode(const TuneImage& image, const Field& f, int point, int value) {
    switch (f.encoding) {
        case Encoding::PlainByte:
            if (const auto byte = encoding::encodeByte(value)) {
                return one(*byte);
            }
            return std::nullopt;
        case Encoding::InvertedMicGain:
            if (const auto byte = encoding::encodeInverted(value, f.rangeMax)) {
                return one(*byte);
            }
            return std::nullopt;
        case Encoding::ThirteenBit:
            if (const auto pair = encoding::encodeThirteenBit(value)) {
                return two(*pair);
            }
            return std::nullopt;
        case Encoding::PackedDecimalBand:
            if (const auto pair = encoding::encodeBand(value)) {
                return two(*pair);
            }
            return std::nullopt;
        case Encoding::FlagBit:
            if (value != 0 && value != 1) {
                return std::nullopt;
            }
            // The result is the whole byte as it stands now, so encode right before writing; a
            // later change to the other bits would be overwritten. Byte 0x45 with mask 0x08 set
            // becomes 0x4D.
            return one(encoding::withFlag(byteAt(image, f, point), f.mask, value == 1));
    }
    return std::nullopt;
}

void write(TuneImage& image, const Field& f, int point, const FieldBytes& bytes) {
    for (int i = 0; i < bytes.count; ++i) {
        image.set(addressOf(f, point) + i, bytes.bytes[static_cast<std::size_t>(i)]);
    }
}

// Encoding finishes before the first write, so a refused value never leaves a two-byte field half
// changed.
std::optional<FieldBytes> store(TuneImage& image, const Field& f, int point, int value) {
    const std::optional<FieldBytes> bytes = encode(image, f, point, value);
    if (bytes) {
        write(image, f, point, *bytes);
    }
    return bytes;
}

Settled settle(const TuneImage& image, const Field& f, int point, std::string_view text) {
    const FieldNumber number = readFieldNumber(text);
    switch (number.kind) {
        case FieldTextKind::Number:
            // No lower check is needed here: a minus sign already reads as NotANumber. A band
            // limit of 1200 passes, being within commitBound though above rangeMax.
            if (number.value <= f.commitBound) {
                return {std::nullopt, number.value};
            }
            break;
        case FieldTextKind::TooLarge:
            break;
        case FieldTextKind::Empty:
        case FieldTextKind::NotANumber:
            if (f.emptyValue) {
                return {decimalText(*f.emptyValue), *f.emptyValue};
            }
            // Text without a value tells the caller to restore the cell and store nothing.
            return {decimalText(storedValue(image, f, point)), std::nullopt};
    }
    // Reached by numbers above the bound and by TooLarge. The replacement need not be the top of
    // the range: 200 typed into RxAgc settles as 69.
    return {std::string(f.replacement), replacementValue(f)};
}

// Equal limits count as out of order, so 480 and 480 give 481.
std::optional<int> raisedBandHigh(int low, int high) {
    if (!bandInOrder(low, high)) {
        return low + 1;
    }
    return std::nullopt;
}

Settled settleBandHigh(const TuneImage& image, std::string_view highText,
                       std::string_view lowText) {
    Settled high = settle(image, field(FieldId::BandHigh), 1, highText);
    // Both band rows have an emptyValue, so settling them always yields a value and the 0
    // fallbacks do not come into play. An empty upper text with "500" below settles as 480, then
    // is raised to 501.
    const int low = settle(image, field(FieldId::BandLow), 1, lowText).value.value_or(0);
    if (const std::optional<int> raised = raisedBandHigh(low, high.value.value_or(0))) {
        high.text = decimalText(*raised);
        high.value = raised;
    }
    return high;
}

// Expects lowValue already settled, and answers with the same comparison settleBandHigh uses, so
// the two agree on when a raise is due.
bool bandLowRaisesHigh(const TuneImage& image, int lowValue, std::string_view highText) {
    const int high = settle(image, field(FieldId::BandHigh), 1, highText).value.value_or(0);
    return raisedBandHigh(lowValue, high).has_value();
}

std::string decimalText(int value) { return std::to_string(value); }

}  // namespace tavrel::fields

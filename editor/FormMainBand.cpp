#include <optional>

#include "FormMain.h"
#include "Module1.h"
#include "TuneEncoding.h"
#include "TuneImage.h"

// The band limit fields: keystroke filter, defaults, ordering, storing, refresh of the grid.
namespace tavrel {

namespace {

constexpr int kLowDefault = 400;
constexpr int kHighDefault = 480;

// The hundreds part of a limit lives in one nibble: 1599 is the largest limit the two bytes
// hold. The lower limit must leave room for the upper one the ordering rule makes of it.
constexpr int kLargestUpper = 15 * 100 + 99;
constexpr int kLargestLower = kLargestUpper - 1;
// What a number too large for the bytes is brought to: the top of the range a technician types.
constexpr int kTooLargeBecomes = 999;

/** A band field's value before the ordering rule, and the text it must show instead, if any. */
struct BandReading {
    int value;
    std::optional<QString> replacement;
};

// Pasted text that is no number counts as an emptied field; a number the two bytes cannot
// hold, or one beyond 16 bits, is brought to 999. Anything else stays as typed ("045").
BandReading readBandLimit(const QString& text, int defaultValue, int largest) {
    const FieldNumber number = readFieldNumber(text);
    switch (number.kind) {
        case FieldTextKind::Number:
            if (number.value <= largest) {
                return {number.value, std::nullopt};
            }
            break;
        case FieldTextKind::TooLarge:
            break;
        case FieldTextKind::Empty:
        case FieldTextKind::NotANumber:
            return {defaultValue, decimalText(defaultValue)};
    }
    return {kTooLargeBecomes, decimalText(kTooLargeBecomes)};
}

BandReading readLow(const QString& text) { return readBandLimit(text, kLowDefault, kLargestLower); }

BandReading readHigh(const QString& text) {
    return readBandLimit(text, kHighDefault, kLargestUpper);
}

}  // namespace

void FormMain::TextFreqLow_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextFreqLow, keyAscii, kModeThreeDigits)) {
        TextFreqLow_LostFocus();
    }
}

void FormMain::TextFreqHigh_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextFreqHigh, keyAscii, kModeThreeDigits)) {
        TextFreqHigh_LostFocus();
    }
}

void FormMain::TextFreqHigh_LostFocus() {
    const BandReading high = readHigh(TextFreqHigh->text());
    if (high.replacement) {
        TextFreqHigh->setText(*high.replacement);
    }
    // The lower field holds a settled text here, or the refresh's decoding of stored bytes;
    // it is read as its own commit would read it.
    const int low = readLow(TextFreqLow->text()).value;
    int value = high.value;
    if (low >= value) {
        value = low + 1;
        TextFreqHigh->setText(decimalText(value));
    }
    [[maybe_unused]] const bool stored = encoding::setBandHigh(RadioData, value);
    Q_ASSERT(stored);  // value is at most kLargestUpper
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqHigh);
    }
    AnalyseTuneData();
}

void FormMain::TextFreqLow_LostFocus() {
    const BandReading low = readLow(TextFreqLow->text());
    if (low.replacement) {
        TextFreqLow->setText(*low.replacement);
    }
    // Only the upper limit is ever raised; its own commit does that, Enter handling and all.
    if (low.value >= readHigh(TextFreqHigh->text()).value) {
        TextFreqHigh_LostFocus();
    }
    [[maybe_unused]] const bool stored = encoding::setBandLow(RadioData, low.value);
    Q_ASSERT(stored);  // value is at most kLargestLower
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqLow);
    }
    AnalyseTuneData();
}

}  // namespace tavrel

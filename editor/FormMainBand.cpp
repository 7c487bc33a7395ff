#include <optional>

#include "FieldRules.h"
#include "FormMain.h"
#include "Module1.h"
#include "TuneImage.h"

// The band limit fields: keystroke filter, defaults, ordering, storing, refresh of the grid.
namespace tavrel {

namespace {

const fields::Field& lowField() { return fields::field(fields::FieldId::BandLow); }
const fields::Field& highField() { return fields::field(fields::FieldId::BandHigh); }

/** The value a band field's commit would settle its text on, without touching the field. */
int settledValue(const fields::Field& field, const QString& text) {
    // A band field always settles on a value: an emptied one takes its default.
    return settleFieldText(field, 1, text).value.value_or(0);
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
    int value = settleControl(*TextFreqHigh, highField()).value_or(0);
    // The lower field holds a settled text here, or the refresh's decoding of stored bytes;
    // it is read as its own commit would read it.
    const int low = settledValue(lowField(), TextFreqLow->text());
    if (const std::optional<int> raised = fields::raisedBandHigh(low, value)) {
        value = *raised;
        TextFreqHigh->setText(decimalText(value));
    }
    // The table keeps the raised limit within the two bytes, so the store takes it.
    fields::store(RadioData, highField(), 1, value);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqHigh);
    }
    AnalyseTuneData();
}

void FormMain::TextFreqLow_LostFocus() {
    const int value = settleControl(*TextFreqLow, lowField()).value_or(0);
    // Only the upper limit is ever raised; its own commit does that, Enter handling and all.
    if (fields::raisedBandHigh(value, settledValue(highField(), TextFreqHigh->text()))) {
        TextFreqHigh_LostFocus();
    }
    fields::store(RadioData, lowField(), 1, value);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqLow);
    }
    AnalyseTuneData();
}

}  // namespace tavrel

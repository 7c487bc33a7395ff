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

std::string textOf(const TextField& field) { return field.text().toStdString(); }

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
    // The lower field holds a settled text here, or the refresh's decoding of stored bytes;
    // it is read as its own commit would read it.
    const fields::Settled high =
        fields::settleBandHigh(RadioData, textOf(*TextFreqHigh), textOf(*TextFreqLow));
    if (high.text) {
        TextFreqHigh->setText(QString::fromStdString(*high.text));
    }
    // The table keeps the raised limit within the two bytes, so the store takes it.
    fields::store(RadioData, highField(), 1, high.value.value_or(0));
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqHigh);
    }
    AnalyseTuneData();
}

void FormMain::TextFreqLow_LostFocus() {
    const int value = settleControl(*TextFreqLow, lowField()).value_or(0);
    // Only the upper limit is ever raised; its own commit does that, Enter handling and all.
    if (fields::bandLowRaisesHigh(RadioData, value, textOf(*TextFreqHigh))) {
        TextFreqHigh_LostFocus();
    }
    fields::store(RadioData, lowField(), 1, value);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextFreqLow);
    }
    AnalyseTuneData();
}

}  // namespace tavrel

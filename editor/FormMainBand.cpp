#include "FieldModel.h"
#include "FormMain.h"
#include "Module1.h"

// The band limit fields: keystroke filter, then the model's commit, which keeps the limits in
// order and has the grid follow.
namespace tavrel {

void FormMain::TextFreqLow_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextFreqLow, keyAscii, filterMode(fields::field(fields::FieldId::BandLow)))) {
        TextFreqLow_LostFocus();
    }
}

void FormMain::TextFreqHigh_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextFreqHigh, keyAscii, filterMode(fields::field(fields::FieldId::BandHigh)))) {
        TextFreqHigh_LostFocus();
    }
}

void FormMain::TextFreqHigh_LostFocus() { commitControl(*TextFreqHigh, fields::FieldId::BandHigh); }

// Only the upper limit is ever raised: the model has its commit run first, Enter and all.
void FormMain::TextFreqLow_LostFocus() { commitControl(*TextFreqLow, fields::FieldId::BandLow); }

}  // namespace tavrel

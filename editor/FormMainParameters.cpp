#include <QCheckBox>
#include <array>

#include "FieldRules.h"
#include "FormMain.h"
#include "FormMainFields.h"
#include "Module1.h"
#include "TuneImage.h"

// The parameter fields (deviations, squelch, mic gains, test bytes) and the two flag boxes,
// and the key and focus steps every edit handler shares.
namespace tavrel {

namespace {

namespace wf = window_fields;

// Index of the maximum audio deviation among the deviation fields: four digits, end of the chain.
constexpr int kMaxAudioDeviationIndex = 4;
static_assert(wf::kTxDeviation[kMaxAudioDeviationIndex] == fields::FieldId::MaxAudioDeviation);

/** A field's commit: its text settled by the table's rule, the value stored in its encoding. */
void commit(TextField& control, fields::FieldId id) {
    const fields::Field& field = fields::field(id);
    if (const std::optional<int> value = settleControl(control, field)) {
        // Every value settle() yields fits the field's bytes (checked with the table), so the
        // store cannot refuse it.
        fields::store(RadioData, field, 1, *value);
    }
}

/** A flag box's bit of its byte, the other bits kept. */
void storeFlag(const QCheckBox& box, fields::FieldId id) {
    fields::store(RadioData, fields::field(id), 1, box.checkState() == Qt::Checked ? 1 : 0);
}

bool validIndex(int index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

}  // namespace

bool FormMain::filterKey(const TextField& field, std::int16_t& keyAscii, std::int16_t mode) {
    FilterKeyAscii(field.text(), field.SelLength(), keyAscii, mode);
    if (keyAscii != kKeyEnter) {
        return false;
    }
    EnterPressed = true;
    return true;
}

void FormMain::focusWithWholeText(TextField& field) {
    // A hidden field takes no focus; only the program itself raises its handlers.
    if (!field.isHidden()) {
        field.SetFocus();
    }
    field.setSelStart(0);
    field.setSelLength(static_cast<int>(field.text().size()));
}

std::optional<int> settleControl(TextField& control, const fields::Field& field, int point) {
    const SettledText settled = settleFieldText(field, point, control.text());
    if (settled.text) {
        control.setText(*settled.text);
    }
    return settled.value;
}

void FormMain::moveFocusAfterEnter(TextField& target) {
    // Cleared before the focus moves: the commit that the move sets off must not move it again.
    EnterPressed = false;
    focusWithWholeText(target);
}

void FormMain::TextRssi_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextRssi, keyAscii, kModeThreeDigits)) {
        TextRssi_LostFocus();
    }
}

void FormMain::TextRssi_LostFocus() {
    commit(*TextRssi, wf::kRssi);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextNoiseWidth);
    }
}

void FormMain::TextNoiseWidth_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextNoiseWidth, keyAscii, kModeThreeDigits)) {
        TextNoiseWidth_LostFocus();
    }
}

void FormMain::TextNoiseWidth_LostFocus() {
    commit(*TextNoiseWidth, wf::kNoiseWidth);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextMicAgc[0]);
    }
}

void FormMain::TextMicAgc_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextMicAgc.size())) {
        return;
    }
    if (filterKey(*TextMicAgc[static_cast<std::size_t>(index)], keyAscii, kModeThreeDigits)) {
        TextMicAgc_LostFocus(index);
    }
}

void FormMain::TextMicAgc_LostFocus(int index) {
    if (!validIndex(index, TextMicAgc.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commit(*TextMicAgc[i], wf::kMicAgc[i]);  // the target gain is kept inverted
    if (EnterPressed) {
        moveFocusAfterEnter(index == 0 ? *TextMicAgc[1] : *TextTxDeviation[0]);
    }
}

void FormMain::TextTxDeviation_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextTxDeviation.size())) {
        return;
    }
    // The maximum audio deviation takes four digits, the others three.
    const std::int16_t mode = index == kMaxAudioDeviationIndex ? kModeFourDigits : kModeThreeDigits;
    if (filterKey(*TextTxDeviation[static_cast<std::size_t>(index)], keyAscii, mode)) {
        TextTxDeviation_LostFocus(index);
    }
}

void FormMain::TextTxDeviation_LostFocus(int index) {
    if (!validIndex(index, TextTxDeviation.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commit(*TextTxDeviation[i], wf::kTxDeviation[i]);  // the 13-bit one high byte first
    if (EnterPressed) {
        // The chain ends in the last deviation field.
        moveFocusAfterEnter(index == kMaxAudioDeviationIndex ? *TextTxDeviation[i]
                                                             : *TextTxDeviation[i + 1]);
    }
}

void FormMain::TextTest_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextTest.size())) {
        return;
    }
    if (filterKey(*TextTest[static_cast<std::size_t>(index)], keyAscii, kModeThreeDigits)) {
        TextTest_LostFocus(index);
    }
}

void FormMain::TextTest_LostFocus(int index) {
    if (!validIndex(index, TextTest.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commit(*TextTest[i], wf::kTest[i]);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextTest[i]);
    }
}

// The boxes share byte RxAgc with TextTest(0); each owns one bit of it. The refresh sets
// them, which raises these handlers: they keep still while it runs.
void FormMain::CheckRxAgc_Click() {
    if (Refreshing) {
        return;
    }
    storeFlag(*CheckRxAgc, wf::kCheckRxAgc);
}

void FormMain::CheckHighGain_Click() {
    if (Refreshing) {
        return;
    }
    storeFlag(*CheckHighGain, wf::kCheckHighGain);
}

}  // namespace tavrel

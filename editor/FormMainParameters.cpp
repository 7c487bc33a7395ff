#include <QCheckBox>
#include <array>
#include <vector>

#include "FieldModel.h"
#include "FormMain.h"
#include "Module1.h"
#include "TuneImage.h"

// The parameter fields (deviations, squelch, mic gains, test bytes) and the two flag boxes,
// and the key and focus steps every edit handler shares.
namespace tavrel {

namespace {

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

void FormMain::commitControl(TextField& control, fields::FieldId id, int point) {
    const std::vector<fields::CommitStep> steps =
        fields::commit(RadioData, fields::field(id), point, control.text().toStdString(), bandTexts());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const fields::CommitStep& step = steps[i];
        TextField& shown = step.field->id == id ? control : *controlOf(step.field->id);
        if (step.text) {
            shown.setText(QString::fromStdString(*step.text));
        }
        fields::apply(RadioData, step);
        if (!step.refreshes) {
            continue;
        }
        if (EnterPressed) {
            moveFocusAfterEnter(shown);
        }
        // The refresh the band step sets off: its stores, then the grid follows the band.
        while (i + 1 < steps.size() && steps[i + 1].byRefresh) {
            fields::apply(RadioData, steps[++i]);
        }
        showTuneData(fields::present(RadioData, bandTexts()));
    }
}

namespace {

/** A flag box's bit of its byte, the other bits kept. */
void commitBox(const QCheckBox& box, fields::FieldId id) {
    for (const fields::CommitStep& step :
         fields::commit(RadioData, fields::field(id), 1, box.checkState() == Qt::Checked ? "1" : "0",
                        {})) {
        fields::apply(RadioData, step);
    }
}

/** The field that an array member shows. */
template <std::size_t N>
fields::FieldId fieldOf(const FormMain& form, const std::array<TextField*, N>& controls, int index) {
    for (const fields::Field& f : fields::kFields) {
        if (form.controlOf(f.id) == controls[static_cast<std::size_t>(index)]) {
            return f.id;
        }
    }
    return fields::FieldId::RxAgc;  // not reached: every member shows a field of the table
}

}  // namespace

void FormMain::moveFocusAfterEnter(TextField& target) {
    // Cleared before the focus moves: the commit that the move sets off must not move it again.
    EnterPressed = false;
    focusWithWholeText(target);
}

void FormMain::TextRssi_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextRssi, keyAscii, filterMode(fields::field(fields::FieldId::SquelchRssi)))) {
        TextRssi_LostFocus();
    }
}

void FormMain::TextRssi_LostFocus() {
    commitControl(*TextRssi, fields::FieldId::SquelchRssi);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextNoiseWidth);
    }
}

void FormMain::TextNoiseWidth_KeyPress(std::int16_t& keyAscii) {
    if (filterKey(*TextNoiseWidth, keyAscii, filterMode(fields::field(fields::FieldId::NoiseWidth)))) {
        TextNoiseWidth_LostFocus();
    }
}

void FormMain::TextNoiseWidth_LostFocus() {
    commitControl(*TextNoiseWidth, fields::FieldId::NoiseWidth);
    if (EnterPressed) {
        moveFocusAfterEnter(*TextMicAgc[0]);
    }
}

void FormMain::TextMicAgc_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextMicAgc.size())) {
        return;
    }
    if (filterKey(*TextMicAgc[static_cast<std::size_t>(index)], keyAscii,
                  filterMode(fields::field(fieldOf(*this, TextMicAgc, index))))) {
        TextMicAgc_LostFocus(index);
    }
}

void FormMain::TextMicAgc_LostFocus(int index) {
    if (!validIndex(index, TextMicAgc.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commitControl(*TextMicAgc[i], fieldOf(*this, TextMicAgc, index));  // the target gain inverted
    if (EnterPressed) {
        moveFocusAfterEnter(index == 0 ? *TextMicAgc[1] : *TextTxDeviation[0]);
    }
}

void FormMain::TextTxDeviation_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextTxDeviation.size())) {
        return;
    }
    // The maximum audio deviation takes four digits, the others three.
    const std::int16_t mode = filterMode(fields::field(fieldOf(*this, TextTxDeviation, index)));
    if (filterKey(*TextTxDeviation[static_cast<std::size_t>(index)], keyAscii, mode)) {
        TextTxDeviation_LostFocus(index);
    }
}

void FormMain::TextTxDeviation_LostFocus(int index) {
    if (!validIndex(index, TextTxDeviation.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commitControl(*TextTxDeviation[i], fieldOf(*this, TextTxDeviation, index));
    if (EnterPressed) {
        // The chain ends in the last deviation field.
        moveFocusAfterEnter(i + 1 < TextTxDeviation.size() ? *TextTxDeviation[i + 1]
                                                           : *TextTxDeviation[i]);
    }
}

void FormMain::TextTest_KeyPress(int index, std::int16_t& keyAscii) {
    if (!validIndex(index, TextTest.size())) {
        return;
    }
    if (filterKey(*TextTest[static_cast<std::size_t>(index)], keyAscii,
                  filterMode(fields::field(fieldOf(*this, TextTest, index))))) {
        TextTest_LostFocus(index);
    }
}

void FormMain::TextTest_LostFocus(int index) {
    if (!validIndex(index, TextTest.size())) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    commitControl(*TextTest[i], fieldOf(*this, TextTest, index));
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
    commitBox(*CheckRxAgc, fields::FieldId::RxAgcEnable);
}

void FormMain::CheckHighGain_Click() {
    if (Refreshing) {
        return;
    }
    commitBox(*CheckHighGain, fields::FieldId::LnaHighGain);
}

}  // namespace tavrel

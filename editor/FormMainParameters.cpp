#include <QCheckBox>
#include <vector>

#include "FieldModel.h"
#include "FormMain.h"
#include "Module1.h"
#include "TuneImage.h"

// The parameter fields (deviations, squelch, mic gains, test bytes) and the two flag boxes,
// and the key, commit and focus steps every edit handler shares: a field's filter and commit
// from the field table, where Enter goes from the layout table.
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

}  // namespace

void FormMain::moveFocusAfterEnter(TextField& target) {
    // Cleared before the focus moves: the commit that the move sets off must not move it again.
    EnterPressed = false;
    focusWithWholeText(target);
}

void FormMain::fieldKeyPress(TextField& control, std::int16_t& keyAscii) {
    if (filterKey(control, keyAscii, filterMode(fields::field(*rowOf(control).field)))) {
        fieldLostFocus(control);
    }
}

void FormMain::fieldLostFocus(TextField& control) {
    const form::Row& row = rowOf(control);
    commitControl(control, *row.field);
    if (EnterPressed && row.enterTo) {
        moveFocusAfterEnter(*controlOf(*row.enterTo));
    }
}

void FormMain::TextRssi_KeyPress(std::int16_t& keyAscii) { fieldKeyPress(*TextRssi, keyAscii); }

void FormMain::TextRssi_LostFocus() { fieldLostFocus(*TextRssi); }

void FormMain::TextNoiseWidth_KeyPress(std::int16_t& keyAscii) {
    fieldKeyPress(*TextNoiseWidth, keyAscii);
}

void FormMain::TextNoiseWidth_LostFocus() { fieldLostFocus(*TextNoiseWidth); }

// The target gain is shown inverted; the maximum audio deviation takes four digits, the others
// three: the field table says so, and the shared steps ask it.
void FormMain::TextMicAgc_KeyPress(int index, std::int16_t& keyAscii) {
    if (validIndex(index, TextMicAgc.size())) {
        fieldKeyPress(*TextMicAgc[static_cast<std::size_t>(index)], keyAscii);
    }
}

void FormMain::TextMicAgc_LostFocus(int index) {
    if (validIndex(index, TextMicAgc.size())) {
        fieldLostFocus(*TextMicAgc[static_cast<std::size_t>(index)]);
    }
}

void FormMain::TextTxDeviation_KeyPress(int index, std::int16_t& keyAscii) {
    if (validIndex(index, TextTxDeviation.size())) {
        fieldKeyPress(*TextTxDeviation[static_cast<std::size_t>(index)], keyAscii);
    }
}

void FormMain::TextTxDeviation_LostFocus(int index) {
    if (validIndex(index, TextTxDeviation.size())) {
        fieldLostFocus(*TextTxDeviation[static_cast<std::size_t>(index)]);
    }
}

void FormMain::TextTest_KeyPress(int index, std::int16_t& keyAscii) {
    if (validIndex(index, TextTest.size())) {
        fieldKeyPress(*TextTest[static_cast<std::size_t>(index)], keyAscii);
    }
}

void FormMain::TextTest_LostFocus(int index) {
    if (validIndex(index, TextTest.size())) {
        fieldLostFocus(*TextTest[static_cast<std::size_t>(index)]);
    }
}

void FormMain::boxClick(QCheckBox& box) {
    if (!Refreshing) {
        commitBox(box, *rowOf(box).field);
    }
}

// The boxes share byte RxAgc with TextTest(0); each owns one bit of it. The refresh sets
// them, which raises these handlers: they keep still while it runs.
void FormMain::CheckRxAgc_Click() { boxClick(*CheckRxAgc); }

void FormMain::CheckHighGain_Click() { boxClick(*CheckHighGain); }

}  // namespace tavrel

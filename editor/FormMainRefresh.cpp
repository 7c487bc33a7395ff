#include <QCheckBox>
#include <array>

#include "FieldRules.h"
#include "FormMain.h"
#include "FormMainFields.h"
#include "Module1.h"
#include "TuneImage.h"
#include "TuneLayout.h"

// The display refresh: every control of the main window from the tuning block of RadioData.
namespace tavrel {

namespace {

namespace wf = window_fields;

void fillFrom(TextField& control, fields::FieldId id) {
    control.setText(shownFieldText(fields::field(id)));
}

template <std::size_t N>
void fillFrom(const std::array<TextField*, N>& controls,
              const std::array<fields::FieldId, N>& ids) {
    for (std::size_t i = 0; i < N; ++i) {
        fillFrom(*controls[i], ids[i]);
    }
}

void fillFrom(QCheckBox& box, fields::FieldId id) {
    box.setChecked(fields::storedValue(RadioData, fields::field(id)) == 1);
}

}  // namespace

void FormMain::AnalyseBandData() {
    Refreshing = true;
    fillFrom(*TextFreqLow, fields::FieldId::BandLow);
    fillFrom(*TextFreqHigh, fields::FieldId::BandHigh);
    Refreshing = false;
}

void FormMain::AnalyseTuneData() {
    using namespace layout;
    Refreshing = true;
    FlexGrid& grid = *MSHFlexGridTuneData;

    // Frequency axis: the low field's text as it stands, then 5 MHz steps from its leading
    // digits. Those saturate at 32767 for pasted junk, so the sum is kept in an int.
    const QString low = TextFreqLow->text();
    grid.setTextMatrix(0, 1, low);
    int frequency = leadingDigitsValue(low);
    for (int col = 2; col <= kFrequencyPoints; ++col) {
        frequency += kPointSpacing;
        grid.setTextMatrix(0, col, decimalText(frequency));
    }

    // Value rows; points at or above the upper limit are greyed, both rows alike.
    const QColor editable = systemColorWindow(grid);
    const QColor greyed = systemColorAppWorkspace(grid);
    for (CurCol = 1; CurCol <= kFrequencyPoints; ++CurCol) {
        const QColor back = pointBelowUpperLimit(CurCol) ? editable : greyed;
        grid.setRow(1);
        grid.setCol(CurCol);
        grid.setTextMatrix(1, CurCol, shownFieldText(gridRowField(1), CurCol));
        grid.setCellBackColor(back);
        grid.setRow(2);
        grid.setTextMatrix(2, CurCol, shownFieldText(gridRowField(2), CurCol));
        grid.setCellBackColor(back);
    }
    grid.setCol(1);

    // The bytes stay as they are, also where a field shows its default instead.
    fillFrom(TextTxDeviation, wf::kTxDeviation);
    fillFrom(*TextRssi, wf::kRssi);
    fillFrom(*TextNoiseWidth, wf::kNoiseWidth);

    // A target gain byte without a shown value is replaced: the one write a refresh makes.
    const fields::Field& target = fields::field(wf::kMicAgc[0]);
    if (const std::optional<int> reset = fields::refreshValue(RadioData, target)) {
        fields::store(RadioData, target, 1, *reset);
    }
    // The maximum gain's field keeps the first two digits of a larger stored value.
    fillFrom(TextMicAgc, wf::kMicAgc);

    // Setting the boxes raises their click handlers, which keep still while Refreshing.
    fillFrom(*CheckRxAgc, wf::kCheckRxAgc);
    fillFrom(*CheckHighGain, wf::kCheckHighGain);

    fillFrom(TextTest, wf::kTest);
    Refreshing = false;
}

bool FormMain::pointBelowUpperLimit(int col) const {
    // Only a pasted text can fail to read as a 16-bit whole number here; such a point, or
    // any point against such a limit, counts as not below the limit (grey, not editable).
    const auto point = wholeNumber16(MSHFlexGridTuneData->TextMatrix(0, col));
    const auto limit = wholeNumber16(TextFreqHigh->text());
    return point && limit && *point < *limit;
}

}  // namespace tavrel

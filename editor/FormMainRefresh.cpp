#include <QCheckBox>
#include <array>

#include "FormMain.h"
#include "Module1.h"
#include "TuneEncoding.h"
#include "TuneImage.h"
#include "TuneLayout.h"

// The display refresh: every control of the main window from the tuning block of RadioData.
namespace tavrel {

namespace {

constexpr int kAxisStep = 5;  // MHz between two frequency points

std::uint8_t byteAt(int address) { return RadioData.at(address); }

}  // namespace

void FormMain::AnalyseBandData() {
    Refreshing = true;
    TextFreqLow->setText(decimalText(encoding::bandLow(RadioData)));
    TextFreqHigh->setText(decimalText(encoding::bandHigh(RadioData)));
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
        frequency += kAxisStep;
        grid.setTextMatrix(0, col, decimalText(frequency));
    }

    // Value rows; points at or above the upper limit are greyed, both rows alike.
    const QColor editable = systemColorWindow(grid);
    const QColor greyed = systemColorAppWorkspace(grid);
    for (CurCol = 1; CurCol <= kFrequencyPoints; ++CurCol) {
        const QColor back = pointBelowUpperLimit(CurCol) ? editable : greyed;
        grid.setRow(1);
        grid.setCol(CurCol);
        grid.setTextMatrix(1, CurCol, decimalText(byteAt(gridAddress(1, CurCol))));
        grid.setCellBackColor(back);
        grid.setRow(2);
        grid.setTextMatrix(2, CurCol, decimalText(byteAt(gridAddress(2, CurCol))));
        grid.setCellBackColor(back);
    }
    grid.setCol(1);

    constexpr std::array<int, 4> kDeviations{kTxDeviationTotal, kTxDeviationAudio,
                                             kTxDeviationAnalogSub, kTxDeviationDigitalSub};
    for (std::size_t i = 0; i < kDeviations.size(); ++i) {
        TextTxDeviation[i]->setText(decimalText(byteAt(kDeviations[i])));
    }
    // The bytes stay as they are, also when the field shows the fallback.
    TextTxDeviation[4]->setText(decimalText(encoding::shownMaxAudioDeviation(
        byteAt(kMaxAudioDeviation), byteAt(kMaxAudioDeviation + 1))));

    TextRssi->setText(decimalText(byteAt(kSquelchRssi)));
    TextNoiseWidth->setText(decimalText(byteAt(kNoiseWidth)));

    // A target gain byte above 7 has no shown value: the one write a refresh makes.
    if (byteAt(kMicTargetGain) > encoding::kMicTargetGainTop) {
        RadioData.set(kMicTargetGain, encoding::kMicTargetGainReset);
    }
    TextMicAgc[0]->setText(decimalText(encoding::decodeMicTargetGain(byteAt(kMicTargetGain))));
    // The field's length limit keeps the first two digits of a larger stored value.
    TextMicAgc[1]->setText(decimalText(byteAt(kMicMaxGain)));

    // Setting the boxes raises their click handlers, which keep still while Refreshing.
    const std::uint8_t rxAgc = byteAt(kRxAgc);
    CheckRxAgc->setChecked(encoding::hasFlag(rxAgc, kRxAgcEnableMask));
    CheckHighGain->setChecked(encoding::hasFlag(rxAgc, kLnaHighGainMask));

    constexpr std::array<int, 4> kTestBytes{kRxAgc, kSmallSignalRssi, kPaValue, kMicThr};
    for (std::size_t i = 0; i < kTestBytes.size(); ++i) {
        TextTest[i]->setText(decimalText(byteAt(kTestBytes[i])));
    }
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

#include <QCheckBox>
#include <array>

#include "FormMain.h"
#include "Module1.h"
#include "TuneEncoding.h"
#include "TuneImage.h"
#include "TuneLayout.h"

// The parameter fields (deviations, squelch, mic gains, test bytes) and the two flag boxes,
// and the key and focus steps every edit handler shares.
namespace tavrel {

namespace {

/** One field's commit: the largest value it takes, the text above it, and where it is kept. */
struct ParameterRule {
    int bound;
    const char* replacement;
    int address;
};

constexpr ParameterRule kRssi{127, "127", layout::kSquelchRssi};
constexpr ParameterRule kNoiseWidth{255, "255", layout::kNoiseWidth};
constexpr std::array<ParameterRule, 2> kMicAgc{{
    {encoding::kMicTargetGainTop, "7", layout::kMicTargetGain},
    {63, "63", layout::kMicMaxGain},
}};
constexpr std::array<ParameterRule, 5> kTxDeviation{{
    {63, "63", layout::kTxDeviationTotal},
    {15, "15", layout::kTxDeviationAudio},
    {15, "15", layout::kTxDeviationAnalogSub},
    {15, "15", layout::kTxDeviationDigitalSub},
    {8191, "8191", layout::kMaxAudioDeviation},
}};
// The two shown test bytes do not take the top of their range when typed above it.
constexpr std::array<ParameterRule, 4> kTest{{
    {127, "69", layout::kRxAgc},
    {127, "0", layout::kSmallSignalRssi},
    {7, "7", layout::kPaValue},
    {255, "255", layout::kMicThr},
}};
constexpr int kMaxAudioDeviationIndex = 4;

/**
 * Puts the field's text into its range and returns the value to store. An empty field, and
 * pasted text that is no whole decimal number, becomes "0"; a number above the bound, digits
 * beyond 16 bits included, becomes the replacement text. Any other text stays as typed.
 */
int settleParameter(TextField& field, const ParameterRule& rule) {
    const FieldNumber number = readFieldNumber(field.text());
    switch (number.kind) {
        case FieldTextKind::Number:
            if (number.value <= rule.bound) {
                return number.value;
            }
            break;
        case FieldTextKind::TooLarge:
            break;
        case FieldTextKind::Empty:
        case FieldTextKind::NotANumber:
            field.setText(QStringLiteral("0"));
            return 0;
    }
    field.setText(QString::fromLatin1(rule.replacement));
    return wholeNumber16(field.text()).value_or(0);
}

/** A plain byte; the rules' bounds keep every value within one. */
void storeByte(const ParameterRule& rule, int value) {
    RadioData.set(rule.address, static_cast<std::uint8_t>(value));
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
    storeByte(kRssi, settleParameter(*TextRssi, kRssi));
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
    storeByte(kNoiseWidth, settleParameter(*TextNoiseWidth, kNoiseWidth));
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
    const int value = settleParameter(*TextMicAgc[i], kMicAgc[i]);
    if (index == 0) {
        // The target gain is kept inverted.
        RadioData.set(kMicAgc[i].address, encoding::encodeMicTargetGain(value));
    } else {
        storeByte(kMicAgc[i], value);
    }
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
    const int value = settleParameter(*TextTxDeviation[i], kTxDeviation[i]);
    if (index == kMaxAudioDeviationIndex) {
        encoding::setMaxAudioDeviation(RadioData, value);  // high byte first
    } else {
        storeByte(kTxDeviation[i], value);
    }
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
    storeByte(kTest[i], settleParameter(*TextTest[i], kTest[i]));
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
    RadioData.set(layout::kRxAgc,
                  encoding::withFlag(RadioData.at(layout::kRxAgc), layout::kRxAgcEnableMask,
                                     CheckRxAgc->checkState() == Qt::Checked));
}

void FormMain::CheckHighGain_Click() {
    if (Refreshing) {
        return;
    }
    RadioData.set(layout::kRxAgc,
                  encoding::withFlag(RadioData.at(layout::kRxAgc), layout::kLnaHighGainMask,
                                     CheckHighGain->checkState() == Qt::Checked));
}

}  // namespace tavrel

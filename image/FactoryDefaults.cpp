#include "FactoryDefaults.h"

#include "TuneLayout.h"

namespace tavrel {

void writeFactoryDefaults(TuneImage& image) {
    using namespace layout;
    constexpr std::uint8_t kSensitivityDefault = 0x23;  // 35
    for (int point = 1; point <= kFrequencyPoints; ++point) {
        image.set(kSensitivity + point - 1, kSensitivityDefault);
        image.set(kSensitivityNarrow + point - 1, kSensitivityDefault);
    }
    image.set(kTxDeviationTotal, 8);
    image.set(kTxDeviationAudio, 10);
    image.set(kTxDeviationAnalogSub, 8);
    image.set(kTxDeviationDigitalSub, 4);
    image.set(kMaxAudioDeviation, 0x08);  // 2208, high byte first
    image.set(kMaxAudioDeviation + 1, 0xA0);
    image.set(kSquelchRssi, 37);
    image.set(kNoiseWidth, 50);
    image.set(kMicTargetGain, 5);  // shown as 2
    image.set(kMicMaxGain, 43);
    image.set(kBandLow, 0x40);  // 400 MHz
    image.set(kBandLow + 1, 0x00);
    image.set(kBandHigh, 0x48);  // 480 MHz
    image.set(kBandHigh + 1, 0x00);
}

}  // namespace tavrel

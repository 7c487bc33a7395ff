#pragma once

// The display rules of the model as a table of cases, a row per rule: bytes in, the text the
// window's control shows and whether a grid point is grey out. The model's own test, the
// window's refresh test and the command-line show test all run it, as they run the commit
// cases.

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "FactoryDefaults.h"
#include "FieldRules.h"
#include "FieldTable.h"
#include "TuneImage.h"

namespace tavrel::fields::test {

struct BandLimits {
    int low;
    int high;
};

struct ShowCase {
    const char* name;
    FieldId id;
    int point;
    std::vector<std::uint8_t> stored;  // the field's bytes
    const char* text;                  // what the field's control shows
    std::optional<int> shown;          // the shown value; none: the stored one has none
    std::optional<int> refreshStores;  // the shown value the refresh stores first, if any
    std::optional<BandLimits> band = std::nullopt;  // stored first; none: the factory band
    bool greyed = false;                            // a grid point the window greys
};

inline void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

/** The factory defaults with the case's band and then its bytes stored. */
inline TuneImage imageFor(const ShowCase& c) {
    TuneImage image;
    writeFactoryDefaults(image);
    if (c.band) {
        store(image, field(FieldId::BandLow), 1, c.band->low);
        store(image, field(FieldId::BandHigh), 1, c.band->high);
    }
    for (std::size_t i = 0; i < c.stored.size(); ++i) {
        image.set(addressOf(field(c.id), c.point) + static_cast<int>(i), c.stored[i]);
    }
    return image;
}

// clang-format off
inline const std::vector<ShowCase> kShowCases{
    ShowCase{"SensitivityPoint1", FieldId::Sensitivity, 1, {35}, "35", 35, {}},
    ShowCase{"SensitivityPoint16", FieldId::Sensitivity, 16, {255}, "255", 255, {}},
    ShowCase{"SensitivityNarrowPoint3", FieldId::SensitivityNarrow, 3, {40}, "40", 40, {}},
    ShowCase{"SensitivityLastWhiteBelow450", FieldId::Sensitivity, 10, {41}, "41", 41, {}, BandLimits{400, 450}, false},
    ShowCase{"SensitivityGreyFrom450", FieldId::Sensitivity, 11, {42}, "42", 42, {}, BandLimits{400, 450}, true},
    ShowCase{"SensitivityNarrowGreyFrom450", FieldId::SensitivityNarrow, 16, {43}, "43", 43, {}, BandLimits{400, 450}, true},
    ShowCase{"SensitivityOnlyPoint1Below401", FieldId::SensitivityNarrow, 2, {44}, "44", 44, {}, BandLimits{400, 401}, true},
    ShowCase{"SensitivityAllGreyWhenLowNotBelowHigh", FieldId::Sensitivity, 1, {45}, "45", 45, {}, BandLimits{480, 400}, true},
    ShowCase{"TxDeviationTotalAboveRangeAsStored", FieldId::TxDeviationTotal, 1, {200}, "200", 200, {}},
    ShowCase{"TxDeviationAudio", FieldId::TxDeviationAudio, 1, {10}, "10", 10, {}},
    ShowCase{"TxDeviationAnalogSub", FieldId::TxDeviationAnalogSub, 1, {8}, "8", 8, {}},
    ShowCase{"TxDeviationDigitalSub", FieldId::TxDeviationDigitalSub, 1, {4}, "4", 4, {}},
    ShowCase{"MaxAudioDeviationDefault", FieldId::MaxAudioDeviation, 1, {0x08, 0xA0}, "2208", 2208, {}},
    ShowCase{"MaxAudioDeviationHigh19", FieldId::MaxAudioDeviation, 1, {0x13, 0xFF}, "5119", 5119, {}},
    ShowCase{"MaxAudioDeviationHigh20Shows2208", FieldId::MaxAudioDeviation, 1, {0x14, 0x00}, "2208", 2208, {}},
    ShowCase{"MaxAudioDeviation8191Shows2208", FieldId::MaxAudioDeviation, 1, {0x1F, 0xFF}, "2208", 2208, {}},
    ShowCase{"SquelchRssi", FieldId::SquelchRssi, 1, {37}, "37", 37, {}},
    ShowCase{"NoiseWidth", FieldId::NoiseWidth, 1, {50}, "50", 50, {}},
    ShowCase{"MicTargetGainByte0Shows7", FieldId::MicTargetGain, 1, {0}, "7", 7, {}},
    ShowCase{"MicTargetGainByte7Shows0", FieldId::MicTargetGain, 1, {7}, "0", 0, {}},
    ShowCase{"MicTargetGainByte8IsReset", FieldId::MicTargetGain, 1, {8}, "2", {}, 2},
    ShowCase{"MicTargetGainByte255IsReset", FieldId::MicTargetGain, 1, {255}, "2", {}, 2},
    ShowCase{"MicMaxGain", FieldId::MicMaxGain, 1, {43}, "43", 43, {}},
    ShowCase{"MicMaxGain255ShowsTwoDigits", FieldId::MicMaxGain, 1, {255}, "25", 255, {}},
    ShowCase{"RxAgcWholeByte", FieldId::RxAgc, 1, {0x18}, "24", 24, {}},
    ShowCase{"RxAgcEnableBit3", FieldId::RxAgcEnable, 1, {0x18}, "1", 1, {}},
    ShowCase{"RxAgcEnableClear", FieldId::RxAgcEnable, 1, {0xF7}, "0", 0, {}},
    ShowCase{"LnaHighGainBit4", FieldId::LnaHighGain, 1, {0x10}, "1", 1, {}},
    ShowCase{"LnaHighGainClear", FieldId::LnaHighGain, 1, {0x08}, "0", 0, {}},
    ShowCase{"SmallSignalRssi", FieldId::SmallSignalRssi, 1, {12}, "12", 12, {}},
    ShowCase{"PaValue", FieldId::PaValue, 1, {5}, "5", 5, {}},
    ShowCase{"MicThr", FieldId::MicThr, 1, {200}, "200", 200, {}},
    ShowCase{"BandLow435IgnoresLowNibble", FieldId::BandLow, 1, {0x43, 0x5F}, "435", 435, {}},
    ShowCase{"BandLowNibblesAtFaceValue", FieldId::BandLow, 1, {0x1A, 0x00}, "200", 200, {}},
    ShowCase{"BandHighFFFF", FieldId::BandHigh, 1, {0xFF, 0xFF}, "1665", 1665, {}},
    ShowCase{"BandHigh480", FieldId::BandHigh, 1, {0x48, 0x00}, "480", 480, {}},
};
// clang-format on

}  // namespace tavrel::fields::test

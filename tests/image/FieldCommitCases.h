/*
 * Each row puts a field into a known state, commits one typed text at one point and names the text
 * and bytes that must result. In the rules' own test, before goes into a fresh image, settle
 * judges typed against it, and store runs only when settle yields a value. The text and stores
 * columns check what settle answers, and after checks the bytes left in the image, so a row covers
 * both steps. PrintTo names the row when a check fails.
 */
#pragma once

// The commit rules of the field table as a table of cases, a row per field: text in, bytes
// out. The rules' own test, the window's commit test and the command-line set test all run
// it, so the three agree by test as well as by construction.

#include <cstdint>
#include <ostream>
#include <vector>

#include "FieldTable.h"

namespace tavrel::fields::test {

// The rows fill these members by position, so a new member or a changed order means editing every
// row. As an example, TxDeviationTotalAbove types "64" over a stored 8: the text becomes "63",
// byte 63 is stored and stores is true.
struct CommitCase {
    const char* name;
    FieldId id;
    // Counts from 1. The two sensitivity fields have rows up to point 16; the rows of the other
    // fields use 1.
    int point;
    // Matters where a commit keeps part of the old state: setting bit 3 in 0x45 must give 0x4D,
    // and an empty sensitivity falls back to the stored 77.
    std::vector<std::uint8_t> before;  // the field's bytes before the commit
    const char* typed;
    // A text above the bound isn't always cut to it: RxAgc takes 127, yet "200" becomes "69". Use
    // nullptr when the typed text stands, even if its number is shorter, as "012" stays while byte
    // 12 is stored. Repeating the typed text here would fail, since the test also checks that
    // settle offered no replacement.
    const char* text;                 // the field's text afterwards; nullptr: as typed
    // Its length sets how many bytes are compared, so list the field's full width, high byte
    // first: 2208 is 0x08, 0xA0. Band limits keep the hundreds in the first nibble, so 1598 gives
    // 15, 9, 8 and is stored as 0xF9, 0x80.
    std::vector<std::uint8_t> after;  // the field's bytes afterwards
    // False only where the old value is put back, as for an empty sensitivity; an empty
    // TxDeviationTotal stores 0, so it is true there.
    bool stores;                      // whether the commit stores at all
};

// Must stay in the namespace of CommitCase, where googletest finds it by argument-dependent
// lookup.
inline void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
inline const std::vector<CommitCase> kCommitCases{
    CommitCase{"SensitivityValue", FieldId::Sensitivity, 3, {35}, "40", nullptr, {40}, true},
    CommitCase{"SensitivityLeadingZero", FieldId::Sensitivity, 1, {35}, "012", nullptr, {12}, true},
    CommitCase{"SensitivityAbove255", FieldId::Sensitivity, 16, {35}, "300", "255", {255}, true},
    CommitCase{"SensitivityBeyond16Bits", FieldId::Sensitivity, 1, {35}, "99999", "255", {255}, true},
    CommitCase{"SensitivityEmptyRestoresStored", FieldId::Sensitivity, 5, {77}, "", "77", {77}, false},
    CommitCase{"SensitivityNarrowPastedJunk", FieldId::SensitivityNarrow, 16, {12}, "1a", "12", {12}, false},
    CommitCase{"SensitivityNarrowValue", FieldId::SensitivityNarrow, 16, {35}, "12", nullptr, {12}, true},
    CommitCase{"TxDeviationTotalAbove", FieldId::TxDeviationTotal, 1, {8}, "64", "63", {63}, true},
    CommitCase{"TxDeviationTotalEmpty", FieldId::TxDeviationTotal, 1, {8}, "", "0", {0}, true},
    CommitCase{"TxDeviationAudioAbove", FieldId::TxDeviationAudio, 1, {10}, "16", "15", {15}, true},
    CommitCase{"TxDeviationAnalogSubAtBound", FieldId::TxDeviationAnalogSub, 1, {8}, "15", nullptr, {15}, true},
    CommitCase{"TxDeviationDigitalSubAbove", FieldId::TxDeviationDigitalSub, 1, {4}, "16", "15", {15}, true},
    CommitCase{"MaxAudioDeviation2208", FieldId::MaxAudioDeviation, 1, {0, 0}, "2208", nullptr, {0x08, 0xA0}, true},
    CommitCase{"MaxAudioDeviation256", FieldId::MaxAudioDeviation, 1, {0, 0}, "256", nullptr, {0x01, 0x00}, true},
    CommitCase{"MaxAudioDeviationAbove", FieldId::MaxAudioDeviation, 1, {0, 0}, "9999", "8191", {0x1F, 0xFF}, true},
    CommitCase{"MaxAudioDeviationEmpty", FieldId::MaxAudioDeviation, 1, {8, 0xA0}, "", "0", {0, 0}, true},
    CommitCase{"SquelchRssiAbove", FieldId::SquelchRssi, 1, {37}, "128", "127", {127}, true},
    CommitCase{"SquelchRssiLeadingZeros", FieldId::SquelchRssi, 1, {37}, "007", nullptr, {7}, true},
    CommitCase{"NoiseWidthAbove", FieldId::NoiseWidth, 1, {50}, "300", "255", {255}, true},
    CommitCase{"NoiseWidthNegativeIsNoNumber", FieldId::NoiseWidth, 1, {50}, "-1", "0", {0}, true},
    CommitCase{"MicTargetGainInverted", FieldId::MicTargetGain, 1, {5}, "5", nullptr, {2}, true},
    CommitCase{"MicTargetGainEmpty", FieldId::MicTargetGain, 1, {5}, "", "0", {7}, true},
    CommitCase{"MicTargetGainAbove", FieldId::MicTargetGain, 1, {5}, "9", "7", {0}, true},
    CommitCase{"MicMaxGainAbove", FieldId::MicMaxGain, 1, {43}, "70", "63", {63}, true},
    CommitCase{"RxAgcAboveBecomes69", FieldId::RxAgc, 1, {0}, "200", "69", {69}, true},
    CommitCase{"RxAgcAtBound", FieldId::RxAgc, 1, {0}, "127", nullptr, {127}, true},
    CommitCase{"SmallSignalRssiAboveBecomes0", FieldId::SmallSignalRssi, 1, {9}, "200", "0", {0}, true},
    CommitCase{"PaValueAbove", FieldId::PaValue, 1, {0}, "8", "7", {7}, true},
    CommitCase{"MicThrAbove", FieldId::MicThr, 1, {0}, "256", "255", {255}, true},
    CommitCase{"RxAgcEnableSetsBit3Only", FieldId::RxAgcEnable, 1, {0x45}, "1", nullptr, {0x4D}, true},
    CommitCase{"RxAgcEnableClearsBit3Only", FieldId::RxAgcEnable, 1, {0xFF}, "0", nullptr, {0xF7}, true},
    CommitCase{"LnaHighGainSetsBit4Only", FieldId::LnaHighGain, 1, {0x45}, "1", nullptr, {0x55}, true},
    CommitCase{"LnaHighGainClearsBit4Only", FieldId::LnaHighGain, 1, {0xFF}, "0", nullptr, {0xEF}, true},
    CommitCase{"BandLowEmptyBecomes400", FieldId::BandLow, 1, {0, 0}, "", "400", {0x40, 0x00}, true},
    CommitCase{"BandLowLeadingZeroStaysAsTyped", FieldId::BandLow, 1, {0, 0}, "045", nullptr, {0x04, 0x50}, true},
    CommitCase{"BandLowTooLargeBecomes999", FieldId::BandLow, 1, {0, 0}, "1599", "999", {0x99, 0x90}, true},
    CommitCase{"BandLowLargestThatLeavesRoom", FieldId::BandLow, 1, {0, 0}, "1598", nullptr, {0xF9, 0x80}, true},
    CommitCase{"BandHighEmptyBecomes480", FieldId::BandHigh, 1, {0, 0}, "", "480", {0x48, 0x00}, true},
    CommitCase{"BandHigh481", FieldId::BandHigh, 1, {0, 0}, "481", nullptr, {0x48, 0x10}, true},
    CommitCase{"BandHighLargest", FieldId::BandHigh, 1, {0, 0}, "1599", nullptr, {0xF9, 0x90}, true},
    CommitCase{"BandHighPastedJunkBecomes480", FieldId::BandHigh, 1, {0, 0}, "4x0", "480", {0x48, 0x00}, true},
};
// clang-format on

}  // namespace tavrel::fields::test

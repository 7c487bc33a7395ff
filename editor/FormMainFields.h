#pragma once

#include <array>

#include "FieldTable.h"

// Which field of the tuning block each control of the main window shows and commits. The
// fields' rules are the table's; this is only the window's side of the pairing, shared by the
// refresh and the commits.
namespace tavrel::window_fields {

using fields::FieldId;

inline constexpr FieldId kRssi = FieldId::SquelchRssi;
inline constexpr FieldId kNoiseWidth = FieldId::NoiseWidth;
inline constexpr std::array<FieldId, 2> kMicAgc{FieldId::MicTargetGain, FieldId::MicMaxGain};
inline constexpr std::array<FieldId, 5> kTxDeviation{
    FieldId::TxDeviationTotal, FieldId::TxDeviationAudio, FieldId::TxDeviationAnalogSub,
    FieldId::TxDeviationDigitalSub, FieldId::MaxAudioDeviation};
inline constexpr std::array<FieldId, 4> kTest{FieldId::RxAgc, FieldId::SmallSignalRssi,
                                              FieldId::PaValue, FieldId::MicThr};
inline constexpr FieldId kCheckRxAgc = FieldId::RxAgcEnable;
inline constexpr FieldId kCheckHighGain = FieldId::LnaHighGain;

}  // namespace tavrel::window_fields

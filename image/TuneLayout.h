#pragma once

#include <cstdint>

#include "FieldTable.h"
#include "TuneBlockGeometry.h"

// Names for the addresses of the field table, for code that speaks of one byte (the tests, the
// virtual radio). They are read from the table; nothing here writes an address of its own.
namespace tavrel::layout {

namespace detail {
constexpr int at(fields::FieldId id) { return fields::field(id).address; }
}  // namespace detail

inline constexpr int kSensitivity = detail::at(fields::FieldId::Sensitivity);
inline constexpr int kTxDeviationTotal = detail::at(fields::FieldId::TxDeviationTotal);
inline constexpr int kTxDeviationAudio = detail::at(fields::FieldId::TxDeviationAudio);
inline constexpr int kTxDeviationAnalogSub = detail::at(fields::FieldId::TxDeviationAnalogSub);
inline constexpr int kTxDeviationDigitalSub = detail::at(fields::FieldId::TxDeviationDigitalSub);
inline constexpr int kMaxAudioDeviation = detail::at(fields::FieldId::MaxAudioDeviation);
inline constexpr int kSquelchRssi = detail::at(fields::FieldId::SquelchRssi);
inline constexpr int kNoiseWidth = detail::at(fields::FieldId::NoiseWidth);
inline constexpr int kMicTargetGain = detail::at(fields::FieldId::MicTargetGain);
inline constexpr int kMicMaxGain = detail::at(fields::FieldId::MicMaxGain);
inline constexpr int kRxAgc = detail::at(fields::FieldId::RxAgc);
inline constexpr int kSmallSignalRssi = detail::at(fields::FieldId::SmallSignalRssi);
inline constexpr int kPaValue = detail::at(fields::FieldId::PaValue);
inline constexpr int kMicThr = detail::at(fields::FieldId::MicThr);
inline constexpr int kSensitivityNarrow = detail::at(fields::FieldId::SensitivityNarrow);
inline constexpr int kBandLow = detail::at(fields::FieldId::BandLow);
inline constexpr int kBandHigh = detail::at(fields::FieldId::BandHigh);

inline constexpr std::uint8_t kRxAgcEnableMask = fields::field(fields::FieldId::RxAgcEnable).mask;
inline constexpr std::uint8_t kLnaHighGainMask = fields::field(fields::FieldId::LnaHighGain).mask;

/** The grid row (1 = wide, 2 = narrow) of the window: the two sensitivity rows of the table. */
constexpr const fields::Field& gridRowField(int row) {
    return fields::field(row == 2 ? fields::FieldId::SensitivityNarrow
                                  : fields::FieldId::Sensitivity);
}

/** Address of grid row (1 = wide, 2 = narrow) and column (frequency point 1..16). */
constexpr int gridAddress(int row, int column) {
    return fields::addressOf(gridRowField(row), column);
}

}  // namespace tavrel::layout

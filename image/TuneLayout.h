#pragma once

#include <cstdint>

// Where each field of the tuning block lives in the image. Nothing else names an address.
namespace tavrel::layout {

inline constexpr int kTuneBlockStart = 0x0700;
inline constexpr int kTuneBlockEnd = 0x0800;  // exclusive
inline constexpr int kTuneBlockLength = kTuneBlockEnd - kTuneBlockStart;
inline constexpr int kBlockLength = 16;  // bytes moved by one link frame
inline constexpr int kFrequencyPoints = 16;

inline constexpr int kSensitivity = 0x0700;  // 16 bytes, point p at + p - 1
inline constexpr int kTxDeviationTotal = 0x0710;
inline constexpr int kTxDeviationAudio = 0x0711;
inline constexpr int kTxDeviationAnalogSub = 0x0712;
inline constexpr int kTxDeviationDigitalSub = 0x0713;
inline constexpr int kMaxAudioDeviation = 0x0714;  // two bytes, high byte first
inline constexpr int kSquelchRssi = 0x0716;
inline constexpr int kNoiseWidth = 0x0717;
inline constexpr int kMicTargetGain = 0x0718;  // stored inverted
inline constexpr int kMicMaxGain = 0x0719;
inline constexpr int kRxAgc = 0x071A;  // whole byte, and the two flag bits below
inline constexpr int kSmallSignalRssi = 0x071B;
inline constexpr int kPaValue = 0x071C;
inline constexpr int kMicThr = 0x071D;
inline constexpr int kSensitivityNarrow = 0x0720;  // 16 bytes, point p at + p - 1
inline constexpr int kBandLow = 0x07F0;            // two bytes, packed decimal
inline constexpr int kBandHigh = 0x07F2;           // two bytes, packed decimal

inline constexpr std::uint8_t kRxAgcEnableMask = 0x08;  // bit 3 of kRxAgc
inline constexpr std::uint8_t kLnaHighGainMask = 0x10;  // bit 4 of kRxAgc

/** Address of grid row (1 = wide, 2 = narrow) and column (frequency point 1..16). */
constexpr int gridAddress(int row, int column) {
    return kSensitivity + (row - 1) * 32 + (column - 1);
}

}  // namespace tavrel::layout

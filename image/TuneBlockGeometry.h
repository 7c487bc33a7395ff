#pragma once

// The shape of the tuning block: where it lies, how the link cuts it, how many frequency
// points the grid has. The fields inside it are in FieldTable.h.
namespace tavrel::layout {

inline constexpr int kTuneBlockStart = 0x0700;
inline constexpr int kTuneBlockEnd = 0x0800;  // exclusive
inline constexpr int kTuneBlockLength = kTuneBlockEnd - kTuneBlockStart;
inline constexpr int kBlockLength = 16;  // bytes moved by one link frame
inline constexpr int kFrequencyPoints = 16;
/** Point p lies at the lower band limit + kPointSpacing × (p − 1) MHz. */
inline constexpr int kPointSpacing = 5;

}  // namespace tavrel::layout

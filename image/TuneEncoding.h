#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "TuneImage.h"

// Encoders and decoders of the tuning block's fields. Pure functions over bytes; the image
// accessors at the bottom read and write a field at its fixed address.
namespace tavrel::encoding {

using BytePair = std::pair<std::uint8_t, std::uint8_t>;  // lower address first

/** Band limit from its two packed-decimal bytes. Never fails: 0 to 1665, nibbles at face value. */
int decodeBand(std::uint8_t first, std::uint8_t second);

/**
 * The two bytes of band limit v, or nothing when v does not fit them: negative, or a hundreds
 * part above 15 (1600 and more). 1000 to 1599 encode with a hundreds nibble of A to F.
 */
std::optional<BytePair> encodeBand(int value);

/** The 13-bit maximum audio deviation, high byte first. */
int decodeMaxAudioDeviation(std::uint8_t high, std::uint8_t low);
BytePair encodeMaxAudioDeviation(int value);  // value 0..8191

/** High bytes from this value on are not shown; the display falls back to the default. */
inline constexpr std::uint8_t kMaxAudioDeviationShownBelow = 20;
inline constexpr int kMaxAudioDeviationFallback = 2208;
/** What the deviation field shows for these bytes: the value, or 2208 when the high byte >= 20. */
int shownMaxAudioDeviation(std::uint8_t high, std::uint8_t low);

/** Mic target gain is stored as 7 minus what the technician sees. */
inline constexpr int kMicTargetGainTop = 7;
inline constexpr std::uint8_t kMicTargetGainReset = 5;  // replaces a stored byte above 7
int decodeMicTargetGain(std::uint8_t stored);           // stored 0..7
std::uint8_t encodeMicTargetGain(int shown);            // shown 0..7

/** Byte with the bits of mask set (on) or cleared (off); the other bits are kept. */
std::uint8_t withFlag(std::uint8_t byte, std::uint8_t mask, bool on);
inline bool hasFlag(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) != 0; }

// Field accessors on an image.
int bandLow(const TuneImage& image);
int bandHigh(const TuneImage& image);
/** Stores a band limit; false (and nothing written) when the value does not fit its bytes. */
bool setBandLow(TuneImage& image, int value);
bool setBandHigh(TuneImage& image, int value);
void setMaxAudioDeviation(TuneImage& image, int value);

}  // namespace tavrel::encoding

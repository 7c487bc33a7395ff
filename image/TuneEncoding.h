#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// The byte codecs of the tuning block's encodings. Pure functions over bytes; which field uses
// which, and at what address, is the field table's. An encoder answers nothing when the value
// does not fit; a decoder never fails.
namespace tavrel::encoding {

using BytePair = std::pair<std::uint8_t, std::uint8_t>;  // lower address first

/** The largest band limit the two bytes hold: the hundreds digit lives in one nibble. */
inline constexpr int kLargestBand = 15 * 100 + 99;
/** The largest value of the 13-bit encoding. */
inline constexpr int kLargestThirteenBit = (1 << 13) - 1;

/** Band limit from its two packed-decimal bytes. Never fails: 0 to 1665, nibbles at face value. */
int decodeBand(std::uint8_t first, std::uint8_t second);

/**
 * The two bytes of band limit v, or nothing when v does not fit them: negative, or above
 * kLargestBand. 1000 and more encode with a hundreds nibble of A to F.
 */
std::optional<BytePair> encodeBand(int value);

/**
 * Whether a band limit's tens and units nibbles hold decimal digits. The hundreds nibble may go
 * past 9 (that is how 1000 and more are carried) and the low nibble of the second byte holds no
 * digit at all, so neither counts here.
 */
bool bandDigitsDecimal(std::uint8_t first, std::uint8_t second);

/** The low nibble of a band limit's second byte, which the decoder reads past. */
inline int ignoredBandNibble(std::uint8_t second) { return second % 16; }

/** A 13-bit value, high byte first; nothing for a value outside 0..kLargestThirteenBit. */
int decodeThirteenBit(std::uint8_t high, std::uint8_t low);
std::optional<BytePair> encodeThirteenBit(int value);

/** A value kept as top − shown (the mic target gain); nothing for shown outside 0..top. */
int decodeInverted(std::uint8_t stored, int top);
std::optional<std::uint8_t> encodeInverted(int shown, int top);

/** A plain byte; nothing for a value outside 0..255. */
std::optional<std::uint8_t> encodeByte(int value);

/** Byte with the bits of mask set (on) or cleared (off); the other bits are kept. */
std::uint8_t withFlag(std::uint8_t byte, std::uint8_t mask, bool on);
inline bool hasFlag(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) != 0; }

}  // namespace tavrel::encoding

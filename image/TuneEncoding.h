#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// The byte codecs of the tuning block's encodings. Pure functions over bytes; which field uses
// which, and at what address, is the field table's. An encoder answers nothing when the value
// does not fit; a decoder never fails.
namespace tavrel::encoding {

using BytePair = std::pair<std::uint8_t, std::uint8_t>;  // lower address first

/** Band limit from its two packed-decimal bytes. Never fails: 0 to 1665, nibbles at face value. */
int decodeBand(std::uint8_t first, std::uint8_t second);

/**
 * The two bytes of band limit v, or nothing when v does not fit them: negative, or a hundreds
 * part above 15 (1600 and more). 1000 to 1599 encode with a hundreds nibble of A to F.
 */
std::optional<BytePair> encodeBand(int value);

/** A 13-bit value, high byte first; nothing for a value outside 0..8191. */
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

/*
 * Converts between field values and their stored bytes; encoders check the range first, because
 * the narrowing casts would otherwise wrap silently.
 */
#include "TuneEncoding.h"

namespace tavrel::encoding {

namespace {
constexpr int kByteMax = 255;
}  // namespace

// Bytes 0x48 and 0x00 give 400 + 80 + 0 = 480.
int decodeBand(std::uint8_t first, std::uint8_t second) {
    return (first / 16) * 100 + (first % 16) * 10 + second / 16;
}

std::optional<BytePair> encodeBand(int value) {
    if (value < 0 || value > kLargestBand) {
        return std::nullopt;
    }
    // The hundreds are not reduced modulo 10, so 1599 becomes 0xF9 and 0x90.
    const auto first = static_cast<std::uint8_t>((value / 100) * 16 + (value / 10) % 10);
    const auto second = static_cast<std::uint8_t>((value % 10) * 16);
    return BytePair{first, second};
}

bool bandDigitsDecimal(std::uint8_t first, std::uint8_t second) {
    return first % 16 <= 9 && second / 16 <= 9;
}

// All 16 bits count, so a high byte of 0x20 or more decodes above what encodeThirteenBit accepts.
int decodeThirteenBit(std::uint8_t high, std::uint8_t low) { return high * 256 + low; }

std::optional<BytePair> encodeThirteenBit(int value) {
    if (value < 0 || value > kLargestThirteenBit) {
        return std::nullopt;
    }
    return BytePair{static_cast<std::uint8_t>(value / 256), static_cast<std::uint8_t>(value % 256)};
}

// Goes negative when the byte exceeds top; callers must range-check the result.
int decodeInverted(std::uint8_t stored, int top) { return top - stored; }

std::optional<std::uint8_t> encodeInverted(int shown, int top) {
    if (shown < 0 || shown > top) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(top - shown);
}

std::optional<std::uint8_t> encodeByte(int value) {
    if (value < 0 || value > kByteMax) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The operands promote to int, so ~mask has high bits set; the cast brings the result back to one
// byte.
std::uint8_t withFlag(std::uint8_t byte, std::uint8_t mask, bool on) {
    return static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

}  // namespace tavrel::encoding

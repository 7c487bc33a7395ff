#include "TuneEncoding.h"

#include <stdexcept>

#include "TuneLayout.h"

namespace tavrel::encoding {

int decodeBand(std::uint8_t first, std::uint8_t second) {
    return (first / 16) * 100 + (first % 16) * 10 + second / 16;
}

std::optional<BytePair> encodeBand(int value) {
    if (value < 0 || value / 100 > 15) {
        return std::nullopt;
    }
    const auto first = static_cast<std::uint8_t>((value / 100) * 16 + (value / 10) % 10);
    const auto second = static_cast<std::uint8_t>((value % 10) * 16);
    return BytePair{first, second};
}

int decodeMaxAudioDeviation(std::uint8_t high, std::uint8_t low) { return high * 256 + low; }

BytePair encodeMaxAudioDeviation(int value) {
    if (value < 0 || value > 8191) {
        throw std::invalid_argument("maximum audio deviation out of range");
    }
    return {static_cast<std::uint8_t>(value / 256), static_cast<std::uint8_t>(value % 256)};
}

int shownMaxAudioDeviation(std::uint8_t high, std::uint8_t low) {
    return high < kMaxAudioDeviationShownBelow ? decodeMaxAudioDeviation(high, low)
                                               : kMaxAudioDeviationFallback;
}

int decodeMicTargetGain(std::uint8_t stored) { return kMicTargetGainTop - stored; }

std::uint8_t encodeMicTargetGain(int shown) {
    if (shown < 0 || shown > kMicTargetGainTop) {
        throw std::invalid_argument("mic target gain out of range");
    }
    return static_cast<std::uint8_t>(kMicTargetGainTop - shown);
}

std::uint8_t withFlag(std::uint8_t byte, std::uint8_t mask, bool on) {
    return static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

namespace {
int bandAt(const TuneImage& image, int address) {
    return decodeBand(image.at(address), image.at(address + 1));
}

bool setBandAt(TuneImage& image, int address, int value) {
    const auto bytes = encodeBand(value);
    if (!bytes) {
        return false;
    }
    image.set(address, bytes->first);
    image.set(address + 1, bytes->second);
    return true;
}
}  // namespace

int bandLow(const TuneImage& image) { return bandAt(image, layout::kBandLow); }
int bandHigh(const TuneImage& image) { return bandAt(image, layout::kBandHigh); }
bool setBandLow(TuneImage& image, int value) { return setBandAt(image, layout::kBandLow, value); }
bool setBandHigh(TuneImage& image, int value) { return setBandAt(image, layout::kBandHigh, value); }

void setMaxAudioDeviation(TuneImage& image, int value) {
    const auto [high, low] = encodeMaxAudioDeviation(value);
    // High byte first, as the radio reads the pair.
    image.set(layout::kMaxAudioDeviation, high);
    image.set(layout::kMaxAudioDeviation + 1, low);
}

}  // namespace tavrel::encoding

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TuneBlockGeometry.h"

// The one table of the tuning block's fields: where each lives, how it is encoded, what a
// technician may enter, what an empty or too large entry becomes, its factory default and the
// quirks of its display. The window's refresh and commits, the factory defaults and the
// command-line tool all ask it (FieldRules.h holds the rules that read it).
namespace tavrel::fields {

enum class Encoding : std::uint8_t {
    PlainByte,          // the byte's decimal value
    InvertedMicGain,    // the byte holds top − shown
    ThirteenBit,        // two bytes, high byte first
    PackedDecimalBand,  // two bytes of decimal digits in nibbles, whole MHz
    FlagBit,            // one bit of a byte another field shows whole
};

/** Every field, in address order; the two flag bits follow the byte they live in. */
enum class FieldId : std::uint8_t {
    Sensitivity,
    TxDeviationTotal,
    TxDeviationAudio,
    TxDeviationAnalogSub,
    TxDeviationDigitalSub,
    MaxAudioDeviation,
    SquelchRssi,
    NoiseWidth,
    MicTargetGain,
    MicMaxGain,
    RxAgc,
    RxAgcEnable,
    LnaHighGain,
    SmallSignalRssi,
    PaValue,
    MicThr,
    SensitivityNarrow,
    BandLow,
    BandHigh,
};

struct Field {
    FieldId id;
    std::string_view name;
    int address;  // of the first byte, or of point 1 for a grid row
    int width;    // bytes of one value
    int points;   // values in a row: one per frequency point for the grid rows, else 1
    Encoding encoding;
    std::uint8_t mask;  // the bit of a flag, 0 otherwise

    /** What a technician may enter (the label's range). Values outside it may still be stored. */
    int rangeMin;
    int rangeMax;
    /** A typed value above this is replaced by replacement; the range's top, but for the band. */
    int commitBound;
    std::string_view replacement;
    /** The value an emptied field takes; none where an emptied field gets its stored value back. */
    std::optional<int> emptyValue;
    /** The value the factory defaults write, as shown; none where the byte is left alone. */
    std::optional<int> factoryDefault;

    // Display quirks.
    /** A high byte from this value on shows the factory default instead (0: never). */
    int defaultShownFromHighByte;
    /** A stored value above the range has no shown value: the refresh stores the default. */
    bool refreshResetsAboveRange;
    /** The window's field keeps only this many characters of a longer text (0: every one). */
    int shownChars;
};

namespace detail {
// The band limits' hundreds digit lives in one nibble: 1599 is the largest the two bytes hold,
// and the lower limit leaves room for the upper one the ordering rule makes of it.
inline constexpr int kLargestBandHigh = 15 * 100 + 99;

constexpr Field plain(FieldId id, std::string_view name, int address, int top,
                      std::string_view replacement, std::optional<int> factory) {
    return {id, name,    address, 1,     1, Encoding::PlainByte, 0, 0, top, top, replacement,
            0,  factory, 0,       false, 0};
}

constexpr Field flag(FieldId id, std::string_view name, int address, std::uint8_t mask) {
    return {id, name,         address, 1,     1, Encoding::FlagBit, mask, 0, 1, 1, "1",
            0,  std::nullopt, 0,       false, 0};
}

constexpr Field gridRow(FieldId id, std::string_view name, int address) {
    return {id,
            name,
            address,
            1,
            layout::kFrequencyPoints,
            Encoding::PlainByte,
            0,
            0,
            255,
            255,
            "255",
            std::nullopt,
            35,
            0,
            false,
            0};
}

constexpr Field band(FieldId id, std::string_view name, int address, int largest, int value) {
    return {id,    name,  address, 2,     1, Encoding::PackedDecimalBand, 0, 0, 999, largest, "999",
            value, value, 0,       false, 0};
}
}  // namespace detail

// clang-format off
inline constexpr std::array<Field, 19> kFields{{
    detail::gridRow(FieldId::Sensitivity, "Sensitivity", 0x0700),
    detail::plain(FieldId::TxDeviationTotal, "TxDeviationTotal", 0x0710, 63, "63", 8),
    detail::plain(FieldId::TxDeviationAudio, "TxDeviationAudio", 0x0711, 15, "15", 10),
    detail::plain(FieldId::TxDeviationAnalogSub, "TxDeviationAnalogSub", 0x0712, 15, "15", 8),
    detail::plain(FieldId::TxDeviationDigitalSub, "TxDeviationDigitalSub", 0x0713, 15, "15", 4),
    {FieldId::MaxAudioDeviation, "MaxAudioDeviation", 0x0714, 2, 1, Encoding::ThirteenBit, 0,
     0, 8191, 8191, "8191", 0, 2208, /*defaultShownFromHighByte=*/20, false, 0},
    detail::plain(FieldId::SquelchRssi, "SquelchRssi", 0x0716, 127, "127", 37),
    detail::plain(FieldId::NoiseWidth, "NoiseWidth", 0x0717, 255, "255", 50),
    {FieldId::MicTargetGain, "MicTargetGain", 0x0718, 1, 1, Encoding::InvertedMicGain, 0,
     0, 7, 7, "7", 0, 2, 0, /*refreshResetsAboveRange=*/true, 0},
    {FieldId::MicMaxGain, "MicMaxGain", 0x0719, 1, 1, Encoding::PlainByte, 0,
     0, 63, 63, "63", 0, 43, 0, false, /*shownChars=*/2},
    // The two shown test bytes do not take the top of their range when typed above it.
    detail::plain(FieldId::RxAgc, "RxAgc", 0x071A, 127, "69", std::nullopt),
    detail::flag(FieldId::RxAgcEnable, "RxAgcEnable", 0x071A, 0x08),
    detail::flag(FieldId::LnaHighGain, "LnaHighGain", 0x071A, 0x10),
    detail::plain(FieldId::SmallSignalRssi, "SmallSignalRssi", 0x071B, 127, "0", std::nullopt),
    detail::plain(FieldId::PaValue, "PaValue", 0x071C, 7, "7", std::nullopt),
    detail::plain(FieldId::MicThr, "MicThr", 0x071D, 255, "255", std::nullopt),
    detail::gridRow(FieldId::SensitivityNarrow, "SensitivityNarrow", 0x0720),
    detail::band(FieldId::BandLow, "BandLow", 0x07F0, detail::kLargestBandHigh - 1, 400),
    detail::band(FieldId::BandHigh, "BandHigh", 0x07F2, detail::kLargestBandHigh, 480),
}};
// clang-format on

constexpr const Field& field(FieldId id) { return kFields[static_cast<std::size_t>(id)]; }

/** The field of that name, as the table and the command-line tool spell it; none if unknown. */
constexpr const Field* find(std::string_view name) {
    for (const Field& f : kFields) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

/** Address of a field's first byte; point (1..points) picks the byte of a grid row. */
constexpr int addressOf(const Field& f, int point = 1) { return f.address + (point - 1); }

constexpr bool isGridRow(const Field& f) { return f.points > 1; }

}  // namespace tavrel::fields

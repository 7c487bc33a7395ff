#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TuneBlockGeometry.h"
#include "TuneEncoding.h"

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

/** Where a field belongs on screen and in the command-line tool's table. */
enum class Group : std::uint8_t {
    Band,
    Sensitivity,  // the grid's two rows, one value per frequency point
    Deviation,
    Squelch,
    MicGain,
    Test,
    Flag,  // a bit of a byte another field shows whole
};

/** The keys the window's field admits: digits, up to three or four of them. */
enum class Filter : std::uint8_t {
    ThreeDigits,
    FourDigits,
    Tick,  // a check box: no keys at all
};

/** Characters a filter lets a technician type into an empty field (0: no typing). */
constexpr int filterLength(Filter filter) {
    switch (filter) {
        case Filter::ThreeDigits:
            return 3;
        case Filter::FourDigits:
            return 4;
        case Filter::Tick:
            return 0;
    }
    return 0;
}

struct Field {
    FieldId id;
    std::string_view name;
    int address;     // of the first byte, or of point 1 for a grid row
    int width = 1;   // bytes of one value
    int points = 1;  // values in a row: one per frequency point for the grid rows, else 1
    Encoding encoding = Encoding::PlainByte;
    std::uint8_t mask = 0;  // the bit of a flag, 0 otherwise

    /** What a technician may enter (the label's range). Values outside it may still be stored. */
    int rangeMin = 0;
    int rangeMax = 255;
    /** A typed value above this is replaced by replacement; the range's top, but for the band. */
    int commitBound = 255;
    std::string_view replacement = "255";
    /** The value an emptied field takes; none where an emptied field gets its stored value back. */
    std::optional<int> emptyValue = 0;
    /** The value the factory defaults write, as shown; none where the byte is left alone. */
    std::optional<int> factoryDefault = std::nullopt;

    // Display quirks.
    /** A high byte from this value on shows the factory default instead (0: never). */
    int defaultShownFromHighByte = 0;
    /** A stored value above the range has no shown value: the refresh stores the default. */
    bool refreshResetsAboveRange = false;
    /** The window's field holds at most this many characters, a text set by code cut to them
     *  (0: no limit of its own beside the filter's). */
    int maxLength = 0;

    // Presentation.
    Group group = Group::Test;
    Filter filter = Filter::ThreeDigits;
    /** The caption of the field's label (or check box, or grid row) up to its blank run. */
    std::string_view caption = {};
    /** The blank run of the caption over which the field sits. */
    int captionGap = 0;
    /** What ends the caption: the unit where there is one, else the range ("(0~63)") if shown. */
    std::string_view unit = {};
    bool captionShowsRange = true;
    /** The key of the field in the command-line tool's JSON. */
    std::string_view jsonKey = {};
    /** False where the window keeps the field's control hidden: nobody can reach it there. */
    bool inWindow = true;
};

// clang-format off
inline constexpr std::array<Field, 19> kFields{{
    {.id = FieldId::Sensitivity, .name = "Sensitivity", .address = 0x0700,
     .points = layout::kFrequencyPoints, .emptyValue = std::nullopt, .factoryDefault = 35,
     .group = Group::Sensitivity, .filter = Filter::FourDigits, .caption = "灵敏度",
     .captionShowsRange = false, .jsonKey = "sensitivity"},
    {.id = FieldId::TxDeviationTotal, .name = "TxDeviationTotal", .address = 0x0710,
     .rangeMax = 63, .commitBound = 63, .replacement = "63", .factoryDefault = 8,
     .group = Group::Deviation, .caption = "发射总频偏:", .captionGap = 18,
     .jsonKey = "txDeviationTotal"},
    {.id = FieldId::TxDeviationAudio, .name = "TxDeviationAudio", .address = 0x0711,
     .rangeMax = 15, .commitBound = 15, .replacement = "15", .factoryDefault = 10,
     .group = Group::Deviation, .caption = "发射音频频偏:", .captionGap = 17,
     .jsonKey = "txDeviationAudio"},
    {.id = FieldId::TxDeviationAnalogSub, .name = "TxDeviationAnalogSub", .address = 0x0712,
     .rangeMax = 15, .commitBound = 15, .replacement = "15", .factoryDefault = 8,
     .group = Group::Deviation, .caption = "发射模拟亚音频偏:", .captionGap = 17,
     .jsonKey = "txDeviationAnalogSub"},
    {.id = FieldId::TxDeviationDigitalSub, .name = "TxDeviationDigitalSub", .address = 0x0713,
     .rangeMax = 15, .commitBound = 15, .replacement = "15", .factoryDefault = 4,
     .group = Group::Deviation, .caption = "发射数字亚音频偏:", .captionGap = 17,
     .jsonKey = "txDeviationDigitalSub"},
    {.id = FieldId::MaxAudioDeviation, .name = "MaxAudioDeviation", .address = 0x0714, .width = 2,
     .encoding = Encoding::ThirteenBit, .rangeMax = 8191, .commitBound = 8191,
     .replacement = "8191", .factoryDefault = 2208, .defaultShownFromHighByte = 20,
     .group = Group::Deviation, .filter = Filter::FourDigits, .caption = "音频最大频偏:",
     .captionGap = 17, .jsonKey = "maxAudioDeviation"},
    {.id = FieldId::SquelchRssi, .name = "SquelchRssi", .address = 0x0716,
     .rangeMax = 127, .commitBound = 127, .replacement = "127", .factoryDefault = 37,
     .group = Group::Squelch, .caption = "信号强度大于该值开启静噪:", .captionGap = 18,
     .jsonKey = "squelchRssi"},
    {.id = FieldId::NoiseWidth, .name = "NoiseWidth", .address = 0x0717, .factoryDefault = 50,
     .group = Group::Squelch, .caption = "SQ上线下线比判差值:", .captionGap = 18,
     .jsonKey = "noiseWidth"},
    {.id = FieldId::MicTargetGain, .name = "MicTargetGain", .address = 0x0718,
     .encoding = Encoding::InvertedMicGain, .rangeMax = 7, .commitBound = 7, .replacement = "7",
     .factoryDefault = 2, .refreshResetsAboveRange = true, .maxLength = 1,
     .group = Group::MicGain, .caption = "Mic目标增益:", .captionGap = 18,
     .jsonKey = "micTargetGain"},
    {.id = FieldId::MicMaxGain, .name = "MicMaxGain", .address = 0x0719,
     .rangeMax = 63, .commitBound = 63, .replacement = "63", .factoryDefault = 43,
     .maxLength = 2, .group = Group::MicGain, .caption = "Mic最大增益:", .captionGap = 18,
     .jsonKey = "micMaxGain"},
    // The two shown test bytes do not take the top of their range when typed above it.
    {.id = FieldId::RxAgc, .name = "RxAgc", .address = 0x071A,
     .rangeMax = 127, .commitBound = 127, .replacement = "69", .caption = "RxAGC",
     .jsonKey = "rxAgc"},
    {.id = FieldId::RxAgcEnable, .name = "RxAgcEnable", .address = 0x071A,
     .encoding = Encoding::FlagBit, .mask = 0x08, .rangeMax = 1, .commitBound = 1,
     .replacement = "1", .group = Group::Flag, .filter = Filter::Tick, .caption = "RxAgc使能",
     .captionShowsRange = false, .jsonKey = "rxAgcEnable", .inWindow = false},
    {.id = FieldId::LnaHighGain, .name = "LnaHighGain", .address = 0x071A,
     .encoding = Encoding::FlagBit, .mask = 0x10, .rangeMax = 1, .commitBound = 1,
     .replacement = "1", .group = Group::Flag, .filter = Filter::Tick,
     .caption = "RF LNA高增益", .captionShowsRange = false, .jsonKey = "lnaHighGain",
     .inWindow = false},
    {.id = FieldId::SmallSignalRssi, .name = "SmallSignalRssi", .address = 0x071B,
     .rangeMax = 127, .commitBound = 127, .replacement = "0", .caption = "小信号RSSI",
     .jsonKey = "smallSignalRssi"},
    {.id = FieldId::PaValue, .name = "PaValue", .address = 0x071C,
     .rangeMax = 7, .commitBound = 7, .replacement = "7", .caption = "PA Value",
     .captionShowsRange = false, .jsonKey = "paValue", .inWindow = false},
    {.id = FieldId::MicThr, .name = "MicThr", .address = 0x071D, .caption = "Mic Thr",
     .captionShowsRange = false, .jsonKey = "micThr", .inWindow = false},
    {.id = FieldId::SensitivityNarrow, .name = "SensitivityNarrow", .address = 0x0720,
     .points = layout::kFrequencyPoints, .emptyValue = std::nullopt, .factoryDefault = 35,
     .group = Group::Sensitivity, .filter = Filter::FourDigits, .caption = "灵敏度(窄)",
     .captionShowsRange = false, .jsonKey = "sensitivityNarrow"},
    // The lower limit's bound leaves room for the upper one the ordering rule makes of it.
    {.id = FieldId::BandLow, .name = "BandLow", .address = 0x07F0, .width = 2,
     .encoding = Encoding::PackedDecimalBand, .rangeMax = 999,
     .commitBound = encoding::kLargestBand - 1, .replacement = "999", .emptyValue = 400,
     .factoryDefault = 400, .group = Group::Band, .caption = "频率范围:", .captionGap = 14,
     .unit = "(MHz)", .jsonKey = "bandLow"},
    {.id = FieldId::BandHigh, .name = "BandHigh", .address = 0x07F2, .width = 2,
     .encoding = Encoding::PackedDecimalBand, .rangeMax = 999,
     .commitBound = encoding::kLargestBand, .replacement = "999", .emptyValue = 480,
     .factoryDefault = 480, .group = Group::Band, .caption = " —", .captionGap = 15,
     .unit = "(MHz)", .jsonKey = "bandHigh"},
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

/** A flag: one bit of a byte another field shows whole; it takes 0 or 1 and moves alone. */
constexpr bool isFlag(const Field& f) { return f.group == Group::Flag; }

/** Characters the window's field of f takes: its filter's, or its own shorter limit. */
constexpr int windowLength(const Field& f) {
    const int typed = filterLength(f.filter);
    return f.maxLength > 0 && f.maxLength < typed ? f.maxLength : typed;
}

}  // namespace tavrel::fields

#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "BlockFile.h"

namespace tavrel::cli {

/** One column of the window's grid: a frequency point and its two sensitivity bytes. */
struct FrequencyPoint {
    int point = 0;      // 1..16
    int frequency = 0;  // MHz: BandLow + 5 × (point − 1), as the grid's header row computes it
    bool belowBandHigh = false;  // the window greys (and will not edit) the points that are not
    int sensitivity = 0;
    int sensitivityNarrow = 0;
};

/**
 * The fields of a tuning block as the window decodes them, with the raw values where the
 * window shows something else.
 */
struct DecodedBlock {
    int bandLow = 0;
    int bandHigh = 0;
    std::array<FrequencyPoint, layout::kFrequencyPoints> points{};
    int txDeviationTotal = 0;
    int txDeviationAudio = 0;
    int txDeviationAnalogSub = 0;
    int txDeviationDigitalSub = 0;
    int maxAudioDeviationRaw = 0;    // high byte × 256 + low byte
    int maxAudioDeviationShown = 0;  // 2208 when the high byte is 20 or more
    int squelchRssi = 0;
    int noiseWidth = 0;
    int micTargetGainByte = 0;
    /** 7 − byte; none when the byte is above 7 (the window resets such a byte to 5). */
    std::optional<int> micTargetGainShown;
    /** The byte the window stores in place of one without a shown value (5, shown 2). */
    int micTargetGainResetByte = 0;
    int micMaxGain = 0;
    std::string micMaxGainShown;  // the window's field keeps two characters
    int rxAgc = 0;
    int smallSignalRssi = 0;
    int paValue = 0;
    int micThr = 0;
    bool rxAgcEnable = false;
    bool lnaHighGain = false;
};

DecodedBlock decodeBlock(const TuneBlock& block);

/** The decoded block as a table for a person; title heads it. */
QString formatTable(const DecodedBlock& decoded, const QString& title);

/** The decoded block for a program: one key per field, camel-cased. */
QJsonObject toJson(const DecodedBlock& decoded);

}  // namespace tavrel::cli

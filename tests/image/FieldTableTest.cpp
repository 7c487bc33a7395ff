// The field table's rules, a row per field: bytes in, text out (what the window shows); text
// in, bytes out (what a commit stores). The window's refresh and commits and the command-line
// tool all apply these rules, so these rows hold for each of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FactoryDefaults.h"
#include "FieldCommitCases.h"
#include "FieldRules.h"
#include "FieldTable.h"
#include "TuneImage.h"

namespace tavrel::fields {
namespace {

using Bytes = std::vector<std::uint8_t>;

TuneImage imageWith(const Field& f, int point, const Bytes& bytes) {
    TuneImage image;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.set(addressOf(f, point) + static_cast<int>(i), bytes[i]);
    }
    return image;
}

Bytes bytesOf(const TuneImage& image, const Field& f, int point, std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(image.at(addressOf(f, point) + static_cast<int>(i)));
    }
    return bytes;
}

std::string caseName(const char* name) { return name; }

// Bytes in, text out.
struct ShowCase {
    const char* name;
    FieldId id;
    int point;
    Bytes stored;
    const char* text;                  // what the field's control shows
    std::optional<int> shown;          // the shown value; none: the stored one has none
    std::optional<int> refreshStores;  // what the refresh stores first, if anything
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class FieldShows : public ::testing::TestWithParam<ShowCase> {};

TEST_P(FieldShows, AsTheWindowShowsIt) {
    const ShowCase& c = GetParam();
    const Field& f = field(c.id);
    const TuneImage image = imageWith(f, c.point, c.stored);
    EXPECT_EQ(shownText(image, f, c.point), c.text);
    EXPECT_EQ(shownValue(image, f, c.point), c.shown);
    EXPECT_EQ(refreshValue(image, f), c.refreshStores);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, FieldShows, ::testing::Values(
    ShowCase{"SensitivityPoint1", FieldId::Sensitivity, 1, {35}, "35", 35, {}},
    ShowCase{"SensitivityPoint16", FieldId::Sensitivity, 16, {255}, "255", 255, {}},
    ShowCase{"SensitivityNarrowPoint3", FieldId::SensitivityNarrow, 3, {40}, "40", 40, {}},
    ShowCase{"TxDeviationTotalAboveRangeAsStored", FieldId::TxDeviationTotal, 1, {200}, "200", 200, {}},
    ShowCase{"TxDeviationAudio", FieldId::TxDeviationAudio, 1, {10}, "10", 10, {}},
    ShowCase{"TxDeviationAnalogSub", FieldId::TxDeviationAnalogSub, 1, {8}, "8", 8, {}},
    ShowCase{"TxDeviationDigitalSub", FieldId::TxDeviationDigitalSub, 1, {4}, "4", 4, {}},
    ShowCase{"MaxAudioDeviationDefault", FieldId::MaxAudioDeviation, 1, {0x08, 0xA0}, "2208", 2208, {}},
    ShowCase{"MaxAudioDeviationHigh19", FieldId::MaxAudioDeviation, 1, {0x13, 0xFF}, "5119", 5119, {}},
    ShowCase{"MaxAudioDeviationHigh20Shows2208", FieldId::MaxAudioDeviation, 1, {0x14, 0x00}, "2208", 2208, {}},
    ShowCase{"MaxAudioDeviation8191Shows2208", FieldId::MaxAudioDeviation, 1, {0x1F, 0xFF}, "2208", 2208, {}},
    ShowCase{"SquelchRssi", FieldId::SquelchRssi, 1, {37}, "37", 37, {}},
    ShowCase{"NoiseWidth", FieldId::NoiseWidth, 1, {50}, "50", 50, {}},
    ShowCase{"MicTargetGainByte0Shows7", FieldId::MicTargetGain, 1, {0}, "7", 7, {}},
    ShowCase{"MicTargetGainByte7Shows0", FieldId::MicTargetGain, 1, {7}, "0", 0, {}},
    ShowCase{"MicTargetGainByte8IsReset", FieldId::MicTargetGain, 1, {8}, "2", {}, 2},
    ShowCase{"MicTargetGainByte255IsReset", FieldId::MicTargetGain, 1, {255}, "2", {}, 2},
    ShowCase{"MicMaxGain", FieldId::MicMaxGain, 1, {43}, "43", 43, {}},
    ShowCase{"MicMaxGain255ShowsTwoDigits", FieldId::MicMaxGain, 1, {255}, "25", 255, {}},
    ShowCase{"RxAgcWholeByte", FieldId::RxAgc, 1, {0x18}, "24", 24, {}},
    ShowCase{"RxAgcEnableBit3", FieldId::RxAgcEnable, 1, {0x18}, "1", 1, {}},
    ShowCase{"RxAgcEnableClear", FieldId::RxAgcEnable, 1, {0xF7}, "0", 0, {}},
    ShowCase{"LnaHighGainBit4", FieldId::LnaHighGain, 1, {0x10}, "1", 1, {}},
    ShowCase{"LnaHighGainClear", FieldId::LnaHighGain, 1, {0x08}, "0", 0, {}},
    ShowCase{"SmallSignalRssi", FieldId::SmallSignalRssi, 1, {12}, "12", 12, {}},
    ShowCase{"PaValue", FieldId::PaValue, 1, {5}, "5", 5, {}},
    ShowCase{"MicThr", FieldId::MicThr, 1, {200}, "200", 200, {}},
    ShowCase{"BandLow435IgnoresLowNibble", FieldId::BandLow, 1, {0x43, 0x5F}, "435", 435, {}},
    ShowCase{"BandLowNibblesAtFaceValue", FieldId::BandLow, 1, {0x1A, 0x00}, "200", 200, {}},
    ShowCase{"BandHighFFFF", FieldId::BandHigh, 1, {0xFF, 0xFF}, "1665", 1665, {}},
    ShowCase{"BandHigh480", FieldId::BandHigh, 1, {0x48, 0x00}, "480", 480, {}}),
    [](const auto& tested) { return caseName(tested.param.name); });
// clang-format on

using test::CommitCase;

class FieldCommits : public ::testing::TestWithParam<CommitCase> {};

TEST_P(FieldCommits, SettlesTheTextAndStoresItsBytes) {
    const CommitCase& c = GetParam();
    const Field& f = field(c.id);
    TuneImage image = imageWith(f, c.point, c.before);
    const Settled settled = settle(image, f, c.point, c.typed);
    EXPECT_EQ(settled.text.value_or(c.typed), c.text ? c.text : c.typed);
    EXPECT_EQ(settled.text.has_value(), c.text != nullptr);
    ASSERT_EQ(settled.value.has_value(), c.stores);
    if (settled.value) {
        // Every settled value fits: the commits rely on it.
        ASSERT_TRUE(store(image, f, c.point, *settled.value));
    }
    EXPECT_EQ(bytesOf(image, f, c.point, c.after.size()), c.after);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldCommits, ::testing::ValuesIn(test::kCommitCases),
                         [](const auto& tested) { return caseName(tested.param.name); });

TEST(BandOrder, OnlyTheUpperLimitIsRaisedAndEqualLimitsAreOutOfOrder) {
    EXPECT_EQ(raisedBandHigh(400, 480), std::nullopt);
    EXPECT_EQ(raisedBandHigh(480, 480), 481);
    EXPECT_EQ(raisedBandHigh(400, 300), 401);
    EXPECT_EQ(raisedBandHigh(999, 480), 1000);
    // The lower limit's largest value leaves room for the raised upper one.
    TuneImage image;
    const Field& high = field(FieldId::BandHigh);
    EXPECT_TRUE(store(image, high, 1, *raisedBandHigh(field(FieldId::BandLow).commitBound, 0)));
    EXPECT_EQ(image.at(addressOf(high)), 0xF9);
    EXPECT_EQ(image.at(addressOf(high) + 1), 0x90);
}

TEST(FieldTable, NamesEveryFieldOnceAndFindsItByName) {
    for (const Field& f : kFields) {
        EXPECT_EQ(find(f.name), &f) << f.name;
    }
    EXPECT_EQ(find("sensitivity"), nullptr);
    EXPECT_EQ(find("Nothing"), nullptr);
    EXPECT_EQ(addressOf(field(FieldId::SensitivityNarrow), 3), 0x0722);
}

TEST(FieldTable, EncodersSayDoesNotFitByAnEmptyAnswerAndWriteNothing) {
    TuneImage image;
    writeFactoryDefaults(image);
    const TuneImage before = image;
    const std::pair<FieldId, int> refused[] = {
        {FieldId::Sensitivity, 256},        {FieldId::TxDeviationTotal, -1},
        {FieldId::MaxAudioDeviation, 8192}, {FieldId::MicTargetGain, 8},
        {FieldId::BandLow, 1600},           {FieldId::RxAgcEnable, 2},
    };
    for (const auto& [id, value] : refused) {
        EXPECT_EQ(encode(image, field(id), 1, value), std::nullopt) << field(id).name;
        EXPECT_EQ(store(image, field(id), 1, value), std::nullopt) << field(id).name;
    }
    EXPECT_EQ(image, before);
}

}  // namespace
}  // namespace tavrel::fields

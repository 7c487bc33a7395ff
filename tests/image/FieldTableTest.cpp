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
#include "FieldModel.h"
#include "FieldRules.h"
#include "FieldShowCases.h"
#include "FieldTable.h"
#include "FrequencyAxis.h"
#include "TuneImage.h"

namespace tavrel::fields {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts from a default-constructed image, not the factory defaults, and writes the bytes upwards
// from the address of the field's point.
TuneImage imageWith(const Field& f, int point, const Bytes& bytes) {
    TuneImage image;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.set(addressOf(f, point) + static_cast<int>(i), bytes[i]);
    }
    return image;
}

// Reads raw bytes rather than a decoded value, so a wrong encoding can't be hidden by a decoder
// with the same mistake.
Bytes bytesOf(const TuneImage& image, const Field& f, int point, std::size_t count) {
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(image.at(addressOf(f, point) + static_cast<int>(i)));
    }
    return bytes;
}

// Turns a row's name into the std::string googletest wants; names must be unique within a table
// and hold only letters, digits and underscores.
std::string caseName(const char* name) { return name; }

using test::ShowCase;

class FieldShows : public ::testing::TestWithParam<ShowCase> {};

// Checks the presentation of an untouched image first, then refreshes a copy. For MicTargetGain
// with byte 8, the text is "2", shown is empty and resetTo is 2; after the refresh the stored
// value must be 2.
TEST_P(FieldShows, AsTheWindowShowsIt) {
    const ShowCase& c = GetParam();
    const TuneImage image = test::imageFor(c);
    const Presentation presented = present(image);
    const ShownField& shown = presented.at(c.id, c.point);
    EXPECT_EQ(shown.text, c.text);
    EXPECT_EQ(shown.shown, c.shown);
    EXPECT_EQ(shown.resetTo, c.refreshStores);
    EXPECT_EQ(shown.greyed, c.greyed);

    // The refresh stores what it says it stores, and shows the same text after it.
    TuneImage refreshed = image;
    // The band texts come from the same image, so the refresh works with limits that match the
    // stored ones.
    const Presentation after = refresh(refreshed, storedBandTexts(refreshed));
    EXPECT_EQ(after.at(c.id, c.point).text, c.text);
    if (c.refreshStores) {
        EXPECT_EQ(storedValue(refreshed, field(c.id)), *c.refreshStores);
    } else {
        // Compares the whole image, because showing a substitute is not storing it:
        // MaxAudioDeviation 0x14, 0x00 shows 2208 but must keep its bytes.
        EXPECT_EQ(refreshed, image);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldShows, ::testing::ValuesIn(test::kShowCases),
                         [](const auto& tested) { return caseName(tested.param.name); });

using test::CommitCase;

class FieldCommits : public ::testing::TestWithParam<CommitCase> {};

// Runs a commit in its two steps: settle decides on text and value, then store writes the value.
TEST_P(FieldCommits, SettlesTheTextAndStoresItsBytes) {
    const CommitCase& c = GetParam();
    const Field& f = field(c.id);
    TuneImage image = imageWith(f, c.point, c.before);
    const Settled settled = settle(image, f, c.point, c.typed);
    // An empty settled.text means the typed text stands, so both sides fall back to c.typed.
    EXPECT_EQ(settled.text.value_or(c.typed), c.text ? c.text : c.typed);
    EXPECT_EQ(settled.text.has_value(), c.text != nullptr);
    ASSERT_EQ(settled.value.has_value(), c.stores);
    if (settled.value) {
        // Every settled value fits: the commits rely on it.
        ASSERT_TRUE(store(image, f, c.point, *settled.value));
    }
    // Also runs for rows that store nothing, where after repeats before and so proves the bytes
    // were left alone.
    EXPECT_EQ(bytesOf(image, f, c.point, c.after.size()), c.after);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldCommits, ::testing::ValuesIn(test::kCommitCases),
                         [](const auto& tested) { return caseName(tested.param.name); });

// The upper limit must lie strictly above the lower one; otherwise it becomes the lower plus 1, so
// 480 and 480 give 481. An empty answer means the order is already right.
TEST(BandOrder, OnlyTheUpperLimitIsRaisedAndEqualLimitsAreOutOfOrder) {
    EXPECT_EQ(raisedBandHigh(400, 480), std::nullopt);
    EXPECT_EQ(raisedBandHigh(480, 480), 481);
    EXPECT_EQ(raisedBandHigh(400, 300), 401);
    EXPECT_EQ(raisedBandHigh(999, 480), 1000);
    // The lower limit's largest value leaves room for the raised upper one.
    TuneImage image;
    const Field& high = field(FieldId::BandHigh);
    // An upper limit of 0 forces the raise. The bytes 0xF9, 0x90 below stand for 1599, one above
    // the lower limit's bound of 1598.
    EXPECT_TRUE(store(image, high, 1, *raisedBandHigh(field(FieldId::BandLow).commitBound, 0)));
    EXPECT_EQ(image.at(addressOf(high)), 0xF9);
    EXPECT_EQ(image.at(addressOf(high) + 1), 0x90);
}

// Comparing addresses catches a duplicate name, since find can't return two entries for it. Names
// are case-sensitive, and the fixed address pins the layout and the counting of points from 1.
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
    // Values just outside what each encoding holds: 256 exceeds a byte, 8192 is one above 0x1FFF,
    // and 1600 would need a hundreds nibble of 16.
    const std::pair<FieldId, int> refused[] = {
        {FieldId::Sensitivity, 256},        {FieldId::TxDeviationTotal, -1},
        {FieldId::MaxAudioDeviation, 8192}, {FieldId::MicTargetGain, 8},
        {FieldId::BandLow, 1600},           {FieldId::RxAgcEnable, 2},
    };
    for (const auto& [id, value] : refused) {
        EXPECT_EQ(encode(image, field(id), 1, value), std::nullopt) << field(id).name;
        EXPECT_EQ(store(image, field(id), 1, value), std::nullopt) << field(id).name;
    }
    // One comparison at the end covers all the refused stores, including stray writes outside the
    // field concerned.
    EXPECT_EQ(image, before);
}

// A band commit's steps are every store it makes: the refresh the window runs after a band
// step is among them, right after that step, so no front end runs it itself.
TEST(BandCommit, TheRefreshItSetsOffIsAmongItsSteps) {
    const Field& gain = field(FieldId::MicTargetGain);
    const struct {
        const char* name;
        FieldId id;
        const char* text;
        /** The fields the steps name, in order; the refresh's store marked by the gain. */
        std::vector<FieldId> steps;
        std::vector<bool> refreshes;
    } cases[] = {
        {"upper limit",
         FieldId::BandHigh,
         "470",
         {FieldId::BandHigh, FieldId::MicTargetGain},
         {true, false}},
        {"lower limit",
         FieldId::BandLow,
         "410",
         {FieldId::BandLow, FieldId::MicTargetGain},
         {true, false}},
        // The upper limit's commit runs first, and its refresh already stores the reset.
        {"lower limit raising the upper",
         FieldId::BandLow,
         "490",
         {FieldId::BandLow, FieldId::BandHigh, FieldId::MicTargetGain, FieldId::BandLow},
         {false, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuneImage image;
        writeFactoryDefaults(image);
        image.set(addressOf(gain), 9);  // no shown value: the refresh stores the default
        const std::vector<CommitStep> steps =
            commit(image, field(c.id), 1, c.text, storedBandTexts(image));
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].field->id, c.steps[i]) << i;
            EXPECT_EQ(steps[i].refreshes, c.refreshes[i]) << i;
            const bool byRefresh = c.steps[i] == FieldId::MicTargetGain;
            EXPECT_EQ(steps[i].byRefresh, byRefresh) << i;
            if (byRefresh) {
                EXPECT_EQ(steps[i].value, gain.factoryDefault);
                EXPECT_FALSE(steps[i].text);
                EXPECT_EQ(steps[i].notes, std::vector<CommitNote>{CommitNote::RefreshReset});
            }
        }
        for (const CommitStep& step : steps) {
            apply(image, step);
        }
        EXPECT_EQ(image.at(addressOf(gain)), 5);  // shown 2, stored inverted
    }

    // With a gain the window shows, a band commit stores nothing but the band.
    TuneImage image;
    writeFactoryDefaults(image);
    const std::vector<CommitStep> steps =
        commit(image, field(FieldId::BandHigh), 1, "470", storedBandTexts(image));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FALSE(steps[0].byRefresh);
}

// A commit nested in the window's focus move may have made the refresh's store before the
// outer commit's own store of it comes: that store is then no longer due and writes nothing.
TEST(BandCommit, ARefreshStoreNoLongerDueWritesNothing) {
    const Field& gain = field(FieldId::MicTargetGain);
    TuneImage image;
    writeFactoryDefaults(image);
    image.set(addressOf(gain), 9);
    const std::vector<CommitStep> steps =
        commit(image, field(FieldId::BandHigh), 1, "470", storedBandTexts(image));
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_TRUE(steps[1].byRefresh);
    image.set(addressOf(gain), 6);  // a value the window shows
    int writes = 0;
    image.setWriteObserver([&](int, std::uint8_t) { ++writes; });
    apply(image, steps[1]);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(image.at(addressOf(gain)), 6);
}

// One axis: point p at the lower limit's text's value + 5 × (p − 1) MHz, point 1 showing that
// text as it stands; grey from the first point not below the upper limit's text.
TEST(FrequencyAxis, FromTheBandTextsAsTheyStand) {
    const struct {
        const char* low;
        const char* high;
        const char* first;  // the header of point 1
        int firstFrequency;
        int whiteFrom;  // the white points, whiteFrom to whiteTo; 0: none
        int whiteTo;
    } cases[] = {
        {"435", "470", "435", 435, 1, 7},
        {"045", "480", "045", 45, 1, 16},
        {"400", "400", "400", 400, 0, 0},
        // A text that is no number greys its point; the next points count from its digits.
        {"4a0", "480", "4a0", 4, 2, 16},
        {"", "480", "", 0, 2, 16},
        {"400", "", "400", 400, 0, 0},
        {"99999", "480", "99999", 32767, 0, 0},  // saturates as a 16-bit reading
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.low) + " to " + c.high);
        const FrequencyAxis axis = frequencyAxis({c.low, c.high});
        EXPECT_EQ(axis.texts[0], c.first);
        for (int point = 1; point <= layout::kFrequencyPoints; ++point) {
            const auto i = static_cast<std::size_t>(point - 1);
            EXPECT_EQ(axis.frequencies[i], c.firstFrequency + 5 * (point - 1));
            if (point > 1) {
                EXPECT_EQ(axis.texts[i], std::to_string(axis.frequencies[i]));
            }
            const bool white = c.whiteFrom > 0 && point >= c.whiteFrom && point <= c.whiteTo;
            EXPECT_EQ(axis.greyed[i], !white) << point;
        }
    }
    // The presentation's axis is this one, from the stored limits.
    TuneImage image;
    writeFactoryDefaults(image);
    const FrequencyAxis stored = frequencyAxis({"400", "480"});
    EXPECT_EQ(present(image).axis.texts, stored.texts);
    EXPECT_EQ(present(image).axis.frequencies, stored.frequencies);
    EXPECT_EQ(present(image).axis.greyed, stored.greyed);
}

}  // namespace
}  // namespace tavrel::fields

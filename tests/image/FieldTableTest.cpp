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
#include "FieldShowCases.h"
#include "FieldRules.h"
#include "FieldTable.h"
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

}  // namespace
}  // namespace tavrel::fields

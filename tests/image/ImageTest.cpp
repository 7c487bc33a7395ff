/*
 * Pins down how tuning values sit in the byte image: bounds of the image, the factory defaults,
 * and the encodings that turn byte pairs and flag bits into numbers. The tests write bytes either
 * directly through TuneImage::set or through writeFactoryDefaults and fields::store, then read
 * them back raw or through storedValue and shownValue. The encoding functions are also called
 * without an image, with their edge values. Two value-parameterised suites carry tables of byte
 * pairs and name each case after its bytes and result. Each test builds its own image, so no order
 * between tests matters.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FactoryDefaults.h"
#include "FieldRules.h"
#include "TuneEncoding.h"
#include "TuneImage.h"
#include "TuneLayout.h"

using namespace tavrel;
using namespace tavrel::encoding;

TEST(TuneImage, StartsZeroAndRejectsEveryIndexOutsideTheImage) {
    TuneImage image;
    for (int address = 0; address < TuneImage::kSize; ++address) {
        ASSERT_EQ(image.at(address), 0) << address;
    }
    // kSize is the first index past the end, so it guards against an off-by-one check. The far
    // values on both sides must throw too, for reads and for writes alike.
    for (int address : {-1, TuneImage::kSize, 65535, -32768}) {
        EXPECT_THROW((void)image.at(address), std::out_of_range) << address;
        EXPECT_THROW(image.set(address, 1), std::out_of_range) << address;
    }
    // The refused writes must not have touched a byte, so the image still equals a fresh one.
    EXPECT_EQ(image, TuneImage{});
}

// The end of the run counts, not just its start: 2032 + 16 = 2048 just fits, while 2033 + 16 =
// 2049 is one byte too far. For 0xFFFF a sum kept in sixteen bits would wrap to 15 and look as if
// it were inside.
TEST(TuneImage, ContainsChecksTheWholeRun) {
    EXPECT_TRUE(TuneImage::contains(0x07F0, 16));
    EXPECT_TRUE(TuneImage::contains(2032, 16));
    EXPECT_FALSE(TuneImage::contains(2033, 16));
    EXPECT_FALSE(TuneImage::contains(-1, 1));
    EXPECT_FALSE(TuneImage::contains(0xFFFF, 16));
}

TEST(FactoryDefaults, WritesExactlyTheListedBytesAndClearsNothing) {
    TuneImage image;
    // A byte the defaults do not name keeps what it held.
    image.set(0x071A, 0x5A);
    // 0x071A directly follows the last listed byte of its block and 0x0005 lies far from the
    // defaults, so both a run that is too long and a general clear would show.
    image.set(0x0005, 0x77);
    writeFactoryDefaults(image);

    TuneImage expected;
    expected.set(0x071A, 0x5A);
    expected.set(0x0005, 0x77);
    // Sixteen points in each of two rows, 0x20 apart, start at 0x23, which is 35.
    for (int p = 0; p < 16; ++p) {
        expected.set(0x0700 + p, 0x23);
        expected.set(0x0720 + p, 0x23);
    }
    const std::pair<int, int> listed[] = {
        {0x0710, 8},    {0x0711, 10}, {0x0712, 8},    {0x0713, 4}, {0x0714, 0x08},
        {0x0715, 0xA0}, {0x0716, 37}, {0x0717, 50},   {0x0718, 5}, {0x0719, 43},
        {0x07F0, 0x40}, {0x07F1, 0},  {0x07F2, 0x48}, {0x07F3, 0},
    };
    for (auto [address, value] : listed) {
        expected.set(address, static_cast<std::uint8_t>(value));
    }
    // Comparing whole images also catches a stray write to an address that is not in the list.
    EXPECT_EQ(image, expected);
    using fields::FieldId;
    // The same bytes read as values: 0x40 0x00 gives 400, 0x48 0x00 gives 480 and 0x08 0xA0 gives
    // 2208. The gain is stored inverted against 7, so a shown 2 stands for a stored 5.
    EXPECT_EQ(fields::storedValue(image, fields::field(FieldId::BandLow)), 400);
    EXPECT_EQ(fields::storedValue(image, fields::field(FieldId::BandHigh)), 480);
    EXPECT_EQ(fields::shownValue(image, fields::field(FieldId::MaxAudioDeviation)), 2208);
    EXPECT_EQ(fields::shownValue(image, fields::field(FieldId::MicTargetGain)), 2);
}

// Equal images cannot reveal the order of writes, so this test records each one. The two rows are
// interleaved point by point: 0x0700, 0x0720, 0x0701, 0x0721 and so on, then the single bytes by
// rising address.
TEST(FactoryDefaults, WritesInTheirFixedOrder) {
    TuneImage image;
    std::vector<std::pair<int, int>> writes;
    // The observer must be set before the defaults are written, or the first writes would be
    // missing from the list. It holds a reference to writes, which outlives the calls.
    image.setWriteObserver(
        [&](int address, std::uint8_t value) { writes.emplace_back(address, value); });
    writeFactoryDefaults(image);

    std::vector<std::pair<int, int>> expected;
    for (int p = 0; p < 16; ++p) {
        expected.emplace_back(0x0700 + p, 0x23);
        expected.emplace_back(0x0720 + p, 0x23);
    }
    expected.insert(expected.end(), {{0x0710, 8},
                                     {0x0711, 10},
                                     {0x0712, 8},
                                     {0x0713, 4},
                                     {0x0714, 0x08},
                                     {0x0715, 0xA0},
                                     {0x0716, 37},
                                     {0x0717, 50},
                                     {0x0718, 5},
                                     {0x0719, 43},
                                     {0x07F0, 0x40},
                                     {0x07F1, 0},
                                     {0x07F2, 0x48},
                                     {0x07F3, 0}});
    EXPECT_EQ(writes, expected);
}

TEST(TuneImage, TheWriteObserverSeesEveryWriteAndNoCopyInheritsIt) {
    TuneImage image;
    int seen = 0;
    image.setWriteObserver([&](int, std::uint8_t) { ++seen; });
    image.set(0x0700, 1);
    image.set(0x0700, 1);  // the same value again is a write too
    // The copy takes the bytes but not the observer. Were the observer copied, the write to the
    // copy would raise seen to 3 through the captured reference.
    TuneImage copy = image;
    copy.set(0x0701, 2);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(copy.at(0x0700), 1);
    // An empty function removes the observer, so the next write goes uncounted.
    image.setWriteObserver({});
    image.set(0x0702, 3);
    EXPECT_EQ(seen, 2);
}

namespace {
// Gives exactly two upper-case digits, high nibble first: 0x4 becomes 04. There is no prefix or
// separator, so the result can be part of a test name. Bits above the lowest eight are masked off.
std::string hexName(int byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(byte >> 4) & 0xF], kDigits[byte & 0xF]};
}
}  // namespace

struct BandCase {
    int first, second, value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BandCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BandCase& c, std::ostream* os) {
    *os << "bytes " << hexName(c.first) << ' ' << hexName(c.second);
}

class BandDecode : public ::testing::TestWithParam<BandCase> {};

// The three upper nibbles in use weigh 100, 10 and 1, and the last nibble is ignored. Nibbles
// above 9 are not refused: 0x1A 0x00 gives 1 * 100 + 10 * 10 + 0 = 200, and 0xFF 0xFF gives 1500 +
// 150 + 15 = 1665.
TEST_P(BandDecode, NeverFailsAndTakesNibblesAtFaceValue) {
    const auto c = GetParam();
    EXPECT_EQ(decodeBand(static_cast<std::uint8_t>(c.first), static_cast<std::uint8_t>(c.second)),
              c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, BandDecode,
                         ::testing::Values(BandCase{0x40, 0x00, 400}, BandCase{0x48, 0x00, 480},
                                           BandCase{0x43, 0x50, 435}, BandCase{0x43, 0x5F, 435},
                                           BandCase{0x48, 0x10, 481}, BandCase{0xFF, 0xFF, 1665},
                                           BandCase{0x1A, 0x00, 200}, BandCase{0xA0, 0x00, 1000},
                                           BandCase{0x00, 0x00, 0}),
                         [](const auto& tested) {
                             // Names must be unique within the suite. 0x43 0x50 and 0x43 0x5F both
                             // read 435, so the value alone would not do; the bytes tell them
                             // apart.
                             return "Bytes" + hexName(tested.param.first) +
                                    hexName(tested.param.second) + "Read" +
                                    std::to_string(tested.param.value);
                         });

// 1599 is the top because the hundreds have one nibble, at most 15, while encoding keeps tens and
// units decimal: 15, 9, 9. 1600 would need a hundreds digit of 16. Decoding can reach 1665, but
// encoding refuses that value as well, so the two are inverse only from 0 to 1599.
TEST(BandEncode, RoundTripsEveryValueThatFitsAndRefusesTheRest) {
    for (int value = 0; value <= 1599; ++value) {
        const auto bytes = encodeBand(value);
        ASSERT_TRUE(bytes) << value;
        // The unused nibble is written as zero, although decoding would accept anything there.
        EXPECT_EQ(bytes->second & 0x0F, 0) << value;
        EXPECT_EQ(decodeBand(bytes->first, bytes->second), value) << value;
    }
    EXPECT_EQ(encodeBand(400), (BytePair{0x40, 0x00}));
    EXPECT_EQ(encodeBand(435), (BytePair{0x43, 0x50}));
    EXPECT_EQ(encodeBand(45), (BytePair{0x04, 0x50}));
    EXPECT_EQ(encodeBand(1000), (BytePair{0xA0, 0x00}));
    for (int value : {-1, 1600, 1665, 9999, 32767}) {
        EXPECT_FALSE(encodeBand(value)) << value;
    }
}

// A refused store must leave the old 480 readable, not half of a new pair. The accepted 481 shows
// the split across both bytes: 0x48 holds 4 and 8, 0x10 holds the 1.
TEST(BandEncode, ANonFittingValueLeavesTheImageAlone) {
    TuneImage image;
    writeFactoryDefaults(image);
    const fields::Field& high = fields::field(fields::FieldId::BandHigh);
    EXPECT_FALSE(fields::store(image, high, 1, 1600));
    EXPECT_EQ(fields::storedValue(image, high), 480);
    EXPECT_TRUE(fields::store(image, fields::field(fields::FieldId::BandLow), 1, 481));
    EXPECT_EQ(image.at(0x07F0), 0x48);
    EXPECT_EQ(image.at(0x07F1), 0x10);
}

struct DeviationCase {
    int high, low, shown;
};

void PrintTo(const DeviationCase& c, std::ostream* os) {
    *os << "bytes " << hexName(c.high) << ' ' << hexName(c.low);
}

class DeviationShown : public ::testing::TestWithParam<DeviationCase> {};

// The bytes combine as high * 256 + low, so 0x13 0xFF gives 19 * 256 + 255 = 5119, the largest
// value shown. From a high byte of 0x14 on, 2208 is shown whatever the low byte holds.
TEST_P(DeviationShown, ShowsTheValueOnlyWhileTheHighByteIsBelowTwenty) {
    const auto c = GetParam();
    TuneImage image;
    image.set(0x0714, static_cast<std::uint8_t>(c.high));
    image.set(0x0715, static_cast<std::uint8_t>(c.low));
    EXPECT_EQ(fields::shownValue(image, fields::field(fields::FieldId::MaxAudioDeviation)),
              c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviationShown,
    ::testing::Values(DeviationCase{0x08, 0xA0, 2208}, DeviationCase{0x13, 0xFF, 5119},
                      DeviationCase{0x14, 0x00, 2208}, DeviationCase{0x1F, 0xFF, 2208},
                      DeviationCase{0xFF, 0xFF, 2208}, DeviationCase{0x00, 0x00, 0}),
    [](const auto& tested) {
        return "Bytes" + hexName(tested.param.high) + hexName(tested.param.low) + "Shown" +
               std::to_string(tested.param.shown);
    });

// The limit here is wider than the one for showing: 8191 still encodes, as 0x1F 0xFF, though
// DeviationShown expects 2208 for those bytes. 8192 needs a fourteenth bit and gives no value.
TEST(DeviationEncode, HighByteFirstAndOnlyThirteenBits) {
    EXPECT_EQ(encodeThirteenBit(2208), (BytePair{0x08, 0xA0}));
    EXPECT_EQ(encodeThirteenBit(256), (BytePair{0x01, 0x00}));
    EXPECT_EQ(encodeThirteenBit(8191), (BytePair{0x1F, 0xFF}));
    EXPECT_EQ(encodeThirteenBit(8192), std::nullopt);
    EXPECT_EQ(encodeThirteenBit(-1), std::nullopt);
}

// Inverting twice gives the number back: shown 2 is stored as 7 - 2 = 5 and read as 7 - 5 = 2.
// Values outside 0 to 7 yield an empty optional instead of wrapping.
TEST(MicTargetGain, IsStoredInverted) {
    for (int shown = 0; shown <= 7; ++shown) {
        EXPECT_EQ(encodeInverted(shown, 7), 7 - shown);
        EXPECT_EQ(decodeInverted(*encodeInverted(shown, 7), 7), shown);
    }
    EXPECT_EQ(encodeInverted(8, 7), std::nullopt);
    EXPECT_EQ(encodeInverted(-1, 7), std::nullopt);
}

// The masks are 0x08 and 0x10. Starting from 0x00, 0xFF and the mixed 0x45 shows that setting or
// clearing one bit leaves its neighbours as they were, for instance 0x45 | 0x10 = 0x55.
TEST(RxAgcFlags, EachBoxOwnsOneBitAndKeepsTheOtherSeven) {
    EXPECT_EQ(withFlag(0x00, layout::kRxAgcEnableMask, true), 0x08);
    EXPECT_EQ(withFlag(0xFF, layout::kRxAgcEnableMask, false), 0xF7);
    EXPECT_EQ(withFlag(0x45, layout::kLnaHighGainMask, true), 0x55);
    EXPECT_EQ(withFlag(0xFF, layout::kLnaHighGainMask, false), 0xEF);
    EXPECT_TRUE(hasFlag(0x18, layout::kRxAgcEnableMask));
    EXPECT_TRUE(hasFlag(0x18, layout::kLnaHighGainMask));
    EXPECT_FALSE(hasFlag(0x08, layout::kLnaHighGainMask));
}

// Row and point both count from 1: row 2, point 3 is 0x0700 + 32 + 2 = 0x0722. A row uses 16 of
// its 32 bytes, so row 1 ends at 1807 and row 2 starts at 1824.
TEST(GridAddress, RowsSitThirtyTwoBytesApart) {
    EXPECT_EQ(layout::gridAddress(1, 1), 1792);
    EXPECT_EQ(layout::gridAddress(1, 16), 1807);
    EXPECT_EQ(layout::gridAddress(2, 1), 1824);
    EXPECT_EQ(layout::gridAddress(2, 3), 0x0722);
    EXPECT_EQ(layout::gridAddress(2, 16), 1839);
}

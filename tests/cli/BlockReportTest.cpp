// What "show" tells of a block: the window's decoding rules, as a table and as JSON.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <ostream>

#include "BlockReport.h"
#include "CliTestSupport.h"

namespace tavrel::cli {
namespace {

using test::at;
using test::knownBlock;

TEST(DecodeBlockTest, KnownBlockDecodesAsTheWindowShowsIt) {
    const DecodedBlock d = decodeBlock(knownBlock());
    EXPECT_EQ(d.bandLow, 435);
    EXPECT_EQ(d.bandHigh, 470);
    for (const FrequencyPoint& p : d.points) {
        SCOPED_TRACE(p.point);
        EXPECT_EQ(p.frequency, 435 + 5 * (p.point - 1));
        EXPECT_EQ(p.belowBandHigh, p.point <= 7) << "470 and above are greyed";
        EXPECT_EQ(p.sensitivity, 40 + p.point);
        EXPECT_EQ(p.sensitivityNarrow, 60 + p.point);
    }
    EXPECT_EQ(d.txDeviationTotal, 9);
    EXPECT_EQ(d.txDeviationAudio, 11);
    EXPECT_EQ(d.txDeviationAnalogSub, 7);
    EXPECT_EQ(d.txDeviationDigitalSub, 3);
    EXPECT_EQ(d.maxAudioDeviationRaw, 5120);
    EXPECT_EQ(d.maxAudioDeviationShown, 2208);
    EXPECT_EQ(d.squelchRssi, 30);
    EXPECT_EQ(d.noiseWidth, 44);
    EXPECT_EQ(d.micTargetGainByte, 9);
    EXPECT_FALSE(d.micTargetGainShown.has_value());
    EXPECT_EQ(d.micMaxGain, 50);
    EXPECT_EQ(d.rxAgc, 24);
    EXPECT_EQ(d.smallSignalRssi, 12);
    EXPECT_EQ(d.paValue, 5);
    EXPECT_EQ(d.micThr, 200);
    EXPECT_TRUE(d.rxAgcEnable);
    EXPECT_TRUE(d.lnaHighGain);
}

struct ByteCase {
    const char* name;
    int address;
    std::vector<std::uint8_t> bytes;
    std::function<void(const DecodedBlock&)> check;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }

class DecodeRuleTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(DecodeRuleTest, FollowsTheWindowsRule) {
    TuneBlock block = knownBlock();
    const ByteCase& c = GetParam();
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        at(block, c.address + static_cast<int>(i)) = c.bytes[i];
    }
    c.check(decodeBlock(block));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRuleTest,
    ::testing::Values(ByteCase{"BandNibblesAtFaceValue",
                               0x07F0,
                               {0xFF, 0xFF, 0x1A, 0x00},
                               [](const DecodedBlock& d) {
                                   EXPECT_EQ(d.bandLow, 1665);
                                   EXPECT_EQ(d.bandHigh, 200);
                                   EXPECT_EQ(d.points[15].frequency, 1740);
                                   EXPECT_FALSE(d.points[0].belowBandHigh);
                               }},
                      ByteCase{"BandLowNibbleIgnored",
                               0x07F0,
                               {0x43, 0x5F},
                               [](const DecodedBlock& d) { EXPECT_EQ(d.bandLow, 435); }},
                      ByteCase{"DeviationHighByte19IsShown",
                               0x0714,
                               {0x13, 0xFF},
                               [](const DecodedBlock& d) {
                                   EXPECT_EQ(d.maxAudioDeviationShown, 5119);
                                   EXPECT_EQ(d.maxAudioDeviationRaw, 5119);
                               }},
                      ByteCase{"DeviationTopShowsTheDefault",
                               0x0714,
                               {0x1F, 0xFF},
                               [](const DecodedBlock& d) {
                                   EXPECT_EQ(d.maxAudioDeviationShown, 2208);
                                   EXPECT_EQ(d.maxAudioDeviationRaw, 8191);
                               }},
                      ByteCase{"MicTargetGainZeroShowsSeven",
                               0x0718,
                               {0},
                               [](const DecodedBlock& d) { EXPECT_EQ(d.micTargetGainShown, 7); }},
                      ByteCase{"MicTargetGainSevenShowsZero",
                               0x0718,
                               {7},
                               [](const DecodedBlock& d) { EXPECT_EQ(d.micTargetGainShown, 0); }},
                      ByteCase{"RxAgcBit3Only",
                               0x071A,
                               {0x08},
                               [](const DecodedBlock& d) {
                                   EXPECT_EQ(d.rxAgc, 8);
                                   EXPECT_TRUE(d.rxAgcEnable);
                                   EXPECT_FALSE(d.lnaHighGain);
                               }},
                      ByteCase{"RxAgcBit4Only",
                               0x071A,
                               {0x10},
                               [](const DecodedBlock& d) {
                                   EXPECT_FALSE(d.rxAgcEnable);
                                   EXPECT_TRUE(d.lnaHighGain);
                               }}),
    [](const ::testing::TestParamInfo<ByteCase>& param) { return param.param.name; });

TEST(FormatTableTest, ShowsTheDecodedValuesAndTheRawOnesBehindTheRules) {
    const QString table = formatTable(decodeBlock(knownBlock()), QStringLiteral("tune.bin"));
    const QStringList expected = {
        QStringLiteral("  BandLow                   435\n"),
        QStringLiteral("  BandHigh                  470\n"),
        QStringLiteral("      1    435           41                 61\n"),
        QStringLiteral("      7    465           47                 67\n"),
        QStringLiteral("      8    470           48                 68   not below BandHigh"),
        QStringLiteral("  MaxAudioDeviation        2208   raw 5120 (bytes 14 00): high byte 20 "
                       "or more, shown as 2208\n"),
        QStringLiteral("  MicTargetGain               -   byte 9 is above 7: no shown value; "
                       "the window would reset it to 5 (shown 2)\n"),
        QStringLiteral("  MicThr                    200\n"),
        QStringLiteral("  RxAgcEnable                on   bit 3\n"),
        QStringLiteral("  LnaHighGain                on   bit 4\n"),
    };
    for (const QString& line : expected) {
        EXPECT_TRUE(table.contains(line)) << line.toStdString() << "\nin\n" << table.toStdString();
    }
    EXPECT_FALSE(
        table.contains(QStringLiteral("      7    465           47                 67   ")));
}

TEST(FormatTableTest, MicTargetGainInRangeShowsItsValueAndByte) {
    TuneBlock block = knownBlock();
    at(block, 0x0718) = 5;
    const QString table = formatTable(decodeBlock(block), QString());
    EXPECT_TRUE(table.contains(
        QStringLiteral("  MicTargetGain               2   byte 5 (shown = 7 - byte)\n")));
}

TEST(ToJsonTest, HoldsEveryDecodedField) {
    const QJsonObject json = toJson(decodeBlock(knownBlock()));
    // Through text and back, as a program reading the output gets it.
    const QJsonObject o = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    EXPECT_EQ(o[QStringLiteral("bandLow")].toInt(), 435);
    EXPECT_EQ(o[QStringLiteral("bandHigh")].toInt(), 470);
    const QJsonArray points = o[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), 16);
    const QJsonObject eighth = points[7].toObject();
    EXPECT_EQ(eighth[QStringLiteral("point")].toInt(), 8);
    EXPECT_EQ(eighth[QStringLiteral("frequency")].toInt(), 470);
    EXPECT_FALSE(eighth[QStringLiteral("belowBandHigh")].toBool(true));
    EXPECT_EQ(eighth[QStringLiteral("sensitivity")].toInt(), 48);
    EXPECT_EQ(eighth[QStringLiteral("sensitivityNarrow")].toInt(), 68);
    EXPECT_EQ(o[QStringLiteral("txDeviationTotal")].toInt(), 9);
    EXPECT_EQ(o[QStringLiteral("txDeviationAudio")].toInt(), 11);
    EXPECT_EQ(o[QStringLiteral("txDeviationAnalogSub")].toInt(), 7);
    EXPECT_EQ(o[QStringLiteral("txDeviationDigitalSub")].toInt(), 3);
    const QJsonObject deviation = o[QStringLiteral("maxAudioDeviation")].toObject();
    EXPECT_EQ(deviation[QStringLiteral("raw")].toInt(), 5120);
    EXPECT_EQ(deviation[QStringLiteral("shown")].toInt(), 2208);
    EXPECT_EQ(o[QStringLiteral("squelchRssi")].toInt(), 30);
    EXPECT_EQ(o[QStringLiteral("noiseWidth")].toInt(), 44);
    const QJsonObject mic = o[QStringLiteral("micTargetGain")].toObject();
    EXPECT_EQ(mic[QStringLiteral("byte")].toInt(), 9);
    EXPECT_TRUE(mic[QStringLiteral("shown")].isNull());
    EXPECT_EQ(mic[QStringLiteral("windowResetsTo")].toInt(), 5);
    EXPECT_EQ(o[QStringLiteral("micMaxGain")].toInt(), 50);
    EXPECT_EQ(o[QStringLiteral("rxAgc")].toInt(), 24);
    EXPECT_EQ(o[QStringLiteral("smallSignalRssi")].toInt(), 12);
    EXPECT_EQ(o[QStringLiteral("paValue")].toInt(), 5);
    EXPECT_EQ(o[QStringLiteral("micThr")].toInt(), 200);
    EXPECT_TRUE(o[QStringLiteral("rxAgcEnable")].toBool());
    EXPECT_TRUE(o[QStringLiteral("lnaHighGain")].toBool());
}

}  // namespace
}  // namespace tavrel::cli

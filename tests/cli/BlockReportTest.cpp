// What "show" tells of a block: the window's decoding rules, as a table and as JSON.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <ostream>

#include "BlockReport.h"
#include "CliTestSupport.h"
#include "FieldShowCases.h"

namespace tavrel::cli {
namespace {

using test::at;
using test::knownBlock;

using fields::FieldId;

// Checks how a tuning block is decoded and then told to the user. presentBlock turns the bytes
// into a Presentation, which holds values as stored and, where the window differs, as shown,
// together with the frequency axis of the 16 points. formatTable and toJson are given that
// Presentation and not the block, so a number that is wrong in both outputs points to
// presentBlock. The parameterised ShowTable runs the shared show cases through the table, with a
// block built for each case.
TEST(PresentBlockTest, KnownBlockDecodesAsTheWindowShowsIt) {
    const fields::Presentation p = presentBlock(knownBlock());
    // The default point of 1 serves the fields that have a single value; the two sensitivity rows
    // name their point.
    const auto stored = [&](FieldId id, int point = 1) { return p.at(id, point).stored; };
    EXPECT_EQ(stored(FieldId::BandLow), 435);
    EXPECT_EQ(stored(FieldId::BandHigh), 470);
    for (int point = 1; point <= 16; ++point) {
        SCOPED_TRACE(point);
        const auto i = static_cast<std::size_t>(point - 1);
        // The axis steps by 5 from BandLow: point 7 is 465 and point 8 is 470. Greying starts at
        // BandHigh itself, so 470 is already greyed.
        EXPECT_EQ(p.axis.frequencies[i], 435 + 5 * (point - 1));
        EXPECT_EQ(!p.axis.greyed[i], point <= 7) << "470 and above are greyed";
        EXPECT_EQ(stored(FieldId::Sensitivity, point), 40 + point);
        EXPECT_EQ(stored(FieldId::SensitivityNarrow, point), 60 + point);
    }
    EXPECT_EQ(stored(FieldId::TxDeviationTotal), 9);
    EXPECT_EQ(stored(FieldId::TxDeviationAudio), 11);
    EXPECT_EQ(stored(FieldId::TxDeviationAnalogSub), 7);
    EXPECT_EQ(stored(FieldId::TxDeviationDigitalSub), 3);
    // 5120 is 1400h. Its high byte is 20, and from there upward the shown number is held at 2208,
    // so raw and shown part here.
    EXPECT_EQ(p.at(FieldId::MaxAudioDeviation).raw, 5120);
    EXPECT_EQ(p.at(FieldId::MaxAudioDeviation).shown, 2208);
    EXPECT_EQ(stored(FieldId::SquelchRssi), 30);
    EXPECT_EQ(stored(FieldId::NoiseWidth), 44);
    // The shown value is 7 minus the byte. A byte of 9 lies above 7, so the optional stays empty
    // instead of turning negative.
    EXPECT_EQ(p.at(FieldId::MicTargetGain).raw, 9);
    EXPECT_FALSE(p.at(FieldId::MicTargetGain).shown.has_value());
    EXPECT_EQ(stored(FieldId::MicMaxGain), 50);
    EXPECT_EQ(stored(FieldId::RxAgc), 24);
    EXPECT_EQ(stored(FieldId::SmallSignalRssi), 12);
    EXPECT_EQ(stored(FieldId::PaValue), 5);
    EXPECT_EQ(stored(FieldId::MicThr), 200);
    // The 24 stored for RxAgc is 18h, which has bits 3 and 4 set; the two flags are read from that
    // same byte.
    EXPECT_EQ(stored(FieldId::RxAgcEnable), 1);
    EXPECT_EQ(stored(FieldId::LnaHighGain), 1);
}

TEST(PresentBlockTest, BandNibblesAtFaceValueRunTheAxisTo1740AndGreyEveryPoint) {
    TuneBlock block = knownBlock();
    // The first byte of a band gives hundreds and tens, the second the ones. FFh FFh is 15 × 100 +
    // 15 × 10 + 15 = 1665, and 1Ah 00h is 100 + 10 × 10 = 200: digits above 9 count for what they
    // are.
    for (const auto& [address, byte] : {std::pair{0x07F0, 0xFF}, std::pair{0x07F1, 0xFF},
                                        std::pair{0x07F2, 0x1A}, std::pair{0x07F3, 0x00}}) {
        at(block, address) = static_cast<std::uint8_t>(byte);
    }
    const fields::Presentation p = presentBlock(block);
    EXPECT_EQ(p.at(FieldId::BandLow).stored, 1665);
    EXPECT_EQ(p.at(FieldId::BandHigh).stored, 200);
    // Point 16 lies 15 steps above BandLow: 1665 + 15 × 5 = 1740.
    EXPECT_EQ(p.axis.frequencies[15], 1740);
    // Point 1 is the lowest of the axis, and its 1665 is already above the 200 of BandHigh.
    EXPECT_TRUE(p.axis.greyed[0]);
}

using fields::test::ShowCase;

/** The line of show's table that speaks of the case's field (its point's row in the grid). */
QString lineFor(const QString& table, const ShowCase& c) {
    const fields::Field& f = fields::field(c.id);
    // Rows of the grid start with the point number set right in five columns, other lines with the
    // name filled to 22. Matching the padding too keeps RxAgc from finding the line of
    // RxAgcEnable.
    const QString start = fields::isGridRow(f)
                              ? QStringLiteral("  %1  ").arg(c.point, 5)
                              : QStringLiteral("  %1 ").arg(QLatin1String(f.name), -22);
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        if (line.startsWith(start)) {
            return line;
        }
    }
    // No line matched; the caller asserts on the empty string and prints the whole table.
    return {};
}

class ShowTable : public ::testing::TestWithParam<ShowCase> {};

// show prints the stored value and says what the window shows where that differs: the
// window's text stands in the field's line, as the value or in its note.
TEST_P(ShowTable, SaysWhatTheWindowShows) {
    const ShowCase& c = GetParam();
    const TuneImage image = fields::test::imageFor(c);
    const QString table = formatTable(presentBlock(blockFromImage(image)), QString());
    const QString line = lineFor(table, c);
    ASSERT_FALSE(line.isEmpty()) << table.toStdString();
    const fields::Field& f = fields::field(c.id);
    // The cases write a flag as a digit, the table as a word, so the expected text is translated
    // before the search.
    const QString text = f.group == fields::Group::Flag
                             ? (std::string(c.text) == "1" ? QStringLiteral("on")
                                                           : QStringLiteral("off"))
                             : QString::fromUtf8(c.text);
    // The text must stand as a whole token, so an expected 5 is not found inside 50 or 435. escape
    // keeps characters of the text from acting as pattern signs.
    const QRegularExpression token(QStringLiteral("(^|[^0-9A-Za-z])%1([^0-9A-Za-z]|$)")
                                       .arg(QRegularExpression::escape(text)));
    EXPECT_TRUE(line.contains(token)) << line.toStdString();
    // Compared for equality, so a note missing from a greyed point fails just as one added to a
    // live point does.
    EXPECT_EQ(line.contains(QStringLiteral("greyed in the window")), c.greyed) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, ShowTable, ::testing::ValuesIn(fields::test::kShowCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(FormatTableTest, ShowsTheDecodedValuesAndTheRawOnesBehindTheRules) {
    const QString table = formatTable(presentBlock(knownBlock()), QStringLiteral("tune.bin"));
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
    // Row 8 above carries its note after three spaces. Point 7 at 465 lies below 470, so nothing
    // may follow its narrow value.
    EXPECT_FALSE(
        table.contains(QStringLiteral("      7    465           47                 67   ")));
}

TEST(FormatTableTest, MicTargetGainInRangeShowsItsValueAndByte) {
    TuneBlock block = knownBlock();
    // Byte 5 is within 0 to 7 and is shown as 7 - 5 = 2.
    at(block, 0x0718) = 5;
    const QString table = formatTable(presentBlock(block), QString());
    EXPECT_TRUE(table.contains(
        QStringLiteral("  MicTargetGain               2   byte 5 (shown = 7 - byte)\n")));
}

TEST(ToJsonTest, HoldsEveryDecodedField) {
    const QJsonObject json = toJson(presentBlock(knownBlock()));
    // Through text and back, as a program reading the output gets it.
    const QJsonObject o = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    EXPECT_EQ(o[QStringLiteral("bandLow")].toInt(), 435);
    EXPECT_EQ(o[QStringLiteral("bandHigh")].toInt(), 470);
    const QJsonArray points = o[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), 16);
    const QJsonObject eighth = points[7].toObject();
    EXPECT_EQ(eighth[QStringLiteral("point")].toInt(), 8);
    EXPECT_EQ(eighth[QStringLiteral("frequency")].toInt(), 470);
    // The fallback is true, so a missing key fails here instead of passing for false.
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
    // isNull holds for a null that was written and not for a missing key, which reads as
    // undefined.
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

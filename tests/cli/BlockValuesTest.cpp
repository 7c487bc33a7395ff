// A block's values as a limits file and a picture see them: through the field model, under the
// names show prints, grey points left unjudged.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "BlockReport.h"
#include "BlockValues.h"
#include "CliTestSupport.h"
#include "LimitsCheck.h"

namespace tavrel::cli {
namespace {

using test::knownBlock;

// Checks that a decoded block can be judged against limits and drawn as a curve. Rule text is
// parsed with the names limitNames gives, and unitValues turns a presentation into lists of values
// per name plus the grey points. judgeBlock brings both together and answers pass or fail. The
// tests use the known block throughout, whose points from 8 upward are grey and must not influence
// a verdict.
limits::RuleSet rulesOf(const char* text) {
    return limits::parseLimits(QString::fromUtf8(text), limitNames());
}

TEST(BlockValues, HoldTheStoredValuesUnderShowsNamesAndTheWindowsGreyPoints) {
    // knownBlock: band 435 to 470, so points 8 (470 MHz) and above are grey.
    const limits::UnitValues unit = unitValues(presentBlock(knownBlock()));
    // Values come as lists, even where a field has just one, so that single fields and the
    // 16-point rows are looked up alike.
    EXPECT_EQ(unit.values.value(QStringLiteral("BandLow")), QList<int>{435});
    EXPECT_EQ(unit.values.value(QStringLiteral("TxDeviationTotal")), QList<int>{9});
    EXPECT_EQ(unit.values.value(QStringLiteral("RxAgcEnable")), QList<int>{1});
    // The window shows its default 2208 for these bytes; the radio works with what they hold.
    EXPECT_EQ(unit.values.value(QStringLiteral("MaxAudioDeviation")), QList<int>{5120});
    const QList<int> wide = unit.values.value(QStringLiteral("Sensitivity"));
    ASSERT_EQ(wide.size(), 16);
    EXPECT_EQ(wide.front(), 41);
    EXPECT_EQ(wide.back(), 56);
    // Index 2 in the list is point 3: 60 + 3 = 63.
    EXPECT_EQ(unit.values.value(QStringLiteral("SensitivityNarrow")).value(2), 63);
    ASSERT_EQ(unit.grey.size(), 16);
    // isGrey takes the point number, counted from 1. The grey list of the curve series below is
    // indexed from 0, so the same border lies there between 6 and 7.
    EXPECT_FALSE(unit.isGrey(7));
    EXPECT_TRUE(unit.isGrey(8));
    EXPECT_TRUE(unit.isGrey(16));
}

TEST(BlockValues, CurveSeriesLiesOnTheWindowsAxis) {
    const curves::CurveSeries s = curveSeries(presentBlock(knownBlock()), QStringLiteral("u1"));
    EXPECT_EQ(s.label, QStringLiteral("u1"));
    EXPECT_EQ(s.bandLow, 435);
    // 435 + 7 × 5 = 470. The function takes the point number, while wide and narrow are indexed
    // from 0.
    EXPECT_DOUBLE_EQ(s.frequency(8), 470.0);
    EXPECT_EQ(s.wide[0], 41);
    EXPECT_EQ(s.narrow[15], 76);
    EXPECT_FALSE(s.grey[6]);
    EXPECT_TRUE(s.grey[7]);
}

TEST(BlockValues, EveryNameShowPrintsIsALimitName) {
    QStringList names;
    // A name with points above 0 is a row and gets its length in brackets, so one text comparison
    // covers both the name and the number of points.
    for (const limits::LimitName& n : limitNames()) {
        names << n.name + (n.points > 0 ? QStringLiteral("[%1]").arg(n.points) : QString());
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Sensitivity[16]")));
    EXPECT_TRUE(names.contains(QStringLiteral("SensitivityNarrow[16]")));
    EXPECT_TRUE(names.contains(QStringLiteral("BandHigh")));
    EXPECT_TRUE(names.contains(QStringLiteral("LnaHighGain")));
}

// Rule text, possibly several lines of it, and whether the known block should pass.
struct JudgeCase {
    const char* limits;
    bool passes;
};

class BlockAgainstLimits : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(BlockAgainstLimits, PassesAtAndInsideAndFailsOutside) {
    const limits::RuleSet rules = rulesOf(GetParam().limits);
    // A typing error in a case must stop here with the parser's message, or it could be mistaken
    // for a failed limit.
    ASSERT_TRUE(rules.ok()) << limits::formatErrors(rules, QStringLiteral("L")).toStdString();
    EXPECT_EQ(judgeBlock(rules, knownBlock()).passed(), GetParam().passes) << GetParam().limits;
}

// Both ends of a range belong to it, so 9..9 accepts 9. The rule 2208 +- 100 covers 2108 to 2308
// and fails because the stored 5120 is judged. In the last case LnaHighGain passes, but one broken
// rule is enough to fail the block.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockAgainstLimits,
    ::testing::Values(JudgeCase{"TxDeviationTotal = 9..9", true},     // at both ends
                      JudgeCase{"TxDeviationTotal = 8..10", true},    // inside
                      JudgeCase{"TxDeviationTotal = 10..12", false},  // below
                      JudgeCase{"TxDeviationTotal = 6..8", false},    // above
                      JudgeCase{"BandLow = 435 +- 0", true},
                      JudgeCase{"Sensitivity[1..7] = 41..47", true},
                      JudgeCase{"Sensitivity[1..7] = 42..47", false},
                      // Points 8 to 16 hold 48 to 56 but are grey: not judged.
                      JudgeCase{"Sensitivity[*] = 41..47", true},
                      JudgeCase{"SensitivityNarrow[3] = 63 +- 0", true},
                      JudgeCase{"SensitivityNarrow[3] = 64..70", false},
                      JudgeCase{"MaxAudioDeviation = 2208 +- 100", false},
                      JudgeCase{"LnaHighGain = 1..1\nRxAgcEnable = 0..0", false}));

TEST(BlockValues, TheReadmesLimitsFileIsRulesOnly) {
    // The source directory is a macro set by the build, so the file is found whatever directory
    // the test runs in.
    const limits::RuleSet rules = limits::readLimitsFile(
        QStringLiteral(TAVREL_SOURCE_DIR "/docs/line2.limits"), limitNames());
    EXPECT_TRUE(rules.ok())
        << limits::formatErrors(rules, QStringLiteral("line2.limits")).toStdString();
    // A rule added to or removed from the document has to be matched here.
    EXPECT_EQ(rules.rules.size(), 10);
}

}  // namespace
}  // namespace tavrel::cli

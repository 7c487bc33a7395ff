/*
 * Checks how limit rules written as text are judged against a unit's values, and how the verdict
 * reads as a table and as JSON. The judging tests fill a UnitValues by hand, parse their rules
 * through one helper and hand both to judge, then look at the outcome of points, rules and the
 * whole verdict. Rules and results number points from 1 while the lists are indexed from 0, hence
 * the p - 1 throughout. Grey points are left out of the judgement, whereas missing values count as
 * failures. The last test judges nothing and only asks which range applies to each point of a row.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "LimitJudge.h"

namespace tavrel::limits {
namespace {

// The names the parser is given. The number is how many points a field's row has; 0 marks a field
// with a single value, whose rules take no brackets.
const QList<LimitName> kNames{{QStringLiteral("TxDeviationTotal"), 0},
                              {QStringLiteral("SquelchRssi"), 0},
                              {QStringLiteral("MicThr"), 0},
                              {QStringLiteral("Sensitivity"), 16},
                              {QStringLiteral("SensitivityNarrow"), 16}};

// Parses against kNames and reports any parse errors in the test's output. It uses EXPECT because
// the ASSERT macros cannot be used in a function that returns a value, so the caller carries on
// with the set even after an error.
RuleSet rules(const char* text) {
    RuleSet set = parseLimits(QString::fromUtf8(text), kNames);
    EXPECT_TRUE(set.ok()) << formatErrors(set, QStringLiteral("limits")).toStdString();
    return set;
}

// The parentheses matter: they give 16 copies of the value, where braces would give a list of two
// numbers, 16 and the value.
QList<int> row(int value) { return QList<int>(16, value); }

struct ValueCase {
    const char* rule;
    int value;
    Outcome outcome;
};

class SingleValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SingleValues, PassInsideAndAtTheLimitsAndFailOutside) {
    const ValueCase& c = GetParam();
    UnitValues unit;
    unit.set(QStringLiteral("TxDeviationTotal"), c.value);
    const Verdict verdict = judge(rules(c.rule), unit);
    // The size checks stop the test before an index could run past the end. A rule on a single
    // value still yields one point result, and the rule takes over that point's outcome.
    ASSERT_EQ(verdict.results.size(), 1);
    const RuleResult& result = verdict.results[0];
    ASSERT_EQ(result.points.size(), 1);
    EXPECT_EQ(result.points[0].value, c.value);
    EXPECT_EQ(result.points[0].outcome, c.outcome);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(verdict.passed(), c.outcome == Outcome::Pass);
}

// Both ways of writing a range give the same limits, 8 +- 2 being 6 to 10, and both ends belong to
// it: 6 and 10 pass, 5 and 11 fail. The range 8..8 admits exactly one value.
INSTANTIATE_TEST_SUITE_P(
    Limits, SingleValues,
    ::testing::Values(ValueCase{"TxDeviationTotal = 6..10", 5, Outcome::Fail},
                      ValueCase{"TxDeviationTotal = 6..10", 6, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 6..10", 8, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 6..10", 10, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 6..10", 11, Outcome::Fail},
                      ValueCase{"TxDeviationTotal = 8 +- 2", 5, Outcome::Fail},
                      ValueCase{"TxDeviationTotal = 8 +- 2", 6, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 8 +- 2", 10, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 8 +- 2", 11, Outcome::Fail},
                      ValueCase{"TxDeviationTotal = 8..8", 8, Outcome::Pass},
                      ValueCase{"TxDeviationTotal = 8..8", 9, Outcome::Fail}));

TEST(Judge, GreyPointsAreNotJudged) {
    // Band 400..450: points 11 to 16 (450 MHz on) are greyed, and hold values far outside.
    UnitValues unit;
    QList<int> wide = row(35);
    QList<int> narrow = row(35);
    for (int p = 11; p <= 16; ++p) {
        // With these values a grey point judged by mistake would show: 0 lies below 30..40, and
        // 255 lies above the 0..1 of the third rule.
        wide[p - 1] = 0;
        narrow[p - 1] = 255;
    }
    wide[2] = 41;  // point 3, below the band's top: judged
    unit.setRow(QStringLiteral("Sensitivity"), wide);
    unit.setRow(QStringLiteral("SensitivityNarrow"), narrow);
    // The grey flags are set directly here; the unit is not given the band they stand for.
    unit.grey = QList<bool>(16, false);
    for (int p = 11; p <= 16; ++p) {
        unit.grey[p - 1] = true;
    }

    // The three rules cover a row that is partly grey, a stretch with no grey point that needs
    // exactly 35, and a stretch that is grey throughout.
    const Verdict verdict = judge(rules("Sensitivity[*] = 30..40\n"
                                        "SensitivityNarrow[1..10] = 35 +- 0\n"
                                        "SensitivityNarrow[12..16] = 0..1\n"),
                                  unit);
    ASSERT_EQ(verdict.results.size(), 3);

    const RuleResult& wideResult = verdict.results[0];
    EXPECT_EQ(wideResult.outcome, Outcome::Fail);
    ASSERT_EQ(wideResult.points.size(), 16);
    for (const PointResult& p : wideResult.points) {
        // The grey test comes first, as in the judgement: a grey point is skipped whatever its
        // value. Skipped points still appear in the result and carry their value.
        const Outcome expected = p.point >= 11  ? Outcome::SkippedGrey
                                 : p.point == 3 ? Outcome::Fail
                                                : Outcome::Pass;
        EXPECT_EQ(p.outcome, expected) << "point " << p.point;
        EXPECT_EQ(p.value, wide[p.point - 1]);
    }
    // Skipped points are not failures, so only point 3 with its 41 against a limit of 40 is
    // listed.
    ASSERT_EQ(wideResult.failures().size(), 1);
    EXPECT_EQ(wideResult.failures()[0].point, 3);

    EXPECT_EQ(verdict.results[1].outcome, Outcome::Pass);
    // A rule takes the skipped outcome itself only when all its points are grey; the first rule
    // has grey points too but is still judged.
    EXPECT_EQ(verdict.results[2].outcome, Outcome::SkippedGrey);
    ASSERT_EQ(verdict.failed().size(), 1);
    // The rule was written with [*], and its target spells out the whole row.
    EXPECT_EQ(verdict.failed()[0]->rule.target(), QStringLiteral("Sensitivity[1..16]"));
    EXPECT_FALSE(verdict.passed());

    const QString table = formatVerdict(verdict);
    EXPECT_TRUE(table.contains(QStringLiteral("Sensitivity[3]")));
    EXPECT_TRUE(table.contains(QStringLiteral("not judged")));
    // The rule of grey points only was not judged: it is counted apart, not among the rules.
    EXPECT_TRUE(table.endsWith(QStringLiteral(
        "1 of 2 judged rules fail; 1 rule not judged (every point at or above BandHigh)\n")))
        << table.toStdString();
}

// The summary starts with a line break, so comparing the table's end pins the entire last line and
// not just its tail.
struct SummaryCase {
    const char* rules;
    const char* summary;
    bool passed;
};

class Summaries : public ::testing::TestWithParam<SummaryCase> {};

// A unit on a band whose points 9 to 16 are grey, every value 35.
TEST_P(Summaries, CountOnlyTheRulesJudged) {
    const SummaryCase& c = GetParam();
    UnitValues unit;
    unit.set(QStringLiteral("TxDeviationTotal"), 35);
    unit.setRow(QStringLiteral("Sensitivity"), row(35));
    unit.grey = QList<bool>(16, false);
    for (int p = 9; p <= 16; ++p) {
        unit.grey[p - 1] = true;
    }
    const Verdict verdict = judge(rules(c.rules), unit);
    const QString table = formatVerdict(verdict);
    EXPECT_TRUE(table.endsWith(QString::fromUtf8(c.summary))) << table.toStdString();
    // A verdict in which no rule was judged still passes, as the last case shows.
    EXPECT_EQ(verdict.passed(), c.passed);
}

// With every value at 35, a range of 30..40 passes and 0..1 fails. In the third case the rule on
// point 10 would fail too, but the point is grey, so it is counted as not judged and the result is
// 1 of 1.
INSTANTIATE_TEST_SUITE_P(
    Judge, Summaries,
    ::testing::Values(
        SummaryCase{"TxDeviationTotal = 30..40\nSensitivity[1..8] = 30..40\n",
                    "\nall 2 rules pass\n", true},
        SummaryCase{"TxDeviationTotal = 30..40\nSensitivity[9..16] = 30..40\n",
                    "\nall 1 judged rules pass; 1 rule not judged (every point at or above "
                    "BandHigh)\n",
                    true},
        SummaryCase{"TxDeviationTotal = 0..1\nSensitivity[9] = 30..40\nSensitivity[10] = 0..1\n",
                    "\n1 of 1 judged rules fail; 2 rules not judged (every point at or above "
                    "BandHigh)\n",
                    false},
        SummaryCase{"Sensitivity[9..16] = 0..1\n",
                    "\nno rule judged: every point of every rule lies at or above BandHigh\n",
                    true}));

// MicThr is never set, and its rule allows 0..255, so nothing but the absence can be at fault. The
// row ends at point 8, so in the rule for 7..9 only point 9 is missing: that one point decides the
// rule's outcome and is its single failure. No grey flags are set, and the points are judged all
// the same.
TEST(Judge, AValueTheUnitLacksFailsRatherThanPasses) {
    UnitValues unit;
    unit.set(QStringLiteral("SquelchRssi"), 37);
    unit.setRow(QStringLiteral("Sensitivity"), QList<int>(8, 35));  // half a row
    const Verdict verdict =
        judge(rules("SquelchRssi = 30..40\nMicThr = 0..255\nSensitivity[7..9] = 30..40\n"), unit);
    EXPECT_EQ(verdict.results[0].outcome, Outcome::Pass);
    EXPECT_EQ(verdict.results[1].outcome, Outcome::Missing);
    EXPECT_EQ(verdict.results[2].outcome, Outcome::Missing);
    EXPECT_EQ(verdict.results[2].failures().size(), 1);
    EXPECT_FALSE(verdict.passed());
}

TEST(Judge, JsonNamesEveryRuleAndPoint) {
    UnitValues unit;
    unit.set(QStringLiteral("TxDeviationTotal"), 11);
    unit.setRow(QStringLiteral("Sensitivity"), row(35));
    unit.grey = QList<bool>(16, false);
    // Index 15 is point 16, the second of the two points the row rule covers.
    unit.grey[15] = true;
    const QJsonObject json = verdictToJson(
        judge(rules("TxDeviationTotal = 8 +- 2\nSensitivity[15..16] = 30..40\n"), unit));
    EXPECT_FALSE(json[QStringLiteral("passed")].toBool());
    const QJsonArray ruleList = json[QStringLiteral("rules")].toArray();
    ASSERT_EQ(ruleList.size(), 2);
    const QJsonObject deviation = ruleList[0].toObject();
    EXPECT_EQ(deviation[QStringLiteral("target")].toString(), QStringLiteral("TxDeviationTotal"));
    EXPECT_EQ(deviation[QStringLiteral("low")].toInt(), 6);
    EXPECT_EQ(deviation[QStringLiteral("high")].toInt(), 10);
    // A rule written with +- keeps its middle value next to the limits worked out from it, 8 - 2
    // and 8 + 2. The unit's 11 is above the upper one, which fails the verdict.
    EXPECT_EQ(deviation[QStringLiteral("nominal")].toInt(), 8);
    EXPECT_EQ(deviation[QStringLiteral("outcome")].toString(), QStringLiteral("fail"));
    EXPECT_EQ(deviation[QStringLiteral("points")].toArray()[0].toObject()[QStringLiteral("value")],
              11);
    // Lists the points the rule covers, 15 and 16, and not the whole row. The skipped one stays in
    // the list with its own outcome word.
    const QJsonArray points = ruleList[1].toObject()[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toObject()[QStringLiteral("point")].toInt(), 15);
    EXPECT_EQ(points[0].toObject()[QStringLiteral("outcome")].toString(), QStringLiteral("pass"));
    EXPECT_EQ(points[1].toObject()[QStringLiteral("outcome")].toString(), QStringLiteral("grey"));
}

TEST(Judge, RowLimitsGiveEachPointItsRange) {
    // Entry 0 belongs to point 1. Points without a rule, such as 9 and 16, get an empty entry, and
    // point 10 starts at 35 - 5 = 30. The rule for SensitivityNarrow is there to show that another
    // field's limits do not leak into this row.
    const QList<std::optional<PointRange>> ranges =
        rowLimits(rules("Sensitivity[1..8] = 30..40\nSensitivity[10] = 35 +- 5\n"
                        "SensitivityNarrow[*] = 1..2\n"),
                  QStringLiteral("Sensitivity"), 16);
    ASSERT_EQ(ranges.size(), 16);
    EXPECT_EQ(ranges[0]->low, 30);
    EXPECT_EQ(ranges[7]->high, 40);
    EXPECT_FALSE(ranges[8].has_value());
    EXPECT_EQ(ranges[9]->low, 30);
    EXPECT_FALSE(ranges[15].has_value());
}

}  // namespace
}  // namespace tavrel::limits

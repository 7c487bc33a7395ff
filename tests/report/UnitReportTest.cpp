/*
 * Builds report input from fixed values, saves it as PDF or HTML, and checks the words a reader
 * would find in the result. The input comes from small builders: one parses a limits text and
 * judges a set of values, one makes curves, and one joins both into a unit's sheet. PDF tests run
 * the file through pdftotext, split the text into pages and match regular expressions against
 * tidied lines, while the HTML test reads the file directly. The tests share only these builders
 * and helpers, and each writes into a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "UnitReport.h"

namespace tavrel::report {
namespace {

// The number is 16 for the name that takes a row of values and 0 for those set as a single value.
// It has to agree with the row built in verdictFor.
const QList<limits::LimitName> kNames{{QStringLiteral("TxDeviationTotal"), 0},
                                      {QStringLiteral("SquelchRssi"), 0},
                                      {QStringLiteral("Sensitivity"), 16}};

// The arguments choose the outcome: 8 and 35 pass, while 11 and 41 break both 6..10 and 30..40.
// SquelchRssi stays at 37, inside 34..40, so even a failing verdict has one passing rule to show.
limits::Verdict verdictFor(int deviation, int pointThree) {
    const limits::RuleSet rules = limits::parseLimits(QStringLiteral("TxDeviationTotal = 6..10\n"
                                                                     "SquelchRssi = 37 +- 3\n"
                                                                     "Sensitivity[*] = 30..40\n"),
                                                      kNames);
    limits::UnitValues values;
    values.set(QStringLiteral("TxDeviationTotal"), deviation);
    values.set(QStringLiteral("SquelchRssi"), 37);
    QList<int> row(16, 35);
    // Index 2 is the point that the report calls Sensitivity[3], because the report counts points
    // from 1.
    row[2] = pointThree;
    // Zero lies outside 30..40, so this point would show up as a second failing one if its grey
    // flag were ignored.
    row[15] = 0;  // grey: not judged
    values.setRow(QStringLiteral("Sensitivity"), row);
    values.grey = QList<bool>(16, false);
    values.grey[15] = true;
    return limits::judge(rules, values);
}

curves::CurvesInput curvesFor(const QString& unit) {
    curves::CurveSeries s;
    s.label = unit;
    s.bandLow = 400;
    s.wide.fill(35);
    s.narrow.fill(36);
    s.grey[15] = true;
    curves::CurvesInput input;
    input.series = {s};
    return input;
}

// Both numbers go into the change list and into the verdict, so the two tables of one report
// agree. The curves stay flat at 35 and 36 whatever is passed.
UnitSheet sheet(const QString& unit, int deviation, int pointThree) {
    UnitSheet u;
    u.unit = unit;
    // A fixed UTC time keeps the expected text the same in every time zone.
    u.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    u.operatorName = QStringLiteral("mira");
    u.bench = QStringLiteral("bench-3");
    u.cable = QStringLiteral("/dev/ttyUSB0 (1a86:7523 USB Serial)");
    u.changes = {{QStringLiteral("TxDeviationTotal"), QStringLiteral("发射总频偏"),
                  QStringLiteral("8"), QString::number(deviation)},
                 {QStringLiteral("Sensitivity[3]"), QStringLiteral("灵敏度"), QStringLiteral("35"),
                  QString::number(pointThree)}};
    u.verdict = verdictFor(deviation, pointThree);
    u.limitsFile = QStringLiteral("line2.limits");
    u.curves = curvesFor(unit);
    return u;
}

// The layout option keeps the cells of a table row on one text line, which the row patterns rely
// on, and the final dash sends the text to standard output. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
QString pdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) did not run";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

/** The pages' lines, with the runs of spaces of the layout squeezed to one. */
QStringList pageLines(const QString& page) {
    QStringList lines;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        // Trimming the ends as well is what lets patterns anchored with ^ and $ match a whole row.
        lines << line.simplified();
    }
    return lines;
}

// The pattern may match anywhere in a line unless it is anchored, and literal dots, brackets and
// plus signs need escaping.
bool hasLine(const QStringList& lines, const QString& pattern) {
    const QRegularExpression re(pattern);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return re.match(l).hasMatch(); });
}

class UnitReport : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(UnitReport, OneUnitsPdfHoldsItsIdentityChangesAndFailingLimits) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711"), 11, 41)};
    const QString pdf = dir.filePath(QStringLiteral("4711.pdf"));
    // The result is an optional error text, so an empty one means the file was saved.
    ASSERT_FALSE(saveReport(input, pdf));

    // pdftotext ends each page with a form feed, so the empty part after the last one must be
    // dropped for the page count to be right.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 1);
    const QStringList lines = pageLines(pages[0]);
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Unit 4711 FAIL")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Time 2024-05-06 07:08:09 UTC")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Operator mira")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Bench bench-3")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Cable /dev/ttyUSB0")));
    // Each change old → new on its line, with the window's Chinese caption.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^TxDeviationTotal 发射总频偏 8 → 11$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^Sensitivity\\[3\\] 灵敏度 35 → 41$")));
    // Each failing limit with its value; the passing ones say so.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^TxDeviationTotal 6\\.\\.10 11 FAIL$")));
    EXPECT_TRUE(
        hasLine(lines, QStringLiteral("^Sensitivity\\[1\\.\\.16\\] 30\\.\\.40 point 3: 41; 1 grey, "
                                      "not judged FAIL$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^SquelchRssi 37 \\+- 3 \\(34\\.\\.40\\) 37 pass$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("Sensitivity curves")));
}

TEST_F(UnitReport, ABatchStartsWithItsSummaryAndGivesEachUnitAPage) {
    ReportInput input;
    input.batchSummary = true;
    input.from = QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::UTC);
    input.to = QDateTime(QDate(2024, 5, 7), QTime(0, 0), Qt::UTC);
    // By value the first and third units pass and the second fails twice: 12 is above 10 and 29 is
    // below 30.
    input.units = {sheet(QStringLiteral("4711"), 8, 35), sheet(QStringLiteral("4712"), 12, 29),
                   sheet(QStringLiteral("4713"), 9, 36)};
    // Without a verdict, this unit must count as not checked although its values are within the
    // limits.
    input.units[2].verdict.reset();
    const QString pdf = dir.filePath(QStringLiteral("batch.pdf"));
    ASSERT_FALSE(saveReport(input, pdf));

    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // One summary page and three unit pages.
    ASSERT_EQ(pages.size(), 4);
    const QStringList summary = pageLines(pages[0]);
    EXPECT_TRUE(hasLine(summary, QStringLiteral("^Batch summary$")));
    EXPECT_TRUE(hasLine(summary, QStringLiteral("2024-05-06 00:00:00 UTC to 2024-05-07")));
    EXPECT_TRUE(hasLine(summary, QStringLiteral("3 units: 1 passed, 1 failed, 1 not checked")));
    // The failed unit and where; a long cell may wrap onto the next line.
    EXPECT_TRUE(hasLine(summary, QStringLiteral("^4712 2024-05-06 07:08:09 UTC TxDeviationTotal")));
    // Joining the page into one line turns a wrap inside a cell into a plain space.
    const QString squeezed = pages[0].simplified();
    EXPECT_TRUE(squeezed.contains(QStringLiteral("TxDeviationTotal = 12 (6..10);")));
    EXPECT_TRUE(squeezed.contains(QStringLiteral("Sensitivity[3] = 29 (30..40)")));
    // A passing unit gets no row of its own in the summary.
    EXPECT_FALSE(hasLine(summary, QStringLiteral("^4711 ")));
    EXPECT_TRUE(hasLine(pageLines(pages[1]), QStringLiteral("Unit 4711 PASS")));
    EXPECT_TRUE(hasLine(pageLines(pages[2]), QStringLiteral("Unit 4712 FAIL")));
    EXPECT_TRUE(hasLine(pageLines(pages[3]), QStringLiteral("Unit 4713 not checked")));
    EXPECT_TRUE(hasLine(pageLines(pages[3]), QStringLiteral("Not checked against limits")));
}

TEST_F(UnitReport, HtmlComesFromTheSameDocumentAndCarriesItsPicture) {
    ReportInput input;
    // The unit name holds markup characters, which must arrive escaped in the HTML.
    input.units = {sheet(QStringLiteral("4711 <&>"), 11, 41)};
    const QString html = dir.filePath(QStringLiteral("4711.html"));
    ASSERT_FALSE(saveReport(input, html));
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("4711 &lt;&amp;&gt;")));
    EXPECT_TRUE(text.contains(QStringLiteral("发射总频偏")));
    // The picture is embedded as data, so the page needs no second file.
    EXPECT_TRUE(text.contains(QStringLiteral("src=\"data:image/png;base64,")));
    EXPECT_TRUE(text.contains(QStringLiteral("FAIL")));
}

TEST_F(UnitReport, RefusesAnotherKindOfFileAndLeavesNoneBehind) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711"), 8, 35)};
    const std::optional<QString> error = saveReport(input, dir.filePath(QStringLiteral("r.doc")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral(".pdf or .html")));
    // A supported ending in a directory that does not exist must also return an error.
    EXPECT_TRUE(saveReport(input, dir.filePath(QStringLiteral("missing/r.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r.doc"))));
}

}  // namespace
}  // namespace tavrel::report

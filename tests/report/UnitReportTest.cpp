/*
 * Writes reports to a temporary folder and checks them from outside: PDFs are turned back into
 * text by pdftotext and into pixels by pdftoppm, so both poppler tools must be installed, while
 * HTML is read as it stands. sheet() makes a small unit whose verdict follows its two arguments,
 * and lineSheet() a full one that fails at a single point; tests alter these and hand them to
 * writeReportFile(). The text goes through pageLines() and hasLine(), which match layout lines by
 * pattern, so changes to the report's wording, column order or page fill show up here.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "UnitReport.h"

namespace tavrel::report {
namespace {

// The second member is a name's number of points: 0 for a single value, 16 for a row.
// parseLimits() gets this list with the rules, which is how [*] on Sensitivity can come to mean
// points 1 to 16.
const QList<limits::LimitName> kNames{
    {QStringLiteral("BandLow"), 0},           {QStringLiteral("BandHigh"), 0},
    {QStringLiteral("TxDeviationTotal"), 0},  {QStringLiteral("TxDeviationAudio"), 0},
    {QStringLiteral("MaxAudioDeviation"), 0}, {QStringLiteral("SquelchRssi"), 0},
    {QStringLiteral("MicMaxGain"), 0},        {QStringLiteral("LnaHighGain"), 0},
    {QStringLiteral("Sensitivity"), 16},      {QStringLiteral("SensitivityNarrow"), 16}};

// Judges three limits, two of which the caller steers: deviation must lie in 6..10 and point 3 of
// the row in 30..40, while squelch sits at 37 and passes. So (8, 35) passes, and (11, 41) and (12,
// 29) fail on both.
limits::Verdict verdictFor(int deviation, int pointThree) {
    const limits::RuleSet rules = limits::parseLimits(QStringLiteral("TxDeviationTotal = 6..10\n"
                                                                     "SquelchRssi = 37 +- 3\n"
                                                                     "Sensitivity[*] = 30..40\n"),
                                                      kNames);
    limits::UnitValues values;
    values.set(QStringLiteral("TxDeviationTotal"), deviation);
    values.set(QStringLiteral("SquelchRssi"), 37);
    QList<int> row(16, 35);
    row[2] = pointThree;
    row[15] = 0;  // grey: not judged
    values.setRow(QStringLiteral("Sensitivity"), row);
    values.grey = QList<bool>(16, false);
    values.grey[15] = true;
    return limits::judge(rules, values);
}

// One unit's curves, flat at 35 and 36 and grey at point 16 like the verdict's row. They don't
// follow the point 3 a test sets.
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

// deviation and pointThree are used twice, as the new values in the changes and as the values
// judged, so the report's two tables agree. The 3 ending the second change is its point; the first
// change has none, being a single value.
UnitSheet sheet(const QString& unit, int deviation, int pointThree) {
    UnitSheet u;
    u.unit = unit;
    u.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    u.operatorName = QStringLiteral("mira");
    u.bench = QStringLiteral("bench-3");
    u.cable = QStringLiteral("/dev/ttyUSB0 (1a86:7523 USB Serial)");
    u.changes = {{QStringLiteral("TxDeviationTotal"), QStringLiteral("发射总频偏"),
                  QStringLiteral("8"), QString::number(deviation)},
                 {QStringLiteral("Sensitivity"), QStringLiteral("灵敏度"), QStringLiteral("35"),
                  QString::number(pointThree), 3}};
    u.verdict = verdictFor(deviation, pointThree);
    u.limitsFile = QStringLiteral("line2.limits");
    u.curves = curvesFor(unit);
    return u;
}

/** A unit as the line makes them: both rows retuned, a few fields, the line's ten limits. */
UnitSheet lineSheet(const QString& unit) {
    UnitSheet u = sheet(unit, 8, 35);
    u.changes = {{QStringLiteral("TxDeviationTotal"), QStringLiteral("发射总频偏"),
                  QStringLiteral("7"), QStringLiteral("8")},
                 {QStringLiteral("MaxAudioDeviation"), QStringLiteral("最大音频频偏"),
                  QStringLiteral("2100"), QStringLiteral("2208")},
                 {QStringLiteral("SquelchRssi"), QStringLiteral("静噪"), QStringLiteral("35"),
                  QStringLiteral("37")}};
    for (const auto& [row, caption] :
         {std::pair{QStringLiteral("Sensitivity"), u"灵敏度"},
          std::pair{QStringLiteral("SensitivityNarrow"), u"灵敏度(窄)"}}) {
        // Adds 16 points for each of the two rows, from 21 → 31 at point 1 to 36 → 46 at point 16,
        // which with the three fields above makes 35 changes.
        for (int p = 1; p <= 16; ++p) {
            u.changes.append({row, QString::fromUtf16(caption), QString::number(20 + p),
                              QString::number(30 + p), p});
        }
    }
    const limits::RuleSet rules =
        limits::parseLimits(QStringLiteral("BandLow = 435..435\n"
                                           "BandHigh = 470 +- 0\n"
                                           "TxDeviationTotal = 6..10\n"
                                           "TxDeviationAudio = 9 +- 3\n"
                                           "MaxAudioDeviation = 2208 +- 200\n"
                                           "SquelchRssi = 37 +- 3\n"
                                           "MicMaxGain = 40..60\n"
                                           "LnaHighGain = 0..0\n"
                                           "Sensitivity[1..7] = 28..40\n"
                                           "SensitivityNarrow[*] = 35 +- 6\n"),
                            kNames);
    limits::UnitValues values;
    for (const auto& [name, value] :
         {std::pair{"BandLow", 435}, std::pair{"BandHigh", 470}, std::pair{"TxDeviationTotal", 8},
          std::pair{"TxDeviationAudio", 10}, std::pair{"MaxAudioDeviation", 2208},
          std::pair{"SquelchRssi", 37}, std::pair{"MicMaxGain", 43}, std::pair{"LnaHighGain", 0}}) {
        values.set(QString::fromLatin1(name), value);
    }
    QList<int> wide(16, 35);
    // 45 lies above Sensitivity's 40, while the eight single values and the narrow row are inside
    // their limits, so the unit's FAIL rests on this point alone.
    wide[3] = 45;  // point 4 fails
    values.setRow(QStringLiteral("Sensitivity"), wide);
    values.setRow(QStringLiteral("SensitivityNarrow"), QList<int>(16, 36));
    values.grey = QList<bool>(16, false);
    // Points 8 to 16 are grey in both rows. Sensitivity is limited at points 1 to 7 and so meets
    // none of them; SensitivityNarrow[*] covers them.
    for (int p = 8; p <= 16; ++p) {
        values.grey[p - 1] = true;
    }
    u.verdict = limits::judge(rules, values);
    u.limitsFile = QStringLiteral("/home/line/limits/line2-uhf-435-470.limits");
    return u;
}

QString pdfText(const QString& pdf) {
    QProcess process;
    // -layout keeps the cells of a table row on one line, which the patterns in the tests rely on,
    // and the last - sends the text to standard output.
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
        lines << line.simplified();
    }
    return lines;
}

// The pattern is searched for within a line, so it needs ^ and $ to match a whole one, and the
// dots, brackets and plus signs of a limit must be escaped, as in 6\.\.10.
bool hasLine(const QStringList& lines, const QString& pattern) {
    const QRegularExpression re(pattern);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return re.match(l).hasMatch(); });
}

/** The PDF's pages as pdftotext reads them. */
QStringList pdfPages(const QString& pdf) {
    // pdftotext ends a page with a form feed, so the last one leaves an empty part behind, which
    // is skipped to keep the page count right.
    return pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

/** The output of a poppler tool run on page (1-based) of a PDF. */
QByteArray popplerOutput(const QString& tool, QStringList arguments) {
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(30000))
        << tool.toStdString() << " (poppler-utils) did not run";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

/**
 * The curves are drawn under their heading on its page: the heading's word "curves" is found on
 * the page by its box, and below it the page, drawn at one pixel a point, is inked line after
 * line for the picture's height (a heading left alone at a page's foot has blank paper or the
 * page's end below it).
 */
bool picturedUnderHeading(const QString& pdf, qsizetype page) {
    // page counts from 0 like the lists of pages, poppler from 1; -f and -l with the same number
    // limit a run to that page.
    const QString number = QString::number(page + 1);
    const QString boxes = QString::fromUtf8(popplerOutput(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), number,
                                      QStringLiteral("-l"), number, pdf, QStringLiteral("-")}));
    // -bbox gives each word with its box in points, and yMax is the box's lower edge, measured
    // down from the top of the page. The word must be exactly "curves"; the first one on the page
    // is taken.
    const QRegularExpressionMatch heading =
        QRegularExpression(QStringLiteral("yMax=\"([0-9.]+)\">curves</word>")).match(boxes);
    if (!heading.hasMatch()) {
        return false;
    }
    const QImage image = QImage::fromData(popplerOutput(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
         QStringLiteral("-png"), QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdf}));
    // At 72 dots an inch a pixel is a point, so the box's edge can serve as a row of the image. An
    // edge at 300.7 becomes 300, and the scan starts 4 rows further down at 304 and ends at 503.
    const int top = static_cast<int>(heading.captured(1).toDouble()) + 4;
    constexpr int kPictureHeight = 200;  // points; the picture stands about 250 high
    // A heading too near the foot to have 200 points below it can't have the picture there, so it
    // fails before a row past the image is read.
    if (image.isNull() || top + kPictureHeight > image.height()) {
        return false;
    }
    int inked = 0;
    for (int y = top; y < top + kPictureHeight; ++y) {
        // One dark pixel is enough for a row, and the break keeps it from being counted twice, so
        // inked counts rows and not pixels. More than 180 of the 200 must hold ink.
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 200) {
                ++inked;
                break;
            }
        }
    }
    return inked > kPictureHeight * 9 / 10;
}

class UnitReport : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

/** The report written to path in the kind its suffix names, as tavrel-cli writes it. */
bool writeReportFile(const ReportInput& input, const QString& path) {
    // The steps stop at the first failure: an unknown suffix gives no format and the file isn't
    // even created. writeReport() gives back something that tests false on success, hence the
    // negation. The file is closed on return, so the tools that read it next find it whole.
    const std::optional<ReportFormat> format = reportFormat(path);
    QFile file(path);
    return format && file.open(QIODevice::WriteOnly) && !writeReport(input, *format, file);
}

TEST_F(UnitReport, OneUnitsPdfHoldsItsIdentityChangesAndFailingLimits) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711"), 11, 41)};
    const QString pdf = dir.filePath(QStringLiteral("4711.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));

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
    // A row's points as a grid: the changed points, before above after.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^Sensitivity point 3$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^灵敏度 before 35$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^after 41$")));
    // Each failing limit with its value; the passing ones say so.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^TxDeviationTotal 6\\.\\.10 11 FAIL$")));
    // [*] comes out as the points it covers, 1..16, and the value cell names the failing point and
    // counts the grey ones left unjudged.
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
    // One unit of each kind: 4711 passes, 4712 fails on both steered limits, and 4713 would pass
    // but loses its verdict below, which counts as not checked and not as passed.
    input.units = {sheet(QStringLiteral("4711"), 8, 35), sheet(QStringLiteral("4712"), 12, 29),
                   sheet(QStringLiteral("4713"), 9, 36)};
    input.units[2].verdict.reset();
    const QString pdf = dir.filePath(QStringLiteral("batch.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));

    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 4);
    const QStringList summary = pageLines(pages[0]);
    EXPECT_TRUE(hasLine(summary, QStringLiteral("^Batch summary$")));
    EXPECT_TRUE(hasLine(summary, QStringLiteral("2024-05-06 00:00:00 UTC to 2024-05-07")));
    EXPECT_TRUE(hasLine(summary, QStringLiteral("3 units: 1 passed, 1 failed, 1 not checked")));
    // The failed unit and where; a long cell may wrap onto the next line.
    EXPECT_TRUE(hasLine(summary, QStringLiteral("^4712 2024-05-06 07:08:09 UTC TxDeviationTotal")));
    const QString squeezed = pages[0].simplified();
    EXPECT_TRUE(squeezed.contains(QStringLiteral("TxDeviationTotal = 12 (6..10);")));
    EXPECT_TRUE(squeezed.contains(QStringLiteral("Sensitivity[3] = 29 (30..40)")));
    EXPECT_FALSE(hasLine(summary, QStringLiteral("^4711 ")));
    EXPECT_TRUE(hasLine(pageLines(pages[1]), QStringLiteral("Unit 4711 PASS")));
    EXPECT_TRUE(hasLine(pageLines(pages[2]), QStringLiteral("Unit 4712 FAIL")));
    EXPECT_TRUE(hasLine(pageLines(pages[3]), QStringLiteral("Unit 4713 not checked")));
    EXPECT_TRUE(hasLine(pageLines(pages[3]), QStringLiteral("Not checked against limits")));
}

TEST_F(UnitReport, AUnitOfTheLineTakesOnePageThatNamesItAtItsFoot) {
    ReportInput input;
    input.units = {lineSheet(QStringLiteral("DEMO-07"))};
    const QString pdf = dir.filePath(QStringLiteral("one.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1) << pdfText(pdf).toStdString();
    const QStringList lines = pageLines(pages[0]);
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^Unit DEMO-07 FAIL$")));
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^Sensitivity curves$")));
    EXPECT_TRUE(picturedUnderHeading(pdf, 0));
    // Names and ranges whole on their line, never broken inside.
    EXPECT_TRUE(hasLine(
        lines, QStringLiteral("^SensitivityNarrow\\[1\\.\\.16\\] 35 \\+- 6 \\(29\\.\\.41\\) ")));
    EXPECT_TRUE(hasLine(
        lines, QStringLiteral("^MaxAudioDeviation 2208 \\+- 200 \\(2008\\.\\.2408\\) 2208 pass$")));
    // The foot ends with two counts: the unit's own page and total, then the page's number in the
    // whole file. They agree here; in a batch they part.
    EXPECT_TRUE(hasLine(lines, QStringLiteral("^Unit DEMO-07, page 1 of 1 1$")));
}

TEST_F(UnitReport, ABatchOfTheLineGivesEveryUnitOnePage) {
    ReportInput input;
    input.batchSummary = true;
    for (int unit = 1; unit <= 24; ++unit) {
        input.units.append(lineSheet(QStringLiteral("DEMO-%1").arg(unit, 2, 10, QLatin1Char('0'))));
    }
    const QString pdf = dir.filePath(QStringLiteral("batch.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));

    const QStringList pages = pdfPages(pdf);
    // The summary takes the first page, so unit n stands at index n: DEMO-05 is pages[5], and its
    // foot reads page 1 of 1, then 6.
    ASSERT_EQ(pages.size(), 25);
    EXPECT_TRUE(hasLine(pageLines(pages[0]), QStringLiteral("^Batch summary, page 1 of 1 1$")));
    for (int unit = 1; unit <= 24; ++unit) {
        const QString name = QStringLiteral("DEMO-%1").arg(unit, 2, 10, QLatin1Char('0'));
        const QStringList lines = pageLines(pages[unit]);
        EXPECT_TRUE(hasLine(lines, QStringLiteral("^Unit %1 FAIL$").arg(name))) << unit;
        EXPECT_TRUE(
            hasLine(lines, QStringLiteral("^Unit %1, page 1 of 1 %2$").arg(name).arg(unit + 1)))
            << unit;
        EXPECT_TRUE(picturedUnderHeading(pdf, unit)) << unit;
    }
}

// A unit whose changes outgrow a page (a restore over a stranger's block) goes on over more
// pages: each names the unit at its foot, and wherever the text ends the curves' heading stands
// on the page of the picture.
TEST_F(UnitReport, AUnitLongerThanAPageIsNamedOnEveryPageAndItsCurvesKeepTheirHeading) {
    // Each round adds five more changes and so moves the place where the text ends, which lets the
    // curves' heading fall at different heights of a page.
    for (int bytes = 10; bytes <= 120; bytes += 5) {
        SCOPED_TRACE(bytes);
        ReportInput input;
        input.units = {lineSheet(QStringLiteral("4711"))};
        for (int b = 0; b < bytes; ++b) {
            input.units[0].changes.append(
                {QStringLiteral("0x%1").arg(0x0700 + b, 4, 16, QLatin1Char('0')),
                 QStringLiteral("byte"), QStringLiteral("1"), QStringLiteral("2")});
        }
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        ASSERT_TRUE(writeReportFile(input, pdf));
        const QStringList pages = pdfPages(pdf);
        ASSERT_GE(pages.size(), 1);
        int headings = 0;
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QStringList lines = pageLines(pages[p]);
            // %1 stands twice in the pattern and one arg() fills both: with a single unit and no
            // summary, the unit's page and the file's page are the same number.
            EXPECT_TRUE(hasLine(
                lines,
                QStringLiteral("^Unit 4711, page %1 of %2 %1$").arg(p + 1).arg(pages.size())))
                << pages[p].toStdString();
            if (hasLine(lines, QStringLiteral("^Sensitivity curves$"))) {
                ++headings;
                EXPECT_TRUE(picturedUnderHeading(pdf, p)) << p;
            }
        }
        EXPECT_EQ(headings, 1);
        // Makes sure the loop did reach a unit of more than one page; without it the test could
        // pass on single pages.
        if (bytes == 120) {
            EXPECT_GE(pages.size(), 2);
        }
    }
}

TEST_F(UnitReport, ATuningWrittenWithoutItsBlockBeforeSaysWhatItChangedIsUnknown) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711"), 8, 35)};
    // No changes and an unknown block before look alike in the list, so the flag has to tell them
    // apart; an empty list must not be reported as no field changed.
    input.units[0].changes.clear();
    input.units[0].beforeUnknown = true;
    const QString pdf = dir.filePath(QStringLiteral("nobackup.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));
    const QString text = pdfText(pdf).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("The block before this tuning is unknown")))
        << text.toStdString();
    // (The PDF's font sets "fi" as one glyph.)
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("No (fi|\uFB01)eld changed"))));
}

// A session's page on paper: its span and its window's writes, each write's fields escaped;
// one whose first read failed says what the unit came with is unknown.
TEST_F(UnitReport, ASessionsPageListsItsWindowsWritesAndSaysWhenItsStartIsUnknown) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711"), 8, 35)};
    SessionSheet session;
    session.start = QDateTime(QDate(2024, 5, 6), QTime(7, 0), Qt::UTC);
    // Start 07:00:00 and end 07:08:09 make the 8 min 9 s in the window text, which is given
    // ready-made and isn't worked out from the two times.
    session.end = input.units[0].time;
    session.window = QStringLiteral("2 window writes in 8 min 9 s; the window was closed");
    // The second write's field holds <b>: if it went into the document unescaped it would be taken
    // for a tag and be missing from the text below.
    session.writes = {
        {session.start.addSecs(60), QStringLiteral("done"), {QStringLiteral("Squelch 3 → 5")}},
        {session.start.addSecs(120),
         QStringLiteral("failed: port lost"),
         {QStringLiteral("Name <b> 1 → 2")}}};
    input.units[0].session = session;
    const QString pdf = dir.filePath(QStringLiteral("session.pdf"));
    ASSERT_TRUE(writeReportFile(input, pdf));
    const QString text = pdfText(pdf).simplified();
    for (const char* shown :
         {"A tuning session from 2024-05-06 07:00:00 UTC to 2024-05-06 07:08:09 UTC: 2 window "
          "writes in 8 min 9 s; the window was closed.",
          "The window's writes", "2024-05-06 07:01:00 UTC done Squelch 3 → 5",
          "2024-05-06 07:02:00 UTC failed: port lost Name <b> 1 → 2",
          "From the session's start to its end"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    }

    // The same session, now without a known first block. The wording must be the one for a
    // session, and a mention of a missing backup must not appear.
    input.units[0].changes.clear();
    input.units[0].beforeUnknown = true;
    const QString unknown = dir.filePath(QStringLiteral("unknown.pdf"));
    ASSERT_TRUE(writeReportFile(input, unknown));
    const QString said = pdfText(unknown).simplified();
    EXPECT_TRUE(said.contains(QStringLiteral("The block the unit came with is unknown")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("without a backup"))) << said.toStdString();
}

TEST_F(UnitReport, HtmlComesFromTheSameDocumentAndCarriesItsPicture) {
    ReportInput input;
    input.units = {sheet(QStringLiteral("4711 <&>"), 11, 41)};
    const QString html = dir.filePath(QStringLiteral("4711.html"));
    ASSERT_TRUE(writeReportFile(input, html));
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("4711 &lt;&amp;&gt;")));
    EXPECT_TRUE(text.contains(QStringLiteral("发射总频偏")));
    // The picture is part of the HTML itself as a data URI, so the report is one file that can be
    // moved without losing it.
    EXPECT_TRUE(text.contains(QStringLiteral("src=\"data:image/svg+xml;base64,")));
    EXPECT_TRUE(text.contains(QStringLiteral("FAIL")));
}

TEST(ReportFormat, IsThePathsSuffixPdfOrHtmlAndNothingElse) {
    EXPECT_EQ(reportFormat(QStringLiteral("r.pdf")), ReportFormat::Pdf);
    // The suffix is matched whatever its case, while a bare "pdf" without a dot, tried last, is a
    // file name and no suffix.
    EXPECT_EQ(reportFormat(QStringLiteral("R.PDF")), ReportFormat::Pdf);
    EXPECT_EQ(reportFormat(QStringLiteral("r.html")), ReportFormat::Html);
    EXPECT_EQ(reportFormat(QStringLiteral("r.htm")), ReportFormat::Html);
    EXPECT_FALSE(reportFormat(QStringLiteral("r.doc")));
    EXPECT_FALSE(reportFormat(QStringLiteral("pdf")));
}

}  // namespace
}  // namespace tavrel::report

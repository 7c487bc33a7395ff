// plot and report through the real tavrel-cli: the picture's points where the blocks' values put
// them on the window's axis, grey points marked, the fleet's band from the records, and the
// report's text as pdftotext reads it.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

#include "BlockReport.h"
#include "BlockValues.h"
#include "CliTestSupport.h"
#include "CurvesPicture.h"
#include "ExitCode.h"
#include "OutsideText.h"

namespace tavrel::cli {
namespace {

using test::CliRun;
using test::knownBlock;
using test::toBytes;
using test::writeFile;

// The centre is kept for both shapes, so a dot and a square drawn for the same point compare equal
// by position and differ only in kind.
struct Marker {
    QString kind;  // "circle" or "rect"
    QPointF centre;
    QString fill;
};

/** Every circle and square of the SVG with the fill of the group it is drawn in. */
std::vector<Marker> markers(const QByteArray& svg) {
    std::vector<Marker> found;
    // A stack with one entry per open group. A group without a fill attribute pushes an empty
    // string, which keeps pushes and pops paired; such a group does not take over its parent's
    // fill here. The innermost group's entry is the one a shape gets, and a shape outside every
    // group is skipped.
    std::vector<QString> fills;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            fills.pop_back();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("g")) {
            fills.push_back(xml.attributes().value(QLatin1String("fill")).toString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("circle") &&
                   !fills.empty()) {
            const QXmlStreamAttributes a = xml.attributes();
            found.push_back(
                {QStringLiteral("circle"),
                 {a.value(QLatin1String("cx")).toDouble(), a.value(QLatin1String("cy")).toDouble()},
                 fills.back()});
        } else if (xml.isStartElement() && xml.name() == QLatin1String("rect") && !fills.empty()) {
            // A rect is given by its top-left corner, so half the size is added to reach the
            // centre: x 10 with width 6 gives 13.
            const QXmlStreamAttributes a = xml.attributes();
            const auto number = [&](const char* name) {
                return a.value(QLatin1String(name)).toDouble();
            };
            found.push_back(
                {QStringLiteral("rect"),
                 {number("x") + number("width") / 2, number("y") + number("height") / 2},
                 fills.back()});
        }
    }
    // The loop also ends when the XML is malformed, with the markers found up to there, so this
    // check tells a broken picture from a complete one. It is an EXPECT because the fatal ASSERT
    // macros need a function returning void.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

// Coordinates read back from SVG text may have been rounded, so each axis may differ by less than
// 0.01 instead of matching exactly.
bool near(const QPointF& a, const QPointF& b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

// An empty fill accepts any colour, so this cannot be used to ask for a marker that has no fill.
bool hasMarkerAt(const std::vector<Marker>& all, const QString& kind, const QPointF& at,
                 const QString& fill = {}) {
    for (const Marker& c : all) {
        if (c.kind == kind && near(c.centre, at) && (fill.isEmpty() || c.fill == fill)) {
            return true;
        }
    }
    return false;
}

// Googletest builds a new fixture object for each test, so each one works in its own temporary
// folder, which goes away with the object. No test sees another's output files, and a check that a
// file does not exist can rely on that.
class CliPicture : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take it that both
    // block files are on disk.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(writeFile(path("a.bin"), toBytes(knownBlock())));
        // Only the wide row (grid row 1) is flattened to 30; the narrow row stays that of
        // knownBlock. The narrow points of a.bin and b.bin therefore lie on top of each other,
        // while their wide points are apart.
        TuneBlock b = knownBlock();
        for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
            test::at(b, layout::gridAddress(1, p)) = static_cast<std::uint8_t>(30);
        }
        blockB_ = b;
        ASSERT_TRUE(writeFile(path("b.bin"), toBytes(b)));
    }

    // The tool gets the temporary folder along with its arguments, so a bare name such as "a.bin"
    // in a command and path("a.bin") in a check mean the same file.
    CliRun cli(const QStringList& arguments) { return test::runCli(dir_.path(), arguments); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    // Kept beside the file b.bin so that a test can work out in-process what the tool should make
    // of that file.
    TuneBlock blockB_{};
};

// Two independent checks: the bytes must equal the in-process rendering, and the markers must sit
// where literal values put them. The first alone would still pass if the shared renderer drew a
// point in the wrong place.
TEST_F(CliPicture, PlotDrawsEachFilesPointsWhereTheirValuesPutThem) {
    const CliRun run = cli({"plot", "--out", "curves.svg", "a.bin", "b.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QByteArray svg = test::readFile(path("curves.svg"));
    ASSERT_FALSE(svg.isEmpty());

    // The same picture as the blocks give in-process, and the points on the window's axis:
    // point p of a.bin at 435 + 5 (p - 1) MHz, its value 40 + p; points 8 and above grey.
    curves::CurvesInput input;
    // Title and series names are part of the drawn text, so they must be exactly those the tool
    // uses, or the byte comparison fails. A file's series is named as the file was given on the
    // command line.
    input.title = QStringLiteral("Sensitivity by frequency point");
    input.series = {curveSeries(presentBlock(knownBlock()), QStringLiteral("a.bin")),
                    curveSeries(presentBlock(blockB_), QStringLiteral("b.bin"))};
    EXPECT_EQ(svg, curves::renderSvg(input));

    // The layout comes from the same input as the picture, so its mapping from frequency and value
    // to a position is the one the SVG was drawn with. Point 3 of a.bin, for example, is looked up
    // at 445 MHz and 43.
    const curves::CurvesLayout layout = curves::curvesLayout(input);
    const std::vector<Marker> all = markers(svg);
    // Points 1 to 7 cover 435 to 465 MHz, the ones that are not grey.
    for (int p = 1; p <= 7; ++p) {
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Wide, 435 + 5 * (p - 1), 40 + p)))
            << "a.bin point " << p;
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Narrow, 435 + 5 * (p - 1), 60 + p)))
            << "a.bin narrow point " << p;
        // b.bin is flat at 30, well below a.bin's lowest wide value of 41, so neither file's dots
        // can stand in for the other's.
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Wide, 435 + 5 * (p - 1), 30)))
            << "b.bin point " << p;
    }
    // A grey point (470 MHz and above) is a grey square, as the window greys it, not a dot.
    for (int p = 8; p <= 16; ++p) {
        // Point 8 is looked up at 470 MHz and 48, point 16 at 510 MHz and 56. Both shapes are
        // tested at the same spot, so a square drawn over a leftover dot would fail too.
        const QPointF at = layout.at(curves::Row::Wide, 435 + 5 * (p - 1), 40 + p);
        EXPECT_FALSE(hasMarkerAt(all, QStringLiteral("circle"), at)) << "point " << p;
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("rect"), at, QStringLiteral("#ababab")))
            << "point " << p;
    }
    EXPECT_TRUE(svg.contains("a.bin"));
    EXPECT_TRUE(svg.contains("MHz"));

    // The same input gives the same bytes.
    ASSERT_EQ(cli({"plot", "--out", "again.svg", "a.bin", "b.bin"}).code, 0);
    EXPECT_EQ(test::readFile(path("again.svg")), svg);
}

// The PNG is held against the in-process image pixel by pixel, since a size match alone would let
// a blank picture pass.
TEST_F(CliPicture, PlotAsPngIsTheSvgsPicture) {
    const CliRun run = cli({"plot", "--out", "curves.png", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QImage png(path("curves.png"));
    ASSERT_FALSE(png.isNull());
    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    input.series = {curveSeries(presentBlock(knownBlock()), QStringLiteral("a.bin"))};
    EXPECT_EQ(png.size(), curves::curvesLayout(input).size);
    // The PNG reader picks its own pixel format, and images in different formats do not compare as
    // equal, so both sides are converted to one format first.
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32),
              curves::renderImage(input).convertToFormat(QImage::Format_ARGB32));
}

// The two refusals have different exit codes: an unsupported suffix on the output is a usage
// error, while an input that does not exist is a file error. In both cases the output name must
// stay unused.
TEST_F(CliPicture, PlotRefusesAnotherKindOfPictureAndLeavesNothingBehind) {
    const CliRun run = cli({"plot", "--out", "curves.gif", "a.bin"});
    EXPECT_EQ(run.code, toInt(ExitCode::Usage)) << run.describe();
    EXPECT_FALSE(QFile::exists(path("curves.gif")));
    const CliRun missing = cli({"plot", "--out", "curves.svg", "none.bin"});
    EXPECT_EQ(missing.code, toInt(ExitCode::File)) << missing.describe();
    EXPECT_FALSE(QFile::exists(path("curves.svg")));
}

/** knownBlock on a band from bandLow to 470 with Sensitivity[1] and SensitivityNarrow[1] set. */
TuneBlock unitBlock(int bandLow, int wide1, int narrow1) {
    TuneBlock block = knownBlock();
    // BandLow is stored as decimal digits, one per half byte, starting from the high half: 435
    // becomes 0x43 0x50 and 400 becomes 0x40 0x00. The low half of the second byte is set to zero.
    // bandLow must lie within 0 to 999 for the digits to fit.
    test::at(block, layout::kBandLow) =
        static_cast<std::uint8_t>(((bandLow / 100) << 4) | ((bandLow / 10) % 10));
    test::at(block, layout::kBandLow + 1) = static_cast<std::uint8_t>((bandLow % 10) << 4);
    // Grid row 1 holds the wide values and row 2 the narrow ones. Both arguments are cut to one
    // byte, so they must lie within 0 to 255.
    test::at(block, layout::gridAddress(1, 1)) = static_cast<std::uint8_t>(wide1);
    test::at(block, layout::gridAddress(2, 1)) = static_cast<std::uint8_t>(narrow1);
    return block;
}

TEST_F(CliPicture, PlotFleetDrawsTheRecordedLinesBandAndTheUnitsOverIt) {
    // Five units on 435 MHz with Sensitivity[1] 30, 32, 34, 36, 38: median 34, 5 % 30.4,
    // 95 % 37.6; a sixth on 400 MHz is another band and left out. U1 was tuned twice: only its
    // latest block counts.
    const QDateTime t0(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    QList<records::UnitRecord> fleet;
    // U1's superseded tuning. Its 90 is far off on purpose: counted in place of U1's later 30, it
    // would move the median of point 1 from 34 to 36 and change the picture.
    fleet << test::tuningRecord(QStringLiteral("U1"), knownBlock(), unitBlock(435, 90, 90), t0);
    for (int i = 0; i < 5; ++i) {
        // Each record is a minute after the one before, starting a minute after t0, so U1's second
        // tuning is the later of its two. For i = 2 this gives U3 with wide 34 and narrow 52.
        fleet << test::tuningRecord(QStringLiteral("U%1").arg(i + 1), knownBlock(),
                                    unitBlock(435, 30 + 2 * i, 50 + i), t0.addSecs(60 * (i + 1)));
    }
    fleet << test::tuningRecord(QStringLiteral("U6"), knownBlock(), unitBlock(400, 99, 99),
                                t0.addSecs(600));
    ASSERT_TRUE(test::appendRecords(path("records.sqlite"), fleet));
    // Wide 45 lies above the band's upper edge of 37.6, while narrow 52 is the median of 50 to 54,
    // so just one of the two rows should be marked as outside.
    ASSERT_TRUE(writeFile(path("outlier.bin"), toBytes(unitBlock(435, 45, 52))));

    const CliRun run = cli(
        {"plot", "--fleet", "--records", "records.sqlite", "--unit", "U3", "--out", "fleet.svg"});
    ASSERT_EQ(run.code, 0) << run.describe();
    // Seven records of six units were written; five remain once U1 counts once and U6's other band
    // is left out.
    EXPECT_TRUE(run.out.contains(QStringLiteral("over the band of 5 units"))) << run.describe();

    // The expected band is built from each unit's latest block only, so the picture comparison
    // below also checks that the tool chose the right records.
    QList<curves::CurveSeries> units;
    for (int i = 0; i < 5; ++i) {
        units << curveSeries(presentBlock(unitBlock(435, 30 + 2 * i, 50 + i)),
                             QStringLiteral("U%1").arg(i + 1));
    }
    units << curveSeries(presentBlock(unitBlock(400, 99, 99)), QStringLiteral("U6"));
    const curves::FleetBand band = curves::fleetBand(units, 435);
    EXPECT_EQ(band.units, 5);
    EXPECT_EQ(band.otherBand, 1);
    // The entry may be empty, as it is for a grey point, so this must stop the test before the
    // values are read. The array counts from 0: wide[0] is point 1 and wide[7] is point 8.
    ASSERT_TRUE(band.wide[0]);
    EXPECT_DOUBLE_EQ(band.wide[0]->median, 34);
    // With five sorted values the 5 % position is 0.05 * 4 = 0.2 steps above the lowest, 30 + 0.2
    // * 2 = 30.4. The 95 % position is 3.8 steps up, 36 + 0.8 * 2 = 37.6.
    EXPECT_DOUBLE_EQ(band.wide[0]->low, 30.4);
    EXPECT_DOUBLE_EQ(band.wide[0]->high, 37.6);
    EXPECT_FALSE(band.wide[7]) << "point 8 is grey on every unit";

    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    // A unit drawn from the records is named "unit U3" in the picture, unlike a file, which goes
    // by its file name.
    input.series = {curveSeries(presentBlock(unitBlock(435, 34, 52)), QStringLiteral("unit U3"))};
    input.fleet = band;
    EXPECT_EQ(test::readFile(path("fleet.svg")), curves::renderSvg(input));

    // A block outside the band is marked where it is.
    ASSERT_EQ(cli({"plot", "--fleet", "--records", "records.sqlite", "--out", "outlier.svg",
                   "outlier.bin"})
                  .code,
              0);
    // Only the series is replaced; the input keeps the fleet band from above, because the records
    // have not changed.
    input.series = {
        curveSeries(presentBlock(unitBlock(435, 45, 52)), QStringLiteral("outlier.bin"))};
    // The point number counts from 1 here, unlike the index into band.wide.
    EXPECT_TRUE(curves::marksOf(input, input.series[0], curves::Row::Wide, 1).outsideFleet);
    EXPECT_FALSE(curves::marksOf(input, input.series[0], curves::Row::Narrow, 1).outsideFleet);
    EXPECT_EQ(test::readFile(path("outlier.svg")), curves::renderSvg(input));

    // A block on a band no recorded unit shares gets no band of no unit, and is told so.
    ASSERT_TRUE(writeFile(path("other.bin"), toBytes(unitBlock(410, 45, 52))));
    const CliRun other =
        cli({"plot", "--fleet", "--records", "records.sqlite", "--out", "other.svg", "other.bin"});
    // The lack of a matching fleet is not an error: the curves are still drawn and the exit code
    // is 0. The message counts all 6 units in the records, U6 included.
    ASSERT_EQ(other.code, 0) << other.describe();
    EXPECT_TRUE(other.out.contains(
        QStringLiteral("drew the curves of 1 block in other.svg; no fleet band: none of the 6 "
                       "recorded units is on BandLow 410")))
        << other.describe();
    EXPECT_FALSE(test::readFile(path("other.svg")).contains("fleet median"));

    // Files and units do not mix; a unit the records do not know is a file error.
    EXPECT_EQ(
        cli({"plot", "--records", "records.sqlite", "--unit", "U3", "--out", "x.svg", "a.bin"})
            .code,
        toInt(ExitCode::Usage));
    EXPECT_EQ(cli({"plot", "--records", "records.sqlite", "--unit", "U9", "--out", "x.svg"}).code,
              toInt(ExitCode::File));
    EXPECT_FALSE(QFile::exists(path("x.svg")));
}

/** The text of a PDF as pdftotext reads it, in reading order. */
QString pdfText(const QString& pdf) {
    QProcess process;
    // The -layout option keeps a table row's cells on one line, which the row patterns in the
    // tests depend on, and "-" sends the text to standard output. pdftotext ends each page with a
    // form feed, which the tests use to find and count pages.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A program that cannot start, runs past 30 seconds or exits with an error yields a message in
    // place of the text. The caller's searches for expected text then fail, and the message shows
    // up in their output.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QStringLiteral("pdftotext failed: ") +
               QString::fromUtf8(process.readAllStandardError());
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Adds records of three units and a limits file to the block files of the base fixture. The exact
// times and values matter: the tests' time spans and pass counts are worked out from them.
class CliReport : public CliPicture {
protected:
    void SetUp() override {
        // The override replaces the base version, so it has to be called for the folder's block
        // files to be written.
        CliPicture::SetUp();
        // U1 tuned from a block with TxDeviationTotal 12 and Sensitivity[3] 35 to knownBlock;
        // U2 tuned to a block inside every limit; U3 only read.
        const QDateTime t0(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
        // knownBlock has 9 and 43 in these two places, so U1's report must show exactly 12 to 9
        // and 35 to 43.
        TuneBlock before = knownBlock();
        test::at(before, layout::kTxDeviationTotal) = 12;
        test::at(before, layout::gridAddress(1, 3)) = 35;
        // 11 lies within 10..12 and 45 within 42..47, so U2 passes both limits below.
        TuneBlock inside = knownBlock();
        test::at(inside, layout::kTxDeviationTotal) = 11;
        for (int p = 1; p <= 7; ++p) {
            test::at(inside, layout::gridAddress(1, p)) = 45;
        }
        // Made as a tuning record and then turned into a read: another command name and no block
        // after. Its remaining block is inside the limits, so U3 counts as passed in a batch
        // although nothing was tuned.
        records::UnitRecord read = test::tuningRecord(QStringLiteral("U3"), inside, inside, t0);
        read.command = QStringLiteral("read");
        read.blockAfter.reset();
        // U2 is an hour after U1, at 10:00, so a span ending at 09:30 separates them. U3 shares
        // U1's time, so only its being a read keeps it out of that span.
        ASSERT_TRUE(test::appendRecords(
            path("records.sqlite"),
            {test::tuningRecord(QStringLiteral("U1"), before, knownBlock(), t0),
             test::tuningRecord(QStringLiteral("U2"), knownBlock(), inside, t0.addSecs(3600)),
             read}));
        // Against these limits knownBlock fails twice: its TxDeviationTotal of 9 is below 10, and
        // its point 1 of 41 is below 42. Its points 2 to 7 hold 42 to 47 and just fit.
        ASSERT_TRUE(writeFile(path("line.limits"),
                              "TxDeviationTotal = 10..12\n"
                              "Sensitivity[1..7] = 42..47\n"));
    }
};

TEST_F(CliReport, AUnitsPageHoldsWhoWhereEachChangeAndEachFailingLimit) {
    const CliRun run = cli({"report", "--records", "records.sqlite", "--unit", "U1", "--limits",
                            "line.limits", "--out", "u1.pdf"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QString text = pdfText(path("u1.pdf"));
    // Prints the whole extracted text with any failure below, since a failed contains() would
    // otherwise show only "false".
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("Unit U1")));
    EXPECT_TRUE(text.contains(QStringLiteral("FAIL")));
    EXPECT_TRUE(text.contains(QStringLiteral("2026-05-04 09:00:00 UTC")));
    EXPECT_TRUE(text.contains(QStringLiteral("mei")));
    EXPECT_TRUE(text.contains(QStringLiteral("bench-2")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("COM34 (/dev/ttyUSB1), USB-Serial Cable, serial A9XK2")));
    // Each changed field, old → new.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("TxDeviationTotal.* 12 +→ +9\\b"))));
    // A changed grid field takes three lines in the table: the point numbers, the values before,
    // and the values after. The pattern spans all three, so 35 and 43 must follow point 3 in that
    // order.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
        "Sensitivity +point +3\\s*\\n\\s*灵敏度 +before +35\\s*\\n\\s*after +43\\b"))));
    // Each failing limit, with where it fails.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("TxDeviationTotal +10\\.\\.12 +9 +FAIL"))));
    // Of the seven points the limit covers, the row names the failing one with its value.
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("Sensitivity\\[1\\.\\.7\\] +42\\.\\.47 +point 1: 41 +FAIL"))));

    // The HTML holds the same page.
    ASSERT_EQ(
        cli({"report", "--records", "records.sqlite", "--unit", "U1", "--out", "u1.html"}).code, 0);
    EXPECT_TRUE(test::readFile(path("u1.html")).contains("Unit U1"));
}

TEST_F(CliReport, ABatchBeginsWithItsSummary) {
    const CliRun run =
        cli({"report", "--batch", "--records", "records.sqlite", "--unit", "U1", "--unit", "U2",
             "--unit", "U3", "--limits", "line.limits", "--out", "batch.pdf"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QString text = pdfText(path("batch.pdf"));
    SCOPED_TRACE(text.toStdString());
    const qsizetype summary = text.indexOf(QStringLiteral("Batch summary"));
    // The summary must start at the very first character that is not white space, so no cover or
    // unit page may come before it.
    EXPECT_EQ(summary, text.indexOf(QRegularExpression(QStringLiteral("\\S"))));
    // U1 is the failure; U2 and the merely read U3 are the two passes.
    EXPECT_TRUE(text.contains(QStringLiteral("3 units: 2 passed, 1 failed.")));
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("U1 .*TxDeviationTotal = 9 \\(10\\.\\.12\\)"))));
    // The summary lists failing units by a line that starts with the name, so a passing unit must
    // have no such line. The page heading "Unit U2" does not match, because there the name does
    // not start the line.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\nU2 "))));
    EXPECT_LT(summary, text.indexOf(QStringLiteral("Unit U1")));
    EXPECT_LT(text.indexOf(QStringLiteral("Unit U1")), text.indexOf(QStringLiteral("Unit U2")));
    // U3 was only read. (The PDF's font sets "fi" as one glyph.)
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("No (fi|\uFB01)eld changed\\."))));
    // Every unit's page begins on a page of its own.
    for (const char* unit : {"U1", "U2", "U3"}) {
        // A form feed directly before the heading, with nothing but white space between, proves
        // that the unit starts a new page.
        EXPECT_TRUE(text.contains(QRegularExpression(
            QStringLiteral("\f\\s*Unit %1 +(PASS|FAIL)\n").arg(QLatin1String(unit)))))
            << unit;
    }

    // Every unit tuned in a span of time, oldest first.
    const CliRun span = cli({"report", "--batch", "--records", "records.sqlite", "--from",
                             "2026-05-04T08:00", "--to", "2026-05-04T09:30", "--out", "span.pdf"});
    ASSERT_EQ(span.code, 0) << span.describe();
    const QString spanText = pdfText(path("span.pdf"));
    // The span holds U1's tuning at 09:00 and neither U2's at 10:00 nor U3's read. Without a
    // limits file a unit is neither passed nor failed but counted as not checked.
    EXPECT_TRUE(spanText.contains(QStringLiteral("1 units: 0 passed, 0 failed, 1 not checked.")))
        << spanText.toStdString();
    EXPECT_TRUE(spanText.contains(QStringLiteral("Unit U1")));
    EXPECT_FALSE(spanText.contains(QStringLiteral("Unit U2")));

    // Usage: two units need --batch; a span needs both ends.
    EXPECT_EQ(cli({"report", "--unit", "U1", "--unit", "U2", "--out", "x.pdf"}).code,
              toInt(ExitCode::Usage));
    EXPECT_EQ(cli({"report", "--batch", "--from", "2026-05-04T08:00", "--out", "x.pdf"}).code,
              toInt(ExitCode::Usage));
    EXPECT_EQ(cli({"report", "--unit", "U1", "--out", "x.txt"}).code, toInt(ExitCode::Usage));
    EXPECT_FALSE(QFile::exists(path("x.pdf")));
}

// A tuning written with --no-backup is the unit's last tuning all the same; what it changed is
// unknown, and the report says so rather than showing an older tuning or no change.
TEST_F(CliReport, ATuningWithoutItsBlockBeforeIsTheLastAndItsChangesAreUnknown) {
    const QDateTime t0(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    TuneBlock before = knownBlock();
    test::at(before, layout::kTxDeviationTotal) = 12;
    // U4's later record, at 11:00, has its block before removed. The older one, at 07:00, is
    // complete and changes 12 to 9, so a report that fell back to it would be recognised by that
    // row.
    records::UnitRecord blind =
        test::tuningRecord(QStringLiteral("U4"), knownBlock(), blockB_, t0.addSecs(2 * 3600));
    blind.blockBefore.reset();
    ASSERT_TRUE(test::appendRecords(
        path("records.sqlite"),
        {test::tuningRecord(QStringLiteral("U4"), before, knownBlock(), t0.addSecs(-2 * 3600)),
         blind}));

    const CliRun run =
        cli({"report", "--records", "records.sqlite", "--unit", "U4", "--out", "u4.pdf"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QString text = pdfText(path("u4.pdf"));
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("2026-05-04 11:00:00 UTC")));
    // The sentence may wrap in the PDF, so runs of white space, line breaks included, are reduced
    // to single spaces before the search.
    EXPECT_TRUE(
        text.simplified().contains(QStringLiteral("The block before this tuning is unknown")));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("No (fi|\uFB01)eld changed"))));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("12 +→"))));

    // A batch by time finds it too.
    const CliRun span = cli({"report", "--batch", "--records", "records.sqlite", "--from",
                             "2026-05-04T10:30", "--to", "2026-05-04T11:30", "--out", "span.pdf"});
    ASSERT_EQ(span.code, 0) << span.describe();
    const QString spanText = pdfText(path("span.pdf"));
    EXPECT_TRUE(spanText.contains(QStringLiteral("1 units: 0 passed, 0 failed, 1 not checked.")))
        << spanText.toStdString();
    EXPECT_TRUE(spanText.contains(QStringLiteral("Unit U4")));
}

// A report of another kind, or into a folder that is not there, is refused and leaves nothing.
TEST_F(CliReport, RefusesAnotherKindOfFileOrAMissingFolderAndLeavesNothing) {
    // An unsupported suffix is a usage error and a missing output folder a file error, for plot as
    // well as report. The folder must not be created along the way.
    const CliRun doc =
        cli({"report", "--records", "records.sqlite", "--unit", "U1", "--out", "r.doc"});
    EXPECT_EQ(doc.code, toInt(ExitCode::Usage)) << doc.describe();
    EXPECT_FALSE(QFile::exists(path("r.doc")));
    const CliRun report =
        cli({"report", "--records", "records.sqlite", "--unit", "U1", "--out", "missing/r.pdf"});
    EXPECT_EQ(report.code, toInt(ExitCode::File)) << report.describe();
    const CliRun plot = cli({"plot", "--out", "missing/c.svg", "a.bin"});
    EXPECT_EQ(plot.code, toInt(ExitCode::File)) << plot.describe();
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(CliReport, AUnitGivenTwiceIsReportedOnce) {
    const CliRun run =
        cli({"report", "--batch", "--records", "records.sqlite", "--unit", "U1", "--unit", "U2",
             "--unit", "U1", "--limits", "line.limits", "--out", "batch.pdf"});
    ASSERT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("wrote the report of 2 units"))) << run.describe();
    const QString text = pdfText(path("batch.pdf"));
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("2 units: 1 passed, 1 failed.")));
    // One heading for U1 shows that the repeat adds no second page, and the count of 2 units shows
    // that it is not counted again in the summary.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Unit U1 +FAIL\n"))), 1);
    // One form feed ends each page: the summary, U1 and U2 make three.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 3);

    // One unit named twice is one unit: no --batch needed.
    const CliRun twice = cli({"report", "--records", "records.sqlite", "--unit", "U1", "--unit",
                              "U1", "--out", "u1.pdf"});
    ASSERT_EQ(twice.code, 0) << twice.describe();
    EXPECT_TRUE(twice.out.contains(QStringLiteral("wrote the report of unit U1")));
}

// A record's texts came from outside (a bench's host name, a port, an adapter's USB strings): in a
// report or a picture their control characters are written out, never passed to a viewer raw.
TEST_F(CliReport, ARecordsControlCharactersAreWrittenOutInTheReportAndThePicture) {
    records::UnitRecord odd =
        test::tuningRecord(QStringLiteral("U7"), knownBlock(), knownBlock(),
                           QDateTime(QDate(2026, 5, 5), QTime(9, 0), Qt::UTC));
    // Each field gets a different kind of character: an escape sequence that clears a terminal, a
    // right-to-left override that reorders the text shown, a carriage return and a bell. The hex
    // escape in this literal ends at the bracket, which is no hex digit.
    odd.operatorName = QStringLiteral("mei\x1b[2J");
    odd.host = QStringLiteral("bench") + QChar(0x202E) + QStringLiteral("7");
    odd.port = QStringLiteral("COM33\r");
    odd.usbProduct = QStringLiteral("cable\x07");
    ASSERT_TRUE(test::appendRecords(path("records.sqlite"), {odd}));
    ASSERT_EQ(
        cli({"report", "--records", "records.sqlite", "--unit", "U7", "--out", "u7.html"}).code, 0);
    const QString html = QString::fromUtf8(test::readFile(path("u7.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("mei\\x1B[2J"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("bench\\u202E7"))) << html.toStdString();
    // Newline and tab are left out of the check because the HTML's own layout may use them. A
    // carriage return is not excused, so the one in the port name must have been written out.
    for (const QChar c : html) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            EXPECT_FALSE(records::isControlCharacter(c.unicode()))
                << "U+" << QString::number(c.unicode(), 16).toStdString() << " in the report";
        }
    }

    // For a plotted file the outside text is its name, which becomes the label of its curve. The
    // file itself keeps the raw escape character; only the picture shows it as \x1B.
    const QByteArray name = "curve\x1b[31m.bin";
    ASSERT_TRUE(writeFile(path(QString::fromUtf8(name)), toBytes(knownBlock())));
    ASSERT_EQ(cli({"plot", "--out", "odd.svg", QString::fromUtf8(name)}).code, 0);
    const QString svg = QString::fromUtf8(test::readFile(path("odd.svg")));
    EXPECT_TRUE(svg.contains(QStringLiteral("curve\\x1B[31m.bin"))) << svg.toStdString();
    // XML 1.0 does not allow a raw escape character, so one left in the label would also make the
    // SVG unreadable to a strict parser.
    EXPECT_FALSE(svg.contains(QChar(0x1b)));
}

}  // namespace
}  // namespace tavrel::cli

// plot and report through the real tavrel-cli: the picture's points where the blocks' values put
// them on the window's axis, grey points marked, the fleet's band from the records, and the
// report's text as pdftotext reads it.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

#include "BlockReport.h"
#include "BlockValues.h"
#include "CliTestSupport.h"
#include "CurvesPicture.h"
#include "ExitCode.h"

namespace tavrel::cli {
namespace {

using test::CliRun;
using test::knownBlock;
using test::toBytes;
using test::writeFile;

struct Marker {
    QString kind;  // "circle" or "rect"
    QPointF centre;
    QString fill;
};

/** Every circle and square of the SVG with the fill of the group it is drawn in. */
std::vector<Marker> markers(const QByteArray& svg) {
    std::vector<Marker> found;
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
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

bool near(const QPointF& a, const QPointF& b) {
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01;
}

bool hasMarkerAt(const std::vector<Marker>& all, const QString& kind, const QPointF& at,
                 const QString& fill = {}) {
    for (const Marker& c : all) {
        if (c.kind == kind && near(c.centre, at) && (fill.isEmpty() || c.fill == fill)) {
            return true;
        }
    }
    return false;
}

class CliPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(writeFile(path("a.bin"), toBytes(knownBlock())));
        TuneBlock b = knownBlock();
        for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
            test::at(b, layout::gridAddress(1, p)) = static_cast<std::uint8_t>(30);
        }
        blockB_ = b;
        ASSERT_TRUE(writeFile(path("b.bin"), toBytes(b)));
    }

    CliRun cli(const QStringList& arguments) { return test::runCli(dir_.path(), arguments); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    TuneBlock blockB_{};
};

TEST_F(CliPicture, PlotDrawsEachFilesPointsWhereTheirValuesPutThem) {
    const CliRun run = cli({"plot", "--out", "curves.svg", "a.bin", "b.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QByteArray svg = test::readFile(path("curves.svg"));
    ASSERT_FALSE(svg.isEmpty());

    // The same picture as the blocks give in-process, and the points on the window's axis:
    // point p of a.bin at 435 + 5 (p - 1) MHz, its value 40 + p; points 8 and above grey.
    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    input.series = {curveSeries(presentBlock(knownBlock()), QStringLiteral("a.bin")),
                    curveSeries(presentBlock(blockB_), QStringLiteral("b.bin"))};
    EXPECT_EQ(svg, curves::renderSvg(input));

    const curves::CurvesLayout layout = curves::curvesLayout(input);
    const std::vector<Marker> all = markers(svg);
    for (int p = 1; p <= 7; ++p) {
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Wide, 435 + 5 * (p - 1), 40 + p)))
            << "a.bin point " << p;
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Narrow, 435 + 5 * (p - 1), 60 + p)))
            << "a.bin narrow point " << p;
        EXPECT_TRUE(hasMarkerAt(all, QStringLiteral("circle"),
                                layout.at(curves::Row::Wide, 435 + 5 * (p - 1), 30)))
            << "b.bin point " << p;
    }
    // A grey point (470 MHz and above) is a grey square, as the window greys it, not a dot.
    for (int p = 8; p <= 16; ++p) {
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

TEST_F(CliPicture, PlotAsPngIsTheSvgsPicture) {
    const CliRun run = cli({"plot", "--out", "curves.png", "a.bin"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QImage png(path("curves.png"));
    ASSERT_FALSE(png.isNull());
    curves::CurvesInput input;
    input.title = QStringLiteral("Sensitivity by frequency point");
    input.series = {curveSeries(presentBlock(knownBlock()), QStringLiteral("a.bin"))};
    EXPECT_EQ(png.size(), curves::curvesLayout(input).size);
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32),
              curves::renderImage(input).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(CliPicture, PlotRefusesAnotherKindOfPictureAndLeavesNothingBehind) {
    const CliRun run = cli({"plot", "--out", "curves.gif", "a.bin"});
    EXPECT_EQ(run.code, toInt(ExitCode::Usage)) << run.describe();
    EXPECT_FALSE(QFile::exists(path("curves.gif")));
    const CliRun missing = cli({"plot", "--out", "curves.svg", "none.bin"});
    EXPECT_EQ(missing.code, toInt(ExitCode::File)) << missing.describe();
    EXPECT_FALSE(QFile::exists(path("curves.svg")));
}

}  // namespace
}  // namespace tavrel::cli

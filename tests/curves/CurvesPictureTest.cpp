/*
 * Renders two made-up units and reads the SVG back as markup, to check the drawing against
 * positions worked out apart from the drawing code. shapes() flattens the SVG into circles and
 * rectangles with their group's colours, markers() picks one sort of marker from that list, and
 * expected() turns a value into a place using only the layout. The tests index the picked markers
 * by point, so they depend on the order of drawing. The others cover marks for outlying points,
 * repeatable output, the PNG against the SVG, and saves that must fail.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

#include "CurvesFixture.h"
#include "CurvesPicture.h"

namespace tavrel::curves {
namespace {

/** A shape of the SVG with the fill and stroke of the group it is drawn in. */
struct Shape {
    QString kind;  // "circle" or "rect"
    QPointF centre;
    double size = 0;  // radius, or width
    QString fill;
    QString stroke;
};

// Walks the markup once and gives each shape the colours of the innermost group around it. Colours
// are not inherited from groups further out, and a shape outside any group is left out.
std::vector<Shape> shapes(const QByteArray& svg) {
    std::vector<Shape> found;
    QXmlStreamReader xml(svg);
    std::vector<std::pair<QString, QString>> groups;  // fill and stroke, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            // Pairs with the entry pushed at each opening g. That push happens even when the group
            // names no colours, or this would remove the wrong entry.
            groups.pop_back();
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        const auto number = [&](const char* name) {
            // A missing attribute reads as 0.
            return a.value(QLatin1String(name)).toDouble();
        };
        if (xml.name() == QLatin1String("g")) {
            groups.emplace_back(a.value(QLatin1String("fill")).toString(),
                                a.value(QLatin1String("stroke")).toString());
        } else if (xml.name() == QLatin1String("circle") && !groups.empty()) {
            found.push_back({QStringLiteral("circle"),
                             {number("cx"), number("cy")},
                             number("r"),
                             groups.back().first,
                             groups.back().second});
        } else if (xml.name() == QLatin1String("rect") && !groups.empty()) {
            const double w = number("width");
            // A rectangle is given by its corner, so it is turned into its centre to compare with
            // circles: x 96 and width 8 give 100.
            found.push_back({QStringLiteral("rect"),
                             {number("x") + w / 2, number("y") + number("height") / 2},
                             w,
                             groups.back().first,
                             groups.back().second});
        }
    }
    // The loop also ends at a markup error, so without this check a broken SVG would pass as one
    // with fewer shapes.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

// Where a value should sit, from the panel's edges and the axis ends alone.
QPointF expected(const CurvesLayout& l, Row row, double mhz, double value) {
    // The horizontal share is the distance from the axis start: with an axis of 397.5 to 487.5,
    // 400 MHz lies 2.5/90 of the width in. Picture coordinates grow downwards, so a value is
    // measured up from the bottom edge.
    const auto r = static_cast<std::size_t>(row);
    const QRectF& plot = l.plot[r];
    return {plot.left() + plot.width() * (mhz - l.xMin) / (l.xMax - l.xMin),
            plot.bottom() - plot.height() * (value - l.yMin[r]) / (l.yMax[r] - l.yMin[r])};
}

// Compared as text with the SVG's attributes, so spelling and letter case must match what the
// drawing writes.
const QString kFirstColour = QStringLiteral("#0072b2");
const QString kSecondColour = QStringLiteral("#009e73");
const QString kGrey = QStringLiteral("#ababab");
const QString kOutside = QStringLiteral("#e00000");

class CurvesPicture : public ::testing::Test {
protected:
    CurvesPicture() {
        // Unit A on 400..450 (points 11..16 grey), rising 2 a point from 20, a dip at point 4;
        // unit B on 410..490, flat at 40.
        CurveSeries a = testing::unit(QStringLiteral("4711"), 400, 450, 20, 2);
        // Index 3 is point 4, which would otherwise be 20 + 2 × 3 = 26. The narrow row keeps its
        // straight line.
        a.wide[3] = 5;
        input.series = {a, testing::unit(QStringLiteral("4712"), 410, 490, 40, 0)};
        input.title = QStringLiteral("Two units");
    }

    // An empty stroke matches any stroke. The result keeps the order of the markup, which the
    // tests rely on when they index it.
    std::vector<Shape> markers(const std::vector<Shape>& all, const QString& fill,
                               const QString& stroke, const QString& kind, double size) {
        std::vector<Shape> picked;
        for (const Shape& s : all) {
            if (s.kind == kind && s.fill == fill && (stroke.isEmpty() || s.stroke == stroke) &&
                std::abs(s.size - size) < 1e-6) {
                picked.push_back(s);
            }
        }
        return picked;
    }

    CurvesInput input;
};

TEST_F(CurvesPicture, PointsSitWhereTheirValuesPutThem) {
    const CurvesLayout layout = curvesLayout(input);
    EXPECT_DOUBLE_EQ(layout.xMin, 397.5);  // half a spacing before A's point 1 at 400 MHz
    EXPECT_DOUBLE_EQ(layout.xMax, 487.5);  // and beyond B's point 16 at 485 MHz
    // The wide axis must reach from A's dip at 5 to its last point, 20 + 2 × 15 = 50.
    EXPECT_LE(layout.yMin[0], 5);
    EXPECT_GE(layout.yMax[0], 50);

    const std::vector<Shape> all = shapes(renderSvg(input));
    const CurveSeries& a = input.series[0];
    const CurveSeries& b = input.series[1];
    for (const Row row : {Row::Wide, Row::Narrow}) {
        const auto& av = row == Row::Wide ? a.wide : a.narrow;
        const auto& bv = row == Row::Wide ? b.wide : b.narrow;
        // A's ten points below BandHigh are its colour's dots, its six grey ones grey squares.
        std::vector<Shape> dots = markers(all, kFirstColour, {}, QStringLiteral("circle"), 4);
        std::vector<Shape> squares = markers(all, kGrey, kFirstColour, QStringLiteral("rect"), 8);
        // Both panels' markers, then the legend's sample dot: the row's half comes first or second.
        ASSERT_EQ(dots.size(), 2 * 10 + 1);
        ASSERT_EQ(squares.size(), 2 * 6);
        // Selects the panel's part of the list: A's point 3 is at index 2 in the wide row and at
        // 10 + 2 = 12 in the narrow one.
        const std::size_t offset = row == Row::Wide ? 0 : 1;
        for (int p = 1; p <= 10; ++p) {
            const QPointF want = expected(layout, row, 400 + 5 * (p - 1), av[p - 1]);
            const Shape& got = dots[offset * 10 + static_cast<std::size_t>(p - 1)];
            EXPECT_NEAR(got.centre.x(), want.x(), 0.01) << "A point " << p;
            EXPECT_NEAR(got.centre.y(), want.y(), 0.01) << "A point " << p;
        }
        // Point 11 is at 450 MHz, exactly A's upper band edge, and is already grey. The squares
        // are numbered from 0 again, hence p - 11, and the legend adds none.
        for (int p = 11; p <= 16; ++p) {
            const QPointF want = expected(layout, row, 400 + 5 * (p - 1), av[p - 1]);
            const Shape& got = squares[offset * 6 + static_cast<std::size_t>(p - 11)];
            EXPECT_NEAR(got.centre.x(), want.x(), 0.01) << "A grey point " << p;
            EXPECT_NEAR(got.centre.y(), want.y(), 0.01) << "A grey point " << p;
        }
        // B's band reaches 490: all 16 points judged, none grey.
        const std::vector<Shape> bDots =
            markers(all, kSecondColour, {}, QStringLiteral("circle"), 4);
        ASSERT_EQ(bDots.size(), 2 * 16 + 1);
        EXPECT_TRUE(markers(all, kGrey, kSecondColour, QStringLiteral("rect"), 8).empty());
        for (int p = 1; p <= 16; ++p) {
            const QPointF want = expected(layout, row, 410 + 5 * (p - 1), bv[p - 1]);
            const Shape& got = bDots[offset * 16 + static_cast<std::size_t>(p - 1)];
            EXPECT_NEAR(got.centre.x(), want.x(), 0.01) << "B point " << p;
            EXPECT_NEAR(got.centre.y(), want.y(), 0.01) << "B point " << p;
        }
    }
    // Without a fleet or limits nothing is marked outside.
    EXPECT_TRUE(
        markers(all, QStringLiteral("none"), kOutside, QStringLiteral("circle"), 8).empty());
}

TEST_F(CurvesPicture, MarksPointsOutsideTheFleetBandOrTheLimitsButNeverGreyOnes) {
    // A fleet of three units flat at 20, 21 and 22 on 400..480; limits 30..40 on wide 1..8.
    QList<CurveSeries> fleet;
    for (const int v : {20, 21, 22}) {
        fleet.append(testing::unit(QStringLiteral("f"), 400, 480, v, 0));
    }
    // With three values, 5 % lies a tenth of the way from the first to the second: 20 + 0.05 × 2 =
    // 20.1. The upper end is 21.9 by the same reckoning.
    input.fleet = fleetBand(fleet, 400);
    // Points 9 to 16 of the wide row, and the whole narrow row, get no limits from this test.
    for (std::size_t i = 0; i < 8; ++i) {
        input.wideLimits[i] = limits::PointRange{30, 40};
    }
    const CurveSeries& a = input.series[0];

    // The fleet's 5-95 % band is 20.1..21.9 at every point; A's wide row runs 20, 22, 24, 5, 28...
    for (int p = 1; p <= 16; ++p) {
        const PointMarks marks = marksOf(input, a, Row::Wide, p);
        const int v = a.wide[static_cast<std::size_t>(p - 1)];
        if (p >= 11) {
            EXPECT_FALSE(marks.any()) << "grey point " << p;
            continue;
        }
        EXPECT_EQ(marks.outsideFleet, v < 20.1 || v > 21.9) << "point " << p;
        // Points 1 to 5 (20, 22, 24, 5, 28) are below 30. Points 6 to 8 (30, 32, 34) are within
        // the limits, the first of them exactly on the edge, yet still outside the fleet.
        EXPECT_EQ(marks.outsideLimits, p <= 8 && (v < 30 || v > 40)) << "point " << p;
    }

    const CurvesLayout layout = curvesLayout(input);
    const std::vector<Shape> rings = markers(shapes(renderSvg(input)), QStringLiteral("none"),
                                             kOutside, QStringLiteral("circle"), 8);
    int wanted = 0;
    for (const Row row : {Row::Wide, Row::Narrow}) {
        for (const CurveSeries& s : input.series) {
            for (int p = 1; p <= 16; ++p) {
                if (!marksOf(input, s, row, p).any()) {
                    continue;
                }
                // Counted once for each point, even when it is outside both the fleet and the
                // limits, as A's wide point 1 is. The total below therefore requires a single ring
                // there.
                ++wanted;
                const auto& v = row == Row::Wide ? s.wide : s.narrow;
                const QPointF at = expected(layout, row, s.frequency(p), v[p - 1]);
                const bool ringed = std::any_of(rings.begin(), rings.end(), [&](const Shape& r) {
                    return std::abs(r.centre.x() - at.x()) < 0.01 &&
                           std::abs(r.centre.y() - at.y()) < 0.01;
                });
                EXPECT_TRUE(ringed) << "point " << p;
            }
        }
    }
    // Guards against an empty pass: if marksOf marked nothing, the loop above would check nothing.
    EXPECT_GT(wanted, 0);
    EXPECT_EQ(static_cast<int>(rings.size()), wanted + 1);  // and the legend's sample ring
}

TEST_F(CurvesPicture, TheSameInputGivesTheSameBytes) {
    // The band is added so that its drawing is covered by the comparison too.
    input.fleet = fleetBand(input.series, 400);
    const QByteArray first = renderSvg(input);
    EXPECT_EQ(renderSvg(input), first);
    EXPECT_FALSE(first.contains("Generated with Qt"));
    EXPECT_TRUE(first.contains("<title>Two units</title>"));

    QTemporaryDir dir;
    const QString png1 = dir.filePath(QStringLiteral("1.png"));
    const QString png2 = dir.filePath(QStringLiteral("2.png"));
    // saveCurves returns the error text if there is one, so an empty result means the file was
    // saved.
    ASSERT_FALSE(saveCurves(input, png1));
    ASSERT_FALSE(saveCurves(input, png2));
    QFile f1(png1);
    QFile f2(png2);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f1.readAll(), f2.readAll());
}

TEST_F(CurvesPicture, ThePngIsTheSvgsPicture) {
    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("curves.svg"));
    // The capital letters check that the kind of picture is recognised whatever the case of the
    // ending.
    const QString pngPath = dir.filePath(QStringLiteral("curves.PNG"));
    ASSERT_FALSE(saveCurves(input, svgPath));
    ASSERT_FALSE(saveCurves(input, pngPath));

    QImage png(pngPath);
    ASSERT_FALSE(png.isNull());
    QSvgRenderer renderer(svgPath);
    ASSERT_TRUE(renderer.isValid());
    // Equal sizes let the two be compared pixel by pixel without scaling.
    ASSERT_EQ(png.size(), renderer.viewBox().size());

    QImage fromSvg(png.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it must be filled before the SVG is drawn over it.
    fromSvg.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&fromSvg);
        renderer.render(&painter);
    }
    const QImage ours = png.convertToFormat(QImage::Format_ARGB32);
    // Not blank: a good share of the pixels are drawn on. And where the SVG draws, the PNG
    // draws: in 20-pixel tiles, the ink of one is within a little of the other's.
    qint64 inked = 0;
    int tilesApart = 0;
    int tiles = 0;
    // Only whole tiles are compared; a strip narrower than 20 pixels at the right or bottom edge
    // is left out.
    for (int ty = 0; ty + 20 <= png.height(); ty += 20) {
        for (int tx = 0; tx + 20 <= png.width(); tx += 20) {
            double inkOurs = 0;
            double inkSvg = 0;
            for (int y = ty; y < ty + 20; ++y) {
                for (int x = tx; x < tx + 20; ++x) {
                    // Ink is darkness: white gives 0 and black 255.
                    const double a = 255 - qGray(ours.pixel(x, y));
                    inkOurs += a;
                    inkSvg += 255 - qGray(fromSvg.pixel(x, y));
                    inked += a > 32 ? 1 : 0;
                }
            }
            ++tiles;
            // The allowance is 15300, as much ink as 60 fully black pixels among a tile's 400.
            // Comparing sums lets small shifts at the edges of lines pass.
            tilesApart += std::abs(inkOurs - inkSvg) > 0.15 * 255 * 400 ? 1 : 0;
        }
    }
    // At least 2 % of the pixels must be clearly darker than white, since two blank pictures would
    // agree in every tile.
    EXPECT_GT(inked, png.width() * png.height() / 50);
    EXPECT_LE(tilesApart, tiles / 100) << tilesApart << " of " << tiles << " tiles differ";
}

// Both failures come back as text: an unknown ending is answered with the two that work, and a
// folder that does not exist is an error too.
TEST_F(CurvesPicture, RefusesAnotherKindOfPicture) {
    QTemporaryDir dir;
    const std::optional<QString> error = saveCurves(input, dir.filePath(QStringLiteral("c.jpg")));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral(".svg or .png")));
    EXPECT_TRUE(saveCurves(input, dir.filePath(QStringLiteral("no/such/dir/c.svg"))));
}

}  // namespace
}  // namespace tavrel::curves

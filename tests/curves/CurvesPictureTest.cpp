/*
 * Draws curves and reads the result back, to check that what is shown agrees with the values, the
 * fleet band and the limits. Small parsers pull circles, rectangles, limit lines and texts out of
 * the SVG, and the tests compare them with positions worked out from curvesLayout and with the
 * judgements of marksOf. Several checks index shapes by drawing order: the wide panel, then the
 * narrow one, then the legend. The PNG is compared with the SVG as Qt renders it, by the ink in
 * each tile, and the value axis and legend are tried over many inputs.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "CurvesFixture.h"
#include "CurvesPicture.h"

namespace tavrel::curves {
namespace {

/** A shape of the SVG with the fill and stroke of the group it is drawn in. */
struct Shape {
    QString kind;  // "circle" or "rect"
    // For a rectangle this is its middle, not its corner, so that both kinds can be compared
    // directly with the place of a data point.
    QPointF centre;
    double size = 0;  // radius, or width
    QString fill;
    QString stroke;
};

// Returns the shapes in drawing order, which the callers rely on for indexing. A shape takes its
// colours from the innermost group's own attributes; nothing is inherited from groups further out,
// and a shape outside every group is skipped.
std::vector<Shape> shapes(const QByteArray& svg) {
    std::vector<Shape> found;
    QXmlStreamReader xml(svg);
    std::vector<std::pair<QString, QString>> groups;  // fill and stroke, innermost last
    while (!xml.atEnd()) {
        xml.readNext();
        // Each opening group pushes one entry and its end pops it, so the last entry is always the
        // group being read. Well-formed XML closes no group it has not opened, so the stack is
        // never popped while empty.
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            groups.pop_back();
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        const auto number = [&](const char* name) {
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
            found.push_back({QStringLiteral("rect"),
                             {number("x") + w / 2, number("y") + number("height") / 2},
                             w,
                             groups.back().first,
                             groups.back().second});
        }
    }
    // The loop also ends when the reader meets an error, so without this check a broken SVG would
    // merely look like one with fewer shapes.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

// Where a value should sit, from the panel's edges and the axis ends alone.
QPointF expected(const CurvesLayout& l, Row row, double mhz, double value) {
    const auto r = static_cast<std::size_t>(row);
    const QRectF& plot = l.plot[r];
    return {plot.left() + plot.width() * (mhz - l.xMin) / (l.xMax - l.xMin),
            plot.bottom() - plot.height() * (value - l.yMin[r]) / (l.yMax[r] - l.yMin[r])};
}

// These are compared as text with the SVG's attributes, so they must be spelt as the SVG writes
// them, in lower case.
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
        // Index 3 is point 4, at 415 MHz; it would otherwise be 20 + 2 * 3 = 26.
        a.wide[3] = 5;
        input.series = {a, testing::unit(QStringLiteral("4712"), 410, 490, 40, 0)};
        input.title = QStringLiteral("Two units");
    }

    // Picks shapes by their look and keeps their drawing order. An empty stroke matches any
    // stroke, while the size must agree to within rounding.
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

/** The picture's bytes for path's suffix written there, as tavrel-cli's safe writer would. */
bool writePicture(const CurvesInput& input, const QString& path) {
    const EncodedPicture picture = encodeCurves(input, path);
    QFile file(path);
    // The conditions are tried from left to right, so a picture that was refused never opens, and
    // so never creates, the file.
    return picture.ok() && file.open(QIODevice::WriteOnly) &&
           file.write(picture.bytes) == picture.bytes.size();
}

TEST_F(CurvesPicture, PointsSitWhereTheirValuesPutThem) {
    const CurvesLayout layout = curvesLayout(input);
    EXPECT_DOUBLE_EQ(layout.xMin, 397.5);  // half a spacing before A's point 1 at 400 MHz
    EXPECT_DOUBLE_EQ(layout.xMax, 487.5);  // and beyond B's point 16 at 485 MHz
    // The dip at A's point 4 sets the lowest wide value, 5, and A's point 16 the highest, 20 + 2 *
    // 15 = 50; the axis must hold both.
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
        // Skips the wide panel's markers when the narrow row is checked. Point 3 of A is dots[2]
        // in the wide panel and dots[12] in the narrow one; grey point 11 is squares[0] and
        // squares[6].
        const std::size_t offset = row == Row::Wide ? 0 : 1;
        for (int p = 1; p <= 10; ++p) {
            const QPointF want = expected(layout, row, 400 + 5 * (p - 1), av[p - 1]);
            const Shape& got = dots[offset * 10 + static_cast<std::size_t>(p - 1)];
            EXPECT_NEAR(got.centre.x(), want.x(), 0.01) << "A point " << p;
            EXPECT_NEAR(got.centre.y(), want.y(), 0.01) << "A point " << p;
        }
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
        // A grey square keeps its unit's colour as its stroke, which is how B's would be told from
        // A's.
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
    // With three sorted values the 5 % mark lies 0.05 * 2 = 0.1 of the way from 20 to 21, and the
    // 95 % mark 0.1 short of 22, which gives 20.1 and 21.9.
    input.fleet = fleetBand(fleet, 400);
    for (std::size_t i = 0; i < 8; ++i) {
        input.wideLimits[i] = limits::PointRange{30, 40};
    }
    const CurveSeries& a = input.series[0];

    // The fleet's 5-95 % band is 20.1..21.9 at every point; A's wide row runs 20, 22, 24, 5, 28...
    for (int p = 1; p <= 16; ++p) {
        const PointMarks marks = marksOf(input, a, Row::Wide, p);
        const int v = a.wide[static_cast<std::size_t>(p - 1)];
        // Grey points are left out of both judgements, although A's points 11 to 16, at 40 to 50,
        // all lie above the fleet.
        if (p >= 11) {
            EXPECT_FALSE(marks.any()) << "grey point " << p;
            continue;
        }
        EXPECT_EQ(marks.outsideFleet, v < 20.1 || v > 21.9) << "point " << p;
        // Points 1 to 5 (20, 22, 24, 5, 28) fall outside 30..40. Point 6 is exactly 30 and must
        // pass, so the ends of a range belong to it. Points 9 and 10 have no rule and are never
        // outside the limits.
        EXPECT_EQ(marks.outsideLimits, p <= 8 && (v < 30 || v > 40)) << "point " << p;
    }

    const CurvesLayout layout = curvesLayout(input);
    const std::vector<Shape> rings = markers(shapes(renderSvg(input)), QStringLiteral("none"),
                                             kOutside, QStringLiteral("circle"), 8);
    int wanted = 0;
    for (const Row row : {Row::Wide, Row::Narrow}) {
        for (const CurveSeries& s : input.series) {
            for (int p = 1; p <= 16; ++p) {
                // A point outside both the fleet and the limits still counts once, since it gets a
                // single ring.
                if (!marksOf(input, s, row, p).any()) {
                    continue;
                }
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
    // Guards against passing with no marked point at all, when the loop would have compared
    // nothing.
    EXPECT_GT(wanted, 0);
    // The loop shows that no ring is missing; the equal count shows that there is none too many.
    EXPECT_EQ(static_cast<int>(rings.size()), wanted + 1);  // and the legend's sample ring
}

TEST_F(CurvesPicture, TheSameInputGivesTheSameBytes) {
    // The two units serve as their own fleet, so that the fleet's band is part of the picture
    // being compared.
    input.fleet = fleetBand(input.series, 400);
    const QByteArray first = renderSvg(input);
    EXPECT_EQ(renderSvg(input), first);
    // This phrase is the stock description of Qt's SVG generator.
    EXPECT_FALSE(first.contains("Generated with Qt"));
    EXPECT_TRUE(first.contains("<title>Two units</title>"));

    QTemporaryDir dir;
    const QString png1 = dir.filePath(QStringLiteral("1.png"));
    const QString png2 = dir.filePath(QStringLiteral("2.png"));
    ASSERT_TRUE(writePicture(input, png1));
    ASSERT_TRUE(writePicture(input, png2));
    QFile f1(png1);
    QFile f2(png2);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f1.readAll(), f2.readAll());
}

TEST_F(CurvesPicture, ThePngIsTheSvgsPicture) {
    QTemporaryDir dir;
    const QString svgPath = dir.filePath(QStringLiteral("curves.svg"));
    // The suffix is in capitals on purpose: the kind of picture must be recognised whatever the
    // case.
    const QString pngPath = dir.filePath(QStringLiteral("curves.PNG"));
    ASSERT_TRUE(writePicture(input, svgPath));
    ASSERT_TRUE(writePicture(input, pngPath));

    QImage png(pngPath);
    ASSERT_FALSE(png.isNull());
    QSvgRenderer renderer(svgPath);
    ASSERT_TRUE(renderer.isValid());
    // One pixel for each unit of the view box; otherwise the tiles compared below would not cover
    // the same part of the picture.
    ASSERT_EQ(png.size(), renderer.viewBox().size());

    QImage fromSvg(png.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and ink is measured as distance from white, so whatever
    // the SVG leaves unpainted must start out white.
    fromSvg.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&fromSvg);
        renderer.render(&painter);
    }
    const QImage ours = png.convertToFormat(QImage::Format_ARGB32);
    // Not blank: a good share of the pixels are drawn on. And where the SVG draws, the PNG
    // draws: in 20-pixel tiles, the ink of one is within a little of the other's.
    qint64 inked = 0;
    int tilesApart = 0;
    int tiles = 0;
    // Tiles that would be cut off by the right or bottom edge are left out, so each one compared
    // has its full 400 pixels.
    for (int ty = 0; ty + 20 <= png.height(); ty += 20) {
        for (int tx = 0; tx + 20 <= png.width(); tx += 20) {
            double inkOurs = 0;
            double inkSvg = 0;
            for (int y = ty; y < ty + 20; ++y) {
                for (int x = tx; x < tx + 20; ++x) {
                    // Ink is how far a pixel is from white: 0 for white, 255 for black. Above 32 a
                    // pixel counts as drawn on, which leaves out very faint tints.
                    const double a = 255 - qGray(ours.pixel(x, y));
                    inkOurs += a;
                    inkSvg += 255 - qGray(fromSvg.pixel(x, y));
                    inked += a > 32 ? 1 : 0;
                }
            }
            ++tiles;
            // A tile that is wholly black holds 255 * 400 = 102000 of ink, so two tiles are apart
            // when they differ by more than 15 % of that, 15300. Smaller differences are left to
            // the two renderers' smoothing of edges and text.
            tilesApart += std::abs(inkOurs - inkSvg) > 0.15 * 255 * 400 ? 1 : 0;
        }
    }
    // At least a fiftieth of the pixels, 2 %, must be drawn on.
    EXPECT_GT(inked, png.width() * png.height() / 50);
    EXPECT_LE(tilesApart, tiles / 100) << tilesApart << " of " << tiles << " tiles differ";
}

TEST_F(CurvesPicture, RefusesAnotherKindOfPicture) {
    const EncodedPicture picture = encodeCurves(input, QStringLiteral("c.jpg"));
    EXPECT_FALSE(picture.ok());
    // A refusal must carry no bytes, so that a caller has nothing it could write by mistake.
    EXPECT_TRUE(picture.bytes.isEmpty());
    EXPECT_TRUE(picture.error.contains(QStringLiteral(".svg or .png")))
        << picture.error.toStdString();
}

/** The text of every <text> element of the SVG, in drawing order. */
QStringList texts(const QByteArray& svg) {
    QStringList found;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("text")) {
            // Text inside child elements is gathered too; by default the reader would treat a
            // child as an error. The result is trimmed because callers compare whole strings.
            found.append(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
        }
    }
    return found;
}

/** The SVG drawn in the middle of a canvas three times its size: any ink outside it overflows. */
int pixelsOffTheCanvas(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    const QSize size = renderer.viewBox().size();
    // The picture takes the middle one of nine equal cells, so overflow on any side lands on the
    // image and can be counted. For a picture 900 wide the image is 2700 wide and the canvas
    // covers columns 900 to 1799.
    QImage image(size * 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(size.width(), size.height());
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    }
    const QRect canvas(QPoint(size.width(), size.height()), size);
    int off = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison with white is exact, so even the faint edge of a smoothed shape
            // counts as overflow.
            off += !canvas.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
    }
    return off;
}

/** count units on 400..480, each a little above the one before, named U1, U2, ... */
QList<CurveSeries> fleetOf(int count) {
    QList<CurveSeries> units;
    for (int i = 0; i < count; ++i) {
        // The start wraps after 40 units, so U41 has the same curve as U1 and the wide values stay
        // within 20 to 74 however many units there are.
        units.append(testing::unit(QStringLiteral("U%1").arg(i + 1), 400, 480, 20 + i % 40, 1));
    }
    return units;
}

// The parameter is the number of units drawn.
class ManyUnits : public ::testing::TestWithParam<int> {};

TEST_P(ManyUnits, EveryShapeStaysOnTheCanvasAndEachNamedUnitIsToldApart) {
    const int count = GetParam();
    CurvesInput input;
    input.series = fleetOf(count);
    input.fleet = fleetBand(input.series, 400);
    for (std::size_t i = 0; i < 8; ++i) {
        input.wideLimits[i] = limits::PointRange{30, 40};
    }
    const QByteArray svg = renderSvg(input);
    EXPECT_EQ(pixelsOffTheCanvas(svg), 0) << count << " units";

    // The legend names what it holds; every unit it names has its own colour and marker.
    const CurvesLayout layout = curvesLayout(input);
    const QStringList words = texts(svg);
    const int named = layout.namedSeries;
    // Up to 12 units must all be named; beyond that the layout decides how many, as long as it is
    // at least 12.
    EXPECT_GE(named, std::min(count, 12));
    EXPECT_LE(named, count);
    std::set<std::pair<QRgb, int>> styles;
    for (int i = 0; i < count; ++i) {
        const SeriesStyle style = seriesStyle(input, i);
        // The named units are the first ones in the input, with no gaps between them.
        EXPECT_EQ(style.named, i < named) << "unit " << i + 1;
        EXPECT_NE(style.colour, QColor(0xE0, 0x00, 0x00)) << "red is for what lies outside";
        if (style.named) {
            // insert reports false when the pair is already in the set, so two named units may
            // share a colour or a marker but not both. Units without a name are not held to this.
            EXPECT_TRUE(styles.insert({style.colour.rgb(), static_cast<int>(style.marker)}).second)
                << "unit " << i + 1 << " looks like another";
            EXPECT_TRUE(words.contains(QStringLiteral("U%1").arg(i + 1))) << "unit " << i + 1;
        } else {
            // Whole strings are compared, so U1 is not found in U12.
            EXPECT_FALSE(words.contains(QStringLiteral("U%1").arg(i + 1))) << "unit " << i + 1;
        }
    }
    // If 20 of 30 units were named, this would read "and 10 more units, not named". When all are
    // named the line must be missing altogether.
    const QString rest = QStringLiteral("and %1 more units, not named").arg(count - named);
    EXPECT_EQ(words.contains(rest), named < count) << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Key")));
}

INSTANTIATE_TEST_SUITE_P(Legend, ManyUnits, ::testing::Values(1, 12, 21, 22, 30, 100));

TEST(CurvesAxes, EveryTickOfTheValueAxisIsLabelledUpToItsTop) {
    for (int start = 0; start <= 200; start += 7) {
        // A rise of 0 gives flat rows, whose values have no spread of their own; the axis must
        // still get at least two ticks.
        for (const int rise : {0, 1, 2, 3, 5}) {
            CurvesInput input;
            input.series = {testing::unit(QStringLiteral("u"), 400, 480, start, rise)};
            const CurvesLayout layout = curvesLayout(input);
            const QStringList words = texts(renderSvg(input));
            for (std::size_t r = 0; r < 2; ++r) {
                // Must stop the test here, since front and back are undefined on an empty list.
                ASSERT_GE(layout.yTicks[r].size(), 2);
                EXPECT_DOUBLE_EQ(layout.yTicks[r].front(), layout.yMin[r]);
                EXPECT_DOUBLE_EQ(layout.yTicks[r].back(), layout.yMax[r]);
                for (const double tick : layout.yTicks[r]) {
                    // The number is formatted with up to six significant digits and no trailing
                    // zeros, 25 as "25" and 2.5 as "2.5", and the label must match it exactly.
                    EXPECT_TRUE(words.contains(QString::number(tick, 'g', 6)))
                        << "start " << start << " rise " << rise << " tick " << tick;
                }
            }
        }
    }
}

TEST(CurvesLegend, NamesNoFleetOfNoUnitAndNoUnitsHeadingWithoutUnits) {
    // The fleet is on 435; the unit drawn is on 400, so no unit of the fleet shares its band.
    CurvesInput input;
    input.series = {testing::unit(QStringLiteral("4711"), 400, 480, 30)};
    input.fleet = fleetBand({testing::unit(QStringLiteral("f"), 435, 480, 30)}, 400);
    // The band exists but holds no unit, which is a different case from having no fleet set.
    ASSERT_EQ(input.fleet->units, 0);
    QStringList words = texts(renderSvg(input));
    // filter matches parts of strings, so the word anywhere in the legend's texts would fail this.
    EXPECT_FALSE(words.filter(QStringLiteral("fleet")).size() > 0)
        << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Units")));

    // The fleet alone: its band in the key, no heading over no unit.
    CurvesInput fleetOnly;
    fleetOnly.fleet = fleetBand(fleetOf(5), 400);
    words = texts(renderSvg(fleetOnly));
    EXPECT_FALSE(words.contains(QStringLiteral("Units")))
        << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("fleet median, 5-95 % (5 units)")));
}

/** Every dashed limit line the SVG draws in the panels (not the legend's sample): its points. */
std::vector<QPolygonF> limitLines(const QByteArray& svg, const CurvesLayout& layout) {
    std::vector<QPolygonF> found;
    QXmlStreamReader xml(svg);
    std::vector<QString> strokes;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            strokes.pop_back();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("g")) {
            strokes.push_back(xml.attributes().value(QLatin1String("stroke")).toString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("polyline") &&
                   !strokes.empty() && strokes.back() == QLatin1String("#c00000")) {
            QPolygonF line;
            const QStringList numbers =
                xml.attributes()
                    .value(QLatin1String("points"))
                    .toString()
                    .split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
            // Numbers are taken in pairs: "10,20 30,40" gives the points (10, 20) and (30, 40).
            for (qsizetype i = 0; i + 1 < numbers.size(); i += 2) {
                line << QPointF(numbers[i].toDouble(), numbers[i + 1].toDouble());
            }
            // The legend lies to the right of the panels, so a line that starts beyond the plot's
            // right edge is its sample.
            if (!line.isEmpty() && line.first().x() < layout.plot[0].right()) {
                found.push_back(line);
            }
        }
    }
    return found;
}

TEST_F(CurvesPicture, LimitsAreDrawnOnEachBlocksOwnFrequenciesAndJudgedThere) {
    // A on 400..450, B on 410..490: a rule on points 1..8 covers 400-435 MHz on A, 410-445 on B.
    for (std::size_t i = 0; i < 8; ++i) {
        input.wideLimits[i] = limits::PointRange{30, 40};
    }
    // B's point 3 (420 MHz) is A's point 5: outside B's limits, and so ringed.
    input.series[1].wide[2] = 45;
    const CurvesLayout layout = curvesLayout(input);
    const QByteArray svg = renderSvg(input);
    const std::vector<QPolygonF> lines = limitLines(svg, layout);
    for (const int bandLow : {400, 410}) {
        for (const double value : {30.0, 40.0}) {
            const QPointF first = layout.at(Row::Wide, bandLow, value);
            // Point 8 lies seven steps of 5 MHz above the band's low end, hence 35.
            const QPointF last = layout.at(Row::Wide, bandLow + 35, value);
            const bool drawn = std::any_of(lines.begin(), lines.end(), [&](const QPolygonF& l) {
                return !l.isEmpty() && std::abs(l.first().x() - first.x()) < 0.01 &&
                       std::abs(l.first().y() - first.y()) < 0.01 &&
                       std::abs(l.last().x() - last.x()) < 0.01;
            });
            EXPECT_TRUE(drawn) << "limit " << value << " over points 1..8 from " << bandLow;
        }
    }
    // No limit line reaches past the last point a rule covers on either band.
    const double end = layout.at(Row::Wide, 445, 0).x();
    for (const QPolygonF& l : lines) {
        for (const QPointF& p : l) {
            EXPECT_LE(p.x(), end + 0.01);
        }
    }
    EXPECT_TRUE(marksOf(input, input.series[1], Row::Wide, 3).outsideLimits);
    const std::vector<Shape> rings =
        markers(shapes(svg), QStringLiteral("none"), kOutside, QStringLiteral("circle"), 8);
    // A's point 5 shares this frequency and is outside the limits too, but its ring sits at 28;
    // the value 45 is what makes this one B's.
    const QPointF b3 = expected(layout, Row::Wide, 420, 45);
    EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [&](const Shape& r) {
        return std::abs(r.centre.x() - b3.x()) < 0.01 && std::abs(r.centre.y() - b3.y()) < 0.01;
    }));
    // With two bands, the key names each band's limits.
    const QStringList words = texts(svg);
    EXPECT_TRUE(words.contains(QStringLiteral("limits, BandLow 400 MHz")))
        << words.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("limits, BandLow 410 MHz")));
}

TEST_F(CurvesPicture, AUnitOnAnotherBandThanTheFleetIsNotJudgedByIt) {
    // The fleet is on A's band, 400; B on 410 has its point p 10 MHz above the fleet's.
    QList<CurveSeries> fleet;
    for (const int v : {20, 21, 22}) {
        fleet.append(testing::unit(QStringLiteral("f"), 400, 480, v, 0));
    }
    input.fleet = fleetBand(fleet, 400);
    for (int p = 1; p <= 16; ++p) {
        // B is flat at 40, far above the fleet's 22, so every one of its points would be marked if
        // the bands were not compared first.
        EXPECT_FALSE(marksOf(input, input.series[1], Row::Wide, p).outsideFleet) << "point " << p;
    }
    // A's point 3 is 24, above the fleet's 21.9, which shows that this fleet does mark a unit on
    // its own band.
    EXPECT_TRUE(marksOf(input, input.series[0], Row::Wide, 3).outsideFleet);
}

TEST_F(CurvesPicture, LimitsAreNotDrawnOverPointsEveryBlockGreys) {
    // A alone, on 400..450: its points 11 to 16 are grey, so a rule on every point shows on
    // points 1 to 10 only.
    input.series.removeLast();
    for (std::size_t i = 0; i < kPoints; ++i) {
        input.wideLimits[i] = limits::PointRange{30, 40};
    }
    const CurvesLayout layout = curvesLayout(input);
    const double lastJudged = layout.at(Row::Wide, 445, 0).x();  // A's point 10
    for (const QPolygonF& l : limitLines(renderSvg(input), layout)) {
        for (const QPointF& p : l) {
            EXPECT_LE(p.x(), lastJudged + 0.01);
        }
    }
}

}  // namespace
}  // namespace tavrel::curves

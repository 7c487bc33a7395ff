/*
 * Turns sensitivity rows, a fleet band and limits into one fixed-size drawing, then into SVG or
 * PNG bytes or a written file. curvesLayout first derives the axis ranges from everything that
 * will be drawn, and CurvesLayout::at then maps each frequency and value to a position. Painter
 * works through that one layout, drawing both panels from back to front and then the legend, and
 * asks marksOf which points get a ring. renderSvg and renderImage differ only in the device they
 * hand to paint. encodeCurves picks between them by suffix, and saveCurves writes the result only
 * when encoding succeeded.
 */
#include "CurvesPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace tavrel::curves {

namespace {

// Positions and sizes here are in picture units, which are pixels at scale 1; renderImage enlarges
// them through the painter's transform, so nothing below may depend on the scale.
constexpr int kWidth = 1040;
constexpr int kHeight = 740;
constexpr double kPlotLeft = 84;
constexpr double kPlotRight = 724;
// The panels cover 64 to 334 and 398 to 668 vertically. The 64 units between them hold the upper
// panel's tick labels and the lower panel's caption, so a change to kPlotHeight has to move the
// second top too.
constexpr std::array<double, 2> kPlotTop{64, 398};
constexpr double kPlotHeight = 270;
constexpr double kLegendLeft = 748;
constexpr double kMarkerRadius = 4;
constexpr double kMarkRadius = 8;
constexpr double kHalfSpacing = layout::kPointSpacing / 2.0;

// Told apart by colour-blind readers too; red is kept for what lies outside.
const std::array<QColor, 7> kPalette{QColor(0x00, 0x72, 0xB2), QColor(0x00, 0x9E, 0x73),
                                     QColor(0xCC, 0x79, 0xA7), QColor(0xE6, 0x9F, 0x00),
                                     QColor(0x56, 0xB4, 0xE9), QColor(0x00, 0x00, 0x00),
                                     QColor(0x8C, 0x56, 0x4B)};
// The window greys a point's cells with the application workspace colour.
const QColor kGrey(0xAB, 0xAB, 0xAB);
const QColor kOutside(0xE0, 0x00, 0x00);
const QColor kLimits(0xC0, 0x00, 0x00);
const QColor kBand(0xC8, 0xD4, 0xE3);
const QColor kMedian(0x34, 0x49, 0x5E);
const QColor kGridLine(0xE4, 0xE4, 0xE4);

// Colours repeat after the seventh series: index 7 gets the colour of index 0. The panels and the
// legend both call this with the series' index, which keeps a line and its legend entry in the
// same colour.
QColor colourOf(qsizetype index) {
    return kPalette[static_cast<std::size_t>(index) % kPalette.size()];
}

const std::array<int, kPoints>& values(const CurveSeries& s, Row row) {
    return row == Row::Wide ? s.wide : s.narrow;
}

const RowLimits& limitsOf(const CurvesInput& input, Row row) {
    return row == Row::Wide ? input.wideLimits : input.narrowLimits;
}

// Points into the input's own fleet data, so the result is valid only while the input lives and
// its fleet is left alone. Null means there is no fleet at all; a single point without a spread is
// an empty optional inside the array.
const std::array<std::optional<PointSpread>, kPoints>* spreadOf(const CurvesInput& input, Row row) {
    if (!input.fleet) {
        return nullptr;
    }
    return row == Row::Wide ? &input.fleet->wide : &input.fleet->narrow;
}

/** The frequency the fleet band and the limits are drawn at. */
int referenceBandLow(const CurvesInput& input) {
    // The fleet's band start wins over the first series', and 0 stands in when there is neither,
    // so a caller gets a usable number for an empty input.
    if (input.fleet) {
        return input.fleet->bandLow;
    }
    return input.series.isEmpty() ? 0 : input.series.first().bandLow;
}

// Points count from 1, so point 1 lies exactly at bandLow. The formula must stay the same as
// CurveSeries::frequency, or the band and limits would shift sideways against a series with the
// same bandLow.
double pointFrequency(int bandLow, int point) {
    return bandLow + layout::kPointSpacing * (point - 1);
}

/** A step of 1, 2 or 5 × 10^k that cuts span into about `parts`. */
double niceStep(double span, int parts) {
    // The lower bound keeps log10 away from zero when span is 0. For span 60 in 5 parts, raw is 12
    // and power 10; 10 is too small, so the step is 20. The results are held to at least 1, which
    // keeps every step a whole number.
    const double raw = std::max(span / parts, 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return std::max(m * power, 1.0);
        }
    }
    // Reached when raw lies above 5 times its power of ten: span 48 in 5 parts gives raw 9.6 and
    // power 1, and the step becomes 10.
    return std::max(10 * power, 1.0);
}

QString number(double value) { return QString::number(value, 'g', 6); }

// Sizes are in pixels rather than points, so the text keeps its proportion to the drawing whatever
// resolution the paint device reports.
QFont face(int pixels, bool bold = false) {
    QFont font;
    // A Latin face first; the CJK faces the program installs for captions or file names.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("AR PL UMing CN")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Keeps references to the painter and the input, so both must outlive it. The layout is computed
// once on construction and shared by every drawing step, which is what keeps grid, band, lines and
// rings aligned.
class Painter {
public:
    Painter(QPainter& p, const CurvesInput& input)
        : p_(p), input_(input), layout_(curvesLayout(input)) {}

    void draw() {
        // Painted first because it covers the whole picture; an SVG would otherwise have no
        // background of its own.
        p_.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
        p_.setFont(face(20, true));
        p_.setPen(Qt::black);
        p_.drawText(QRectF(kPlotLeft, 12, kPlotRight - kPlotLeft, 30),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    input_.title.isEmpty() ? QStringLiteral("Sensitivity by frequency point")
                                           : input_.title);
        panel(Row::Wide, QStringLiteral("Sensitivity (wide)"));
        panel(Row::Narrow, QStringLiteral("SensitivityNarrow (narrow)"));
        p_.setFont(face(14));
        p_.setPen(Qt::black);
        p_.drawText(QRectF(kPlotLeft, kHeight - 34, kPlotRight - kPlotLeft, 24), Qt::AlignCenter,
                    QStringLiteral("Frequency (MHz)"));
        legend();
    }

private:
    void panel(Row row, const QString& caption) {
        const int r = static_cast<int>(row);
        const QRectF plot = layout_.plot[static_cast<std::size_t>(r)];
        p_.setPen(Qt::NoPen);
        p_.setBrush(Qt::NoBrush);

        // Where every drawn series is grey, the panel is greyed as the window greys cells.
        std::optional<double> greyFrom;
        // Finds where the shade may start: the latest of the series' first grey points, half a
        // spacing to its left. With two series on the same bandLow, grey from points 11 and 13, it
        // starts just before point 13. One series without grey points clears the result and ends
        // the search, and with no series it stays empty, so no shade is drawn.
        for (const CurveSeries& s : input_.series) {
            const auto first = std::find(s.grey.begin(), s.grey.end(), true);
            if (first == s.grey.end()) {
                greyFrom.reset();
                break;
            }
            const double from =
                s.frequency(static_cast<int>(first - s.grey.begin()) + 1) - kHalfSpacing;
            greyFrom = greyFrom ? std::max(*greyFrom, from) : from;
        }
        if (greyFrom && *greyFrom < layout_.xMax) {
            const double left = std::max(layout_.at(row, *greyFrom, 0).x(), plot.left());
            QColor shade = kGrey;
            shade.setAlphaF(0.35f);
            p_.fillRect(QRectF(left, plot.top(), plot.right() - left, plot.height()), shade);
        }

        // The order is back to front. The band is filled with an opaque colour, so it must come
        // before the limits and the series, and it hides the grid lines beneath it.
        gridAndAxes(row, plot, caption);
        fleet(row);
        limitLines(row);
        for (qsizetype i = 0; i < input_.series.size(); ++i) {
            seriesLine(row, input_.series[i], colourOf(i));
        }
        // A second pass over the series, so that no line of a later series runs over the markers
        // and rings of an earlier one.
        for (qsizetype i = 0; i < input_.series.size(); ++i) {
            seriesPoints(row, input_.series[i], colourOf(i));
        }
    }

    void gridAndAxes(Row row, const QRectF& plot, const QString& caption) {
        const auto r = static_cast<std::size_t>(row);
        p_.setFont(face(12));
        // The step is worked out again from the final axis range and the ticks count up from yMin,
        // so the top edge need not carry a label: a range of 10 to 80 gives step 20 and labels at
        // 10, 30, 50 and 70.
        const double yStep = niceStep(layout_.yMax[r] - layout_.yMin[r], 5);
        for (double v = layout_.yMin[r]; v <= layout_.yMax[r] + 1e-9; v += yStep) {
            const double y = layout_.at(row, layout_.xMin, v).y();
            p_.setPen(QPen(kGridLine, 1));
            p_.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p_.setPen(Qt::black);
            p_.drawText(QRectF(plot.left() - 48, y - 9, 42, 18), Qt::AlignRight | Qt::AlignVCenter,
                        number(v));
        }
        const double xStep = niceStep(layout_.xMax - layout_.xMin, 8);
        // Starts at the first multiple of the step inside the axis, so the labels are round
        // frequencies and not the points' own. With xMin 447 and step 5, the first tick is at 450.
        for (double f = std::ceil(layout_.xMin / xStep) * xStep; f <= layout_.xMax; f += xStep) {
            const double x = layout_.at(row, f, layout_.yMin[r]).x();
            p_.setPen(QPen(kGridLine, 1));
            p_.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p_.setPen(Qt::black);
            p_.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
            p_.drawText(QRectF(x - 30, plot.bottom() + 5, 60, 16), Qt::AlignCenter, number(f));
        }
        p_.setPen(QPen(Qt::black, 1));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(plot);

        p_.setFont(face(15, true));
        p_.drawText(QRectF(plot.left(), plot.top() - 24, plot.width(), 20),
                    Qt::AlignLeft | Qt::AlignVCenter, caption);
        // The origin moves to the panel's middle height and the axes turn a quarter anticlockwise,
        // so a rectangle centred on the origin, as wide as the panel is high, centres text that
        // reads upwards. Without the restore, everything drawn later would be turned as well.
        p_.save();
        p_.setFont(face(13));
        p_.translate(18, plot.center().y());
        p_.rotate(-90);
        p_.drawText(QRectF(-plot.height() / 2, -10, plot.height(), 20), Qt::AlignCenter,
                    QStringLiteral("stored value (0-255)"));
        p_.restore();
    }

    void fleet(Row row) {
        const auto* spread = spreadOf(input_, row);
        if (spread == nullptr) {
            return;
        }
        const int bandLow = input_.fleet->bandLow;
        // One shaded run per stretch of points that have a spread.
        QPolygonF upper;
        QPolygonF lower;
        QPolygonF median;
        // Closes one stretch: the upper edge runs left to right and the lower edge is added in
        // reverse, so the outline does not cross itself. The median goes on top of the fill.
        // Clearing the three polygons starts the next stretch, and the emptiness check makes
        // repeated calls over neighbouring gaps harmless.
        const auto flush = [&] {
            if (!upper.isEmpty()) {
                QPolygonF area = upper;
                for (auto it = lower.crbegin(); it != lower.crend(); ++it) {
                    area << *it;
                }
                p_.setPen(Qt::NoPen);
                p_.setBrush(kBand);
                p_.drawPolygon(area);
                p_.setBrush(Qt::NoBrush);
                p_.setPen(QPen(kMedian, 2));
                p_.drawPolyline(median);
            }
            upper.clear();
            lower.clear();
            median.clear();
        };
        for (int p = 1; p <= kPoints; ++p) {
            const auto& s = (*spread)[static_cast<std::size_t>(p - 1)];
            if (!s) {
                flush();
                continue;
            }
            const double f = pointFrequency(bandLow, p);
            upper << layout_.at(row, f, s->high);
            lower << layout_.at(row, f, s->low);
            median << layout_.at(row, f, s->median);
        }
        // A stretch that reaches the last point meets no gap to end it, so it is drawn here. With
        // spreads at points 1 to 5 and 8 to 16, the first area is drawn at point 6 and the second
        // by this call.
        flush();
    }

    void limitLines(Row row) {
        const RowLimits& limits = limitsOf(input_, row);
        const int bandLow = referenceBandLow(input_);
        QPen pen(kLimits, 1.5, Qt::DashLine);
        p_.setBrush(Qt::NoBrush);
        p_.setPen(pen);
        QPolygonF low;
        QPolygonF high;
        const auto flush = [&] {
            // A lone point's limits still show, as a short bar either side of it.
            if (low.size() == 1) {
                const QPointF step(6, 0);
                low = QPolygonF{low[0] - step, low[0] + step};
                high = QPolygonF{high[0] - step, high[0] + step};
            }
            // low and high gain and lose points together, so testing one is enough for both. As in
            // the fleet band, a point without a range breaks the lines instead of being bridged.
            if (!low.isEmpty()) {
                p_.drawPolyline(low);
                p_.drawPolyline(high);
            }
            low.clear();
            high.clear();
        };
        for (int p = 1; p <= kPoints; ++p) {
            const auto& range = limits[static_cast<std::size_t>(p - 1)];
            if (!range) {
                flush();
                continue;
            }
            const double f = pointFrequency(bandLow, p);
            low << layout_.at(row, f, range->low);
            high << layout_.at(row, f, range->high);
        }
        flush();
    }

    void seriesLine(Row row, const CurveSeries& s, const QColor& colour) {
        const auto& v = values(s, row);
        p_.setBrush(Qt::NoBrush);
        // Draws one segment from each point to the next, stopping before the last point because i
        // + 1 must stay inside the arrays. A segment is grey if either end is: with grey from
        // point 13, the piece from 12 to 13 is already dotted.
        for (int p = 1; p < kPoints; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            const bool grey = s.grey[i] || s.grey[i + 1];
            p_.setPen(grey ? QPen(kGrey, 1.5, Qt::DotLine) : QPen(colour, 2));
            p_.drawLine(layout_.at(row, s.frequency(p), v[i]),
                        layout_.at(row, s.frequency(p + 1), v[i + 1]));
        }
    }

    void seriesPoints(Row row, const CurveSeries& s, const QColor& colour) {
        const auto& v = values(s, row);
        for (int p = 1; p <= kPoints; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            const QPointF c = layout_.at(row, s.frequency(p), v[i]);
            // A grey point becomes a square that keeps the series' colour only in its outline, so
            // its owner can still be told. Skipping the rest agrees with marksOf, which gives no
            // marks for grey points.
            if (s.grey[i]) {
                p_.setPen(QPen(colour, 1));
                p_.setBrush(kGrey);
                p_.drawRect(QRectF(c.x() - kMarkerRadius, c.y() - kMarkerRadius, 2 * kMarkerRadius,
                                   2 * kMarkerRadius));
                continue;
            }
            p_.setPen(Qt::NoPen);
            p_.setBrush(colour);
            p_.drawEllipse(c, kMarkerRadius, kMarkerRadius);
            if (marksOf(input_, s, row, p).any()) {
                p_.setPen(QPen(kOutside, 2));
                p_.setBrush(Qt::NoBrush);
                p_.drawEllipse(c, kMarkRadius, kMarkRadius);
            }
        }
    }

    void legend() {
        double y = kPlotTop[0] - 24;
        const double width = kWidth - kLegendLeft - 12;
        // entry and heading share y and each moves it down by 24, so the order of the calls below
        // is the order on the picture. The save and restore around sample keep its pen and brush
        // from reaching later drawing. Long names are shortened in the middle, which leaves both
        // the start and the end of a file name readable.
        const auto entry = [&](const auto& sample, const QString& text) {
            p_.save();
            sample(QPointF(kLegendLeft + 14, y + 10));
            p_.restore();
            p_.setPen(Qt::black);
            p_.setFont(face(13));
            const QString shown =
                p_.fontMetrics().elidedText(text, Qt::ElideMiddle, static_cast<int>(width - 36));
            p_.drawText(QRectF(kLegendLeft + 34, y, width - 34, 20),
                        Qt::AlignLeft | Qt::AlignVCenter, shown);
            y += 24;
        };
        const auto heading = [&](const QString& text) {
            p_.setPen(Qt::black);
            p_.setFont(face(14, true));
            p_.drawText(QRectF(kLegendLeft, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += 24;
        };

        heading(QStringLiteral("Units"));
        for (qsizetype i = 0; i < input_.series.size(); ++i) {
            const QColor colour = colourOf(i);
            entry(
                [&](QPointF c) {
                    p_.setPen(QPen(colour, 2));
                    p_.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
                    p_.setPen(Qt::NoPen);
                    p_.setBrush(colour);
                    p_.drawEllipse(c, kMarkerRadius, kMarkerRadius);
                },
                input_.series[i].label);
        }
        y += 10;
        heading(QStringLiteral("Key"));
        entry(
            [&](QPointF c) {
                p_.setPen(QPen(Qt::black, 1));
                p_.setBrush(kGrey);
                p_.drawRect(QRectF(c.x() - kMarkerRadius, c.y() - kMarkerRadius, 2 * kMarkerRadius,
                                   2 * kMarkerRadius));
            },
            QStringLiteral("grey: at or above BandHigh"));
        // The key lists the band, the limits and the ring only when the input can produce them, so
        // the entries below depend on the same data as the panels.
        if (input_.fleet) {
            entry(
                [&](QPointF c) {
                    p_.setPen(Qt::NoPen);
                    p_.setBrush(kBand);
                    p_.drawRect(QRectF(c.x() - 12, c.y() - 7, 24, 14));
                    p_.setPen(QPen(kMedian, 2));
                    p_.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
                },
                QStringLiteral("fleet median, 5-95 % (%1 units)").arg(input_.fleet->units));
        }
        const bool anyLimits = std::any_of(input_.wideLimits.begin(), input_.wideLimits.end(),
                                           [](const auto& r) { return r.has_value(); }) ||
                               std::any_of(input_.narrowLimits.begin(), input_.narrowLimits.end(),
                                           [](const auto& r) { return r.has_value(); });
        if (anyLimits) {
            entry(
                [&](QPointF c) {
                    p_.setPen(QPen(kLimits, 1.5, Qt::DashLine));
                    p_.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
                },
                QStringLiteral("limits"));
        }
        // A ring needs a fleet or at least one limit to be judged against, and the wording names
        // whichever of the two is present.
        if (input_.fleet || anyLimits) {
            entry(
                [&](QPointF c) {
                    p_.setPen(QPen(kOutside, 2));
                    p_.setBrush(Qt::NoBrush);
                    p_.drawEllipse(c, kMarkRadius, kMarkRadius);
                },
                input_.fleet && anyLimits ? QStringLiteral("outside the fleet band or limits")
                : input_.fleet            ? QStringLiteral("outside the fleet band")
                                          : QStringLiteral("outside the limits"));
        }
    }

    QPainter& p_;
    const CurvesInput& input_;
    CurvesLayout layout_;
};

void paint(QPainter& painter, const CurvesInput& input) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Painter(painter, input).draw();
}

}  // namespace

// The range test comes before the grey lookup in the same condition, so an index made from point 0
// or 17 is never used. The two judgements are independent and both bounds are inclusive: with a
// range of 40 to 60, the value 60 is unmarked and 61 is marked. A point without a spread or range
// is not judged on that count.
PointMarks marksOf(const CurvesInput& input, const CurveSeries& series, Row row, int point) {
    PointMarks marks;
    const auto i = static_cast<std::size_t>(point - 1);
    if (point < 1 || point > kPoints || series.grey[i]) {
        return marks;
    }
    const int value = values(series, row)[i];
    if (const auto* spread = spreadOf(input, row); spread != nullptr && (*spread)[i]) {
        marks.outsideFleet = value < (*spread)[i]->low || value > (*spread)[i]->high;
    }
    if (const auto& range = limitsOf(input, row)[i]) {
        marks.outsideLimits = value < range->low || value > range->high;
    }
    return marks;
}

// Linear in both directions, with the value measured up from the bottom edge because painter
// coordinates grow downwards. In the upper panel with values 10 to 80, 45 is halfway and lands at
// 334 − 135 = 199. Nothing is clamped, and the divisions rely on curvesLayout making each range
// wider than zero.
QPointF CurvesLayout::at(Row row, double frequency, double value) const {
    const auto r = static_cast<std::size_t>(row);
    const QRectF& area = plot[r];
    return {area.left() + (frequency - xMin) / (xMax - xMin) * area.width(),
            area.bottom() - (value - yMin[r]) / (yMax[r] - yMin[r]) * area.height()};
}

CurvesLayout curvesLayout(const CurvesInput& input) {
    CurvesLayout layout;
    layout.size = QSize(kWidth, kHeight);
    for (std::size_t r = 0; r < 2; ++r) {
        layout.plot[r] = QRectF(kPlotLeft, kPlotTop[r], kPlotRight - kPlotLeft, kPlotHeight);
    }

    // The axis spans every drawn point, half a point's spacing beyond the outer ones.
    std::optional<double> low;
    std::optional<double> high;
    // Widens the range by one whole band, from its first point to its last. The first call finds
    // both ends empty and so sets them; bands starting at 400 and 440 together run from 400 to the
    // last point of the second.
    const auto spanFrequency = [&](double bandLow) {
        low = std::min(low.value_or(bandLow), bandLow);
        high = std::max(high.value_or(bandLow), pointFrequency(static_cast<int>(bandLow), kPoints));
    };
    for (const CurveSeries& s : input.series) {
        spanFrequency(s.bandLow);
    }
    // Takes in the fleet's band, which may start elsewhere than the series'. The empty-series case
    // makes sure at least one call happens, since low and high are dereferenced right after.
    if (input.fleet || input.series.isEmpty()) {
        spanFrequency(referenceBandLow(input));
    }
    layout.xMin = *low - kHalfSpacing;
    layout.xMax = *high + kHalfSpacing;

    for (const Row row : {Row::Wide, Row::Narrow}) {
        const auto r = static_cast<std::size_t>(row);
        std::optional<double> vMin;
        std::optional<double> vMax;
        const auto take = [&](double v) {
            vMin = std::min(vMin.value_or(v), v);
            vMax = std::max(vMax.value_or(v), v);
        };
        // Grey points count here too, because they are still drawn and have to fit in the panel.
        // Each row gets its own range, so the two panels may have different value scales.
        for (const CurveSeries& s : input.series) {
            for (const int v : values(s, row)) {
                take(v);
            }
        }
        if (const auto* spread = spreadOf(input, row)) {
            for (const auto& s : *spread) {
                if (s) {
                    take(s->low);
                    take(s->high);
                }
            }
        }
        for (const auto& range : limitsOf(input, row)) {
            if (range) {
                take(range->low);
                take(range->high);
            }
        }
        // With nothing to draw, the range starts as 0 to 1. Any span under 10 is widened by 5 each
        // way, so a flat row at 100 becomes 95 to 105 and ends up with an axis of 94 to 106 rather
        // than one of no height.
        double bottom = vMin.value_or(0);
        double top = vMax.value_or(1);
        if (top - bottom < 10) {
            bottom -= 5;
            top += 5;
        }
        // Rounds both ends outwards to whole steps, then adds a step at an end with less than a
        // quarter step to spare. Values from 20 to 68 give step 10 and first 20 to 70; 70 is only
        // 2 above the top and 20 touches the bottom, so the axis becomes 10 to 80.
        const double step = niceStep(top - bottom, 5);
        layout.yMin[r] = std::floor(bottom / step) * step;
        layout.yMax[r] = std::ceil(top / step) * step;
        // Room above and below, so a marked point's ring stays inside the panel.
        if (layout.yMax[r] - top < step / 4) {
            layout.yMax[r] += step;
        }
        if (bottom - layout.yMin[r] < step / 4) {
            layout.yMin[r] -= step;
        }
    }
    return layout;
}

QByteArray renderSvg(const CurvesInput& input) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    // The device, size, view box and resolution have to be set before a painter starts on the
    // generator, which does not accept changes to them while it is painting.
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kWidth, kHeight));
    svg.setViewBox(QRect(0, 0, kWidth, kHeight));
    svg.setResolution(96);
    svg.setTitle(input.title.isEmpty() ? QStringLiteral("Sensitivity by frequency point")
                                       : input.title);
    // Qt's default description names Qt; ours says what the picture shows.
    svg.setDescription(QStringLiteral("Sensitivity and SensitivityNarrow per frequency point"));
    {
        // The inner scope ends the painter before bytes is returned: the generator completes the
        // document only when painting ends.
        QPainter painter(&svg);
        paint(painter, input);
    }
    return bytes;
}

// At scale 2 the image is 2080 by 1480 pixels, while the drawing code still works in 1040 by 740
// units. The stored resolution grows with the scale, so the physical size stays the same and only
// the detail increases. A scale of 0 would give a null image.
QImage renderImage(const CurvesInput& input, int scale) {
    QImage image(kWidth * scale, kHeight * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // 96 dots per inch, as the SVG says, so text has the same size in both.
    image.setDotsPerMeterX(qRound(96 * scale / 0.0254));
    image.setDotsPerMeterY(qRound(96 * scale / 0.0254));
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        paint(painter, input);
    }
    return image;
}

// Only the part after the last dot counts, in either case, so "unit.a.PNG" is encoded as PNG. The
// path is not opened here; it serves for the suffix and the error text. Callers must check ok()
// before using the bytes.
EncodedPicture encodeCurves(const CurvesInput& input, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    EncodedPicture picture;
    if (suffix == QLatin1String("svg")) {
        picture.bytes = renderSvg(input);
    } else if (suffix == QLatin1String("png")) {
        QBuffer buffer(&picture.bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !renderImage(input).save(&buffer, "PNG")) {
            picture.error = QStringLiteral("%1: the PNG could not be made").arg(path);
        }
    } else {
        picture.error = QStringLiteral("%1: the picture is .svg or .png").arg(path);
    }
    return picture;
}

// Encoding comes first, so an unknown suffix or a failed PNG returns before the target is touched.
std::optional<QString> saveCurves(const CurvesInput& input, const QString& path) {
    const EncodedPicture picture = encodeCurves(input, path);
    if (!picture.ok()) {
        return picture.error;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only at commit, so a failed open or a short write leaves an
    // existing file as it was. The byte count is compared because a write may take fewer bytes
    // than asked without reporting −1.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size() ||
        !file.commit()) {
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    return std::nullopt;
}

}  // namespace tavrel::curves

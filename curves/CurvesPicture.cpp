/*
 * Draws a chart of two stacked panels, wide and narrow sensitivity against frequency, with a
 * legend beside them, as SVG or as a raster image. Both outputs run the same drawing code in the
 * same 1040 by 740 units, so they show the same picture. The axis ranges, ticks and number of
 * named series are worked out first, and the drawing then maps frequencies and values through that
 * layout. Styles, limit bands and marks are derived afresh from the input whenever they are
 * needed, which keeps panels and legend in agreement as long as the input does not change during a
 * drawing.
 */
#include "CurvesPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace tavrel::curves {

namespace {

constexpr int kWidth = 1040;
constexpr int kHeight = 740;
constexpr double kPlotLeft = 84;
constexpr double kPlotRight = 724;
// The panels cover 64 to 334 and 398 to 668 down the page. The 64 units between them hold the
// upper panel's tick labels and the lower panel's caption, so a change to one top or to the height
// must leave room for both.
constexpr std::array<double, 2> kPlotTop{64, 398};
constexpr double kPlotHeight = 270;
constexpr double kLegendLeft = 748;
constexpr double kLegendTop = kPlotTop[0] - 24;
constexpr double kLegendBottom = kHeight - 8;
constexpr double kLegendRow = 24;
constexpr double kLegendGap = 10;
constexpr double kMarkerRadius = 4;
constexpr double kRestRadius = 2.5;
constexpr double kMarkRadius = 8;
constexpr double kHalfSpacing = layout::kPointSpacing / 2.0;
// Bands whose limits the key names one by one; more are named together.
constexpr int kNamedLimitBands = 3;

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
// The series the legend does not name: one muted colour, neither grey nor red.
const QColor kRest(0x9A, 0x8C, 0xB0);
constexpr std::array<Marker, 3> kMarkers{Marker::Circle, Marker::Triangle, Marker::Diamond};
// Told apart from one another in black and white too.
const std::array<QList<qreal>, kNamedLimitBands> kLimitDashes{
    QList<qreal>{4, 2}, QList<qreal>{1.2, 1.6}, QList<qreal>{6, 2, 1.2, 2}};

const std::array<int, kPoints>& values(const CurveSeries& s, Row row) {
    return row == Row::Wide ? s.wide : s.narrow;
}

const RowLimits& limitsOf(const CurvesInput& input, Row row) {
    return row == Row::Wide ? input.wideLimits : input.narrowLimits;
}

const std::array<std::optional<PointSpread>, kPoints>* spreadOf(const CurvesInput& input, Row row) {
    // Null only when there is no fleet at all. With a fleet, single points may still be empty, so
    // callers test the pointer and then the point.
    if (!input.fleet) {
        return nullptr;
    }
    return row == Row::Wide ? &input.fleet->wide : &input.fleet->narrow;
}

/** The frequency the fleet band is drawn at. */
int referenceBandLow(const CurvesInput& input) {
    if (input.fleet) {
        return input.fleet->bandLow;
    }
    return input.series.isEmpty() ? 0 : input.series.first().bandLow;
}

bool fleetDrawn(const CurvesInput& input) { return input.fleet && input.fleet->units > 0; }

/** A rule names a point by its number: on each band it lies at that band's own frequency. */
struct LimitBand {
    int bandLow = 0;
    /** Per row and point: the limits apply there, and some series of the band judges it. */
    std::array<std::array<bool, kPoints>, 2> drawn{};
    bool any() const {
        for (const auto& row : drawn) {
            if (std::find(row.begin(), row.end(), true) != row.end()) {
                return true;
            }
        }
        return false;
    }
};

/** The bands whose limits are drawn, in the order their first series comes. */
QList<LimitBand> limitBands(const CurvesInput& input) {
    QList<LimitBand> bands;
    // Finds the entry for a band or appends a new one. The reference holds only until the next
    // call, because appending may move the list's elements.
    const auto bandOf = [&](int bandLow) -> LimitBand& {
        for (LimitBand& b : bands) {
            if (b.bandLow == bandLow) {
                return b;
            }
        }
        bands.append(LimitBand{bandLow, {}});
        return bands.last();
    };
    for (const Row row : {Row::Wide, Row::Narrow}) {
        const auto r = static_cast<std::size_t>(row);
        const RowLimits& limits = limitsOf(input, row);
        for (const CurveSeries& s : input.series) {
            LimitBand& band = bandOf(s.bandLow);
            for (std::size_t i = 0; i < kPoints; ++i) {
                // Collected over the series of a band: with two series on one band, a point grey
                // in only one of them still gets its limits, and a point grey in both gets none.
                band.drawn[r][i] = band.drawn[r][i] || (limits[i] && !s.grey[i]);
            }
        }
        // The fleet alone: its band, where it holds a spread.
        if (input.series.isEmpty() && fleetDrawn(input)) {
            LimitBand& band = bandOf(input.fleet->bandLow);
            const auto& spread = *spreadOf(input, row);
            for (std::size_t i = 0; i < kPoints; ++i) {
                band.drawn[r][i] = limits[i] && spread[i];
            }
        }
    }
    // A band without a single drawn point would otherwise take a key entry and a dash pattern for
    // lines that appear nowhere.
    bands.removeIf([](const LimitBand& b) { return !b.any(); });
    return bands;
}

/** The key's entries after grey: the fleet, the limits (one a band), the rings. */
int keyEntries(const CurvesInput& input) {
    // Must count exactly what legend() draws under the key heading, since namedSeriesOf reserves
    // height by it. A drawn fleet with limits on five bands gives 1 for grey, 1 for the fleet, 4
    // for the limits (three named, one for the rest) and 1 for the rings: 7.
    const qsizetype bands = limitBands(input).size();
    int entries = 1;  // grey
    entries += fleetDrawn(input) ? 1 : 0;
    entries += static_cast<int>(bands <= kNamedLimitBands ? bands : kNamedLimitBands + 1);
    entries += fleetDrawn(input) || bands > 0 ? 1 : 0;
    return entries;
}

/** How many series the legend names: each needs a row and a colour and marker of its own. */
int namedSeriesOf(const CurvesInput& input) {
    const auto count = static_cast<int>(input.series.size());
    if (count == 0) {
        return 0;
    }
    // The extra 1 is the key's own heading. With 7 entries the key takes 24 * 8 = 192 units; of
    // the 692 between legend top and bottom, 692 - 24 - 10 - 192 = 466 remain for series, which is
    // 19 rows.
    const double key = kLegendRow * (1 + keyEntries(input));
    const int rows =
        static_cast<int>((kLegendBottom - kLegendTop - kLegendRow - kLegendGap - key) / kLegendRow);
    const int looks = static_cast<int>(kPalette.size() * kMarkers.size());
    // Seven colours times three markers give 21 different looks, so that is the most that can be
    // named even when more rows are free.
    if (count <= std::min(rows, looks)) {
        return count;
    }
    // One row says how many more there are.
    return std::max(0, std::min(looks, rows - 1));
}

/** A step of 1, 2 or 5 × 10^k that cuts span into about `parts`. */
double niceStep(double span, int parts) {
    // The lower bound keeps log10 away from zero when span is 0. A span of 43 in 5 parts gives
    // 8.6: 1, 2 and 5 are too small, so the step is 10. A span of 200 gives 40, and the step is
    // 50. Steps never go below 1.
    const double raw = std::max(span / parts, 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return std::max(m * power, 1.0);
        }
    }
    return std::max(10 * power, 1.0);
}

QString number(double value) { return QString::number(value, 'g', 6); }

QFont face(int pixels, bool bold = false) {
    QFont font;
    // A Latin face first; the CJK faces the program installs for captions or file names.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("AR PL UMing CN")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Draws one picture through a painter that the caller has set up and later ends. It keeps
// references to the painter and the input, so both must outlive it, while the layout is computed
// once on construction. Pen, brush and font stay as the last drawing left them; a method that
// draws therefore sets those it depends on rather than counting on the state before it.
class Painter {
public:
    Painter(QPainter& p, const CurvesInput& input)
        : p_(p), input_(input), layout_(curvesLayout(input)) {}

    void draw() {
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
        for (const CurveSeries& s : input_.series) {
            const auto first = std::find(s.grey.begin(), s.grey.end(), true);
            if (first == s.grey.end()) {
                greyFrom.reset();
                break;
            }
            // The shade starts half a spacing before a series' first grey point and runs to the
            // panel's right edge. The latest start wins: with first grey points at 460 and 470 it
            // starts half a spacing below 470, since one series is still judged at 460. One series
            // without grey points cancels the shade.
            const double from =
                s.frequency(static_cast<int>(first - s.grey.begin()) + 1) - kHalfSpacing;
            greyFrom = greyFrom ? std::max(*greyFrom, from) : from;
        }
        if (greyFrom && *greyFrom < layout_.xMax) {
            // Kept from starting left of the panel, where it would cover the value labels.
            const double left = std::max(layout_.at(row, *greyFrom, 0).x(), plot.left());
            QColor shade = kGrey;
            shade.setAlphaF(0.35f);
            p_.fillRect(QRectF(left, plot.top(), plot.right() - left, plot.height()), shade);
        }

        // The order is the stacking: shade, grid, fleet band, limits, then the series. The fleet
        // band is opaque, so drawn any later it would hide the limits or the curves.
        gridAndAxes(row, plot, caption);
        fleet(row);
        limitLines(row);
        // The unnamed series beneath, so the named ones stay in sight.
        for (const bool named : {false, true}) {
            // Lines of the whole group come before its points, so that no line crosses another
            // series' marker.
            for (qsizetype i = 0; i < input_.series.size(); ++i) {
                if (seriesStyle(input_, i).named == named) {
                    seriesLine(row, input_.series[i], seriesStyle(input_, i));
                }
            }
            for (qsizetype i = 0; i < input_.series.size(); ++i) {
                if (seriesStyle(input_, i).named == named) {
                    seriesPoints(row, input_.series[i], seriesStyle(input_, i));
                }
            }
        }
    }

    // Draws with the pen and brush in force. Triangle and diamond reach 1.3 times the radius: 5.2
    // units for a named series' radius of 4, still within the ring of radius 8 drawn round a
    // marked point.
    void marker(QPointF c, Marker shape, double radius) {
        switch (shape) {
            case Marker::Circle:
                p_.drawEllipse(c, radius, radius);
                return;
            case Marker::Triangle: {
                const double r = radius * 1.3;
                p_.drawPolygon(QPolygonF{c + QPointF(0, -r), c + QPointF(r * 0.9, r * 0.6),
                                         c + QPointF(-r * 0.9, r * 0.6)});
                return;
            }
            case Marker::Diamond: {
                const double r = radius * 1.3;
                p_.drawPolygon(QPolygonF{c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r),
                                         c + QPointF(-r, 0)});
                return;
            }
        }
    }

    void gridAndAxes(Row row, const QRectF& plot, const QString& caption) {
        const auto r = static_cast<std::size_t>(row);
        p_.setFont(face(12));
        for (const double v : layout_.yTicks[r]) {
            // Only y is used here, and only x in the loop below; the other coordinate passed to
            // at() just has to be a valid one.
            const double y = layout_.at(row, layout_.xMin, v).y();
            p_.setPen(QPen(kGridLine, 1));
            p_.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p_.setPen(Qt::black);
            p_.drawText(QRectF(plot.left() - 48, y - 9, 42, 18), Qt::AlignRight | Qt::AlignVCenter,
                        number(v));
        }
        const double xStep = niceStep(layout_.xMax - layout_.xMin, 8);
        // Starts at the first multiple of the step inside the axis. With an axis from 393 to 477
        // the step is 20, and the labels fall on 400, 420, 440 and 460 instead of counting from
        // 393.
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
        p_.save();
        p_.setFont(face(13));
        // The origin moves to the middle of the panel's height and the axes turn a quarter left,
        // so the text rectangle's width runs along the panel's height. Without the restore
        // afterwards, everything drawn later would be turned too.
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
        // Closes the current run. The upper edge is followed left to right and the lower edge back
        // from right to left, which makes one outline that does not cross itself. The median goes
        // on last, over the shading, and the three lists are emptied for the next run.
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
            const double f = fields::pointFrequency(bandLow, p);
            upper << layout_.at(row, f, s->high);
            lower << layout_.at(row, f, s->low);
            median << layout_.at(row, f, s->median);
        }
        // A run that reaches the last point meets no gap to close it, so it is closed here.
        flush();
    }

    void limitLines(Row row) {
        const RowLimits& limits = limitsOf(input_, row);
        const auto r = static_cast<std::size_t>(row);
        const QList<LimitBand> bands = limitBands(input_);
        for (qsizetype b = 0; b < bands.size(); ++b) {
            QPen pen(kLimits, 1.5);
            // Dash lengths count in pen widths: 4 and 2 at width 1.5 are 6 units drawn and 3 left
            // open. From the fourth band on the patterns repeat, index 3 taking pattern 0 again.
            // legend() picks by the same index, so its samples match the lines.
            pen.setDashPattern(kLimitDashes[static_cast<std::size_t>(b) % kLimitDashes.size()]);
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
                if (!low.isEmpty()) {
                    p_.drawPolyline(low);
                    p_.drawPolyline(high);
                }
                low.clear();
                high.clear();
            };
            for (int p = 1; p <= kPoints; ++p) {
                const auto i = static_cast<std::size_t>(p - 1);
                if (!bands[b].drawn[r][i]) {
                    flush();
                    continue;
                }
                const double f = fields::pointFrequency(bands[b].bandLow, p);
                // The limits hold a value here, because limitBands marks a point as drawn only
                // where they do.
                low << layout_.at(row, f, limits[i]->low);
                high << layout_.at(row, f, limits[i]->high);
            }
            flush();
        }
    }

    void seriesLine(Row row, const CurveSeries& s, const SeriesStyle& style) {
        const auto& v = values(s, row);
        p_.setBrush(Qt::NoBrush);
        for (int p = 1; p < kPoints; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            // One grey end is enough: the segment between the last judged point and the first grey
            // one is already dotted.
            const bool grey = s.grey[i] || s.grey[i + 1];
            p_.setPen(grey ? QPen(kGrey, style.named ? 1.5 : 1, Qt::DotLine)
                           : QPen(style.colour, style.named ? 2 : 1));
            p_.drawLine(layout_.at(row, s.frequency(p), v[i]),
                        layout_.at(row, s.frequency(p + 1), v[i + 1]));
        }
    }

    void seriesPoints(Row row, const CurveSeries& s, const SeriesStyle& style) {
        const auto& v = values(s, row);
        const double radius = style.named ? kMarkerRadius : kRestRadius;
        for (int p = 1; p <= kPoints; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            const QPointF c = layout_.at(row, s.frequency(p), v[i]);
            // Grey points become squares, a shape the series markers do not use, outlined in the
            // series' colour so that the unit can still be told. They are skipped before the ring,
            // in line with marksOf, which marks no grey point.
            if (s.grey[i]) {
                p_.setPen(QPen(style.colour, 1));
                p_.setBrush(kGrey);
                p_.drawRect(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));
                continue;
            }
            p_.setPen(Qt::NoPen);
            p_.setBrush(style.colour);
            marker(c, style.marker, radius);
            if (marksOf(input_, s, row, p).any()) {
                p_.setPen(QPen(kOutside, 2));
                p_.setBrush(Qt::NoBrush);
                p_.drawEllipse(c, kMarkRadius, kMarkRadius);
            }
        }
    }

    void legend() {
        double y = kLegendTop;
        const double width = kWidth - kLegendLeft - 12;
        // Draws one row and moves y down to the next, so the order of the calls is the order on
        // the page. The sample gets the centre of its picture, and save and restore keep its pen
        // and brush from leaking into the text.
        const auto entry = [&](const auto& sample, const QString& text) {
            p_.save();
            sample(QPointF(kLegendLeft + 14, y + 10));
            p_.restore();
            p_.setPen(Qt::black);
            p_.setFont(face(13));
            // Long labels lose their middle, not their end, so names that differ only at the start
            // or the end stay distinct.
            const QString shown =
                p_.fontMetrics().elidedText(text, Qt::ElideMiddle, static_cast<int>(width - 36));
            p_.drawText(QRectF(kLegendLeft + 34, y, width - 34, 20),
                        Qt::AlignLeft | Qt::AlignVCenter, shown);
            y += kLegendRow;
        };
        const auto heading = [&](const QString& text) {
            p_.setPen(Qt::black);
            p_.setFont(face(14, true));
            p_.drawText(QRectF(kLegendLeft, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += kLegendRow;
        };
        const auto lineSample = [&](const SeriesStyle& style) {
            // The style is captured by value because this function is returned and runs after the
            // parameter it came from has gone.
            return [&, style](QPointF c) {
                p_.setPen(QPen(style.colour, style.named ? 2 : 1));
                p_.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
                p_.setPen(Qt::NoPen);
                p_.setBrush(style.colour);
                marker(c, style.marker, style.named ? kMarkerRadius : kRestRadius);
            };
        };

        if (!input_.series.isEmpty()) {
            heading(QStringLiteral("Units"));
            const int named = layout_.namedSeries;
            // The layout's count comes from the same function that seriesStyle asks, so the rows
            // listed here are the very series drawn with a look of their own.
            for (qsizetype i = 0; i < named; ++i) {
                entry(lineSample(seriesStyle(input_, i)), input_.series[i].label);
            }
            if (named < input_.series.size()) {
                // The first index past the named ones gets the shared muted style, which is what
                // this row has to show.
                entry(lineSample(seriesStyle(input_, named)),
                      QStringLiteral("and %1 more units, not named")
                          .arg(input_.series.size() - named));
            }
            y += kLegendGap;
        }
        heading(QStringLiteral("Key"));
        entry(
            [&](QPointF c) {
                p_.setPen(QPen(Qt::black, 1));
                p_.setBrush(kGrey);
                p_.drawRect(QRectF(c.x() - kMarkerRadius, c.y() - kMarkerRadius, 2 * kMarkerRadius,
                                   2 * kMarkerRadius));
            },
            QStringLiteral("grey: at or above BandHigh"));
        if (fleetDrawn(input_)) {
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
        const QList<LimitBand> bands = limitBands(input_);
        // Goes one past the named bands at most. Five bands give three rows with their BandLow and
        // a fourth reading "limits on 2 more BandLows"; that fourth row shows the dash of the
        // fourth band, while the fifth band is drawn with the next pattern.
        for (qsizetype b = 0; b < bands.size() && b <= kNamedLimitBands; ++b) {
            const bool others = b == kNamedLimitBands;
            entry(
                [&](QPointF c) {
                    QPen pen(kLimits, 1.5);
                    pen.setDashPattern(
                        kLimitDashes[static_cast<std::size_t>(b) % kLimitDashes.size()]);
                    p_.setPen(pen);
                    p_.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
                },
                bands.size() == 1 ? QStringLiteral("limits")
                : others          ? QStringLiteral("limits on %1 more BandLows")
                               .arg(bands.size() - kNamedLimitBands)
                         : QStringLiteral("limits, BandLow %1 MHz").arg(bands[b].bandLow));
        }
        // The same condition as in keyEntries; if one changes, the other has to follow or the
        // reserved height is wrong.
        if (fleetDrawn(input_) || !bands.isEmpty()) {
            entry(
                [&](QPointF c) {
                    p_.setPen(QPen(kOutside, 2));
                    p_.setBrush(Qt::NoBrush);
                    p_.drawEllipse(c, kMarkRadius, kMarkRadius);
                },
                fleetDrawn(input_) && !bands.isEmpty()
                    ? QStringLiteral("outside the fleet band or limits")
                : fleetDrawn(input_) ? QStringLiteral("outside the fleet band")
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

// The look depends on the position in the input alone. Colours run out first, then the marker
// changes: index 6 is the last colour with a circle, 7 the first colour with a triangle, 20 the
// last colour with a diamond. As at most 21 series are named, no two of them look alike.
SeriesStyle seriesStyle(const CurvesInput& input, qsizetype index) {
    if (index >= namedSeriesOf(input)) {
        return {kRest, Marker::Circle, false};
    }
    const auto i = static_cast<std::size_t>(index);
    return {kPalette[i % kPalette.size()], kMarkers[(i / kPalette.size()) % kMarkers.size()], true};
}

PointMarks marksOf(const CurvesInput& input, const CurveSeries& series, Row row, int point) {
    PointMarks marks;
    // For point 0 this wraps to a huge number, but the range test below comes first in its
    // condition and returns before the index is used.
    const auto i = static_cast<std::size_t>(point - 1);
    if (point < 1 || point > kPoints || series.grey[i]) {
        return marks;
    }
    const int value = values(series, row)[i];
    // A point number is another frequency on another band: the fleet judges its own band only.
    if (const auto* spread = spreadOf(input, row);
        spread != nullptr && (*spread)[i] && series.bandLow == input.fleet->bandLow) {
        // Both ends belong to the band: a value equal to low or high is not marked.
        marks.outsideFleet = value < (*spread)[i]->low || value > (*spread)[i]->high;
    }
    // Limits go by point number, so unlike the fleet they judge a series on any band.
    if (const auto& range = limitsOf(input, row)[i]) {
        marks.outsideLimits = value < range->low || value > range->high;
    }
    return marks;
}

// Maps linearly into the panel, with y reversed because the page counts downwards. In the upper
// panel, on an axis from 400 to 480, 420 lies at 84 + 0.25 * 640 = 244; on values from 100 to 200,
// 150 lies at 334 - 0.5 * 270 = 199. Both axes need a length above zero, which curvesLayout
// provides.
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
    const auto spanFrequency = [&](int bandLow) {
        const double first = fields::pointFrequency(bandLow, 1);
        const double last = fields::pointFrequency(bandLow, kPoints);
        // The first call finds both ends empty and takes its own; later calls can only widen the
        // axis.
        low = std::min(low.value_or(first), first);
        high = std::max(high.value_or(first), last);
    };
    for (const CurveSeries& s : input.series) {
        spanFrequency(s.bandLow);
    }
    // The fleet may sit on a band that no series uses, so its own span is added. With neither
    // fleet nor series the span of band 0 stands in, so that low and high hold a value when read
    // below.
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
        for (const CurveSeries& s : input.series) {
            // Grey points count too: they are not judged, but they are drawn and must lie inside
            // the panel.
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
        // Limits widen the axis wherever they are set, even at points where limitBands draws no
        // line.
        for (const auto& range : limitsOf(input, row)) {
            if (range) {
                take(range->low);
                take(range->high);
            }
        }
        double bottom = vMin.value_or(0);
        double top = vMax.value_or(1);
        // Nearly equal values get 5 more on each side, so a flat curve at 120 is shown on at least
        // 115 to 125 rather than on an axis of no height.
        if (top - bottom < 10) {
            bottom -= 5;
            top += 5;
        }
        const double step = niceStep(top - bottom, 5);
        // Both ends move outwards to multiples of the step. Values from 100 to 143 give step 10
        // and an axis from 100 to 150. The top has 7 to spare and stays; the bottom has 0, less
        // than a quarter step, and drops to 90. That makes 6 steps and so 7 ticks, 90 to 150.
        layout.yMin[r] = std::floor(bottom / step) * step;
        layout.yMax[r] = std::ceil(top / step) * step;
        // Room above and below, so a marked point's ring stays inside the panel.
        if (layout.yMax[r] - top < step / 4) {
            layout.yMax[r] += step;
        }
        if (bottom - layout.yMin[r] < step / 4) {
            layout.yMin[r] -= step;
        }
        // Counted, not summed, so the top tick is never lost to rounding.
        const int ticks = static_cast<int>(std::lround((layout.yMax[r] - layout.yMin[r]) / step));
        for (int k = 0; k <= ticks; ++k) {
            layout.yTicks[r].append(k == ticks ? layout.yMax[r] : layout.yMin[r] + step * k);
        }
    }
    layout.namedSeries = namedSeriesOf(input);
    return layout;
}

QByteArray renderSvg(const CurvesInput& input) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kWidth, kHeight));
    svg.setViewBox(QRect(0, 0, kWidth, kHeight));
    svg.setResolution(96);
    svg.setTitle(input.title.isEmpty() ? QStringLiteral("Sensitivity by frequency point")
                                       : input.title);
    // Qt's default description names Qt; ours says what the picture shows.
    svg.setDescription(QStringLiteral("Sensitivity and SensitivityNarrow per frequency point"));
    {
        // The generator completes the document when its painter ends, so this block has to close
        // before the bytes are returned.
        QPainter painter(&svg);
        paint(painter, input);
    }
    return bytes;
}

// The drawing keeps its own units and the painter enlarges them, so scale 2 gives 2080 by 1480
// pixels with the same proportions. The scale has to be at least 1: at 0 the image is null and
// nothing can be drawn on it.
QImage renderImage(const CurvesInput& input, int scale) {
    QImage image(kWidth * scale, kHeight * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // 96 dots per inch, as the SVG says, so text has the same size in both.
    image.setDotsPerMeterX(qRound(96 * scale / 0.0254));
    image.setDotsPerMeterY(qRound(96 * scale / 0.0254));
    {
        // The inner block ends the painter before the image is handed out.
        QPainter painter(&image);
        painter.scale(scale, scale);
        paint(painter, input);
    }
    return image;
}

// Chooses the format by the text after the path's last dot, in either case, so "a.b.PNG" makes a
// PNG. The path serves only for that and for the messages; no file is opened here. On failure the
// error is set and the bytes may be empty or incomplete, so callers have to look at the error
// first.
EncodedPicture encodeCurves(const CurvesInput& input, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    EncodedPicture picture;
    if (suffix == QLatin1String("svg")) {
        picture.bytes = renderSvg(input);
    } else if (suffix == QLatin1String("png")) {
        QBuffer buffer(&picture.bytes);
        // The buffer writes straight into the result's bytes. A save that fails, as it does for a
        // null image, is reported like a buffer that does not open.
        if (!buffer.open(QIODevice::WriteOnly) || !renderImage(input).save(&buffer, "PNG")) {
            picture.error = QStringLiteral("%1: the PNG could not be made").arg(path);
        }
    } else {
        picture.error = QStringLiteral("%1: the picture is .svg or .png").arg(path);
    }
    return picture;
}

}  // namespace tavrel::curves

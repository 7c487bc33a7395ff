#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

#include "CurveSeries.h"
#include "FleetBand.h"
#include "LimitJudge.h"

// The sensitivity curves as a picture: both rows of each series against the frequency points, in
// two panels (Sensitivity above, SensitivityNarrow below), with the fleet's band and the limits
// behind them. Drawn with QPainter alone, onto an SVG generator or an image, so the same input
// gives the same bytes. plot and the unit report use it.
namespace tavrel::curves {

enum class Row { Wide = 0, Narrow = 1 };

using RowLimits = std::array<std::optional<limits::PointRange>, kPoints>;

struct CurvesInput {
    QString title;
    QList<CurveSeries> series;
    std::optional<FleetBand> fleet;
    /**
     * Per point of each row, as a rule names points: each is drawn at the frequencies of each
     * band drawn (every series' BandLow, or the fleet's without a series), over the points of
     * that band some series does not grey.
     */
    RowLimits wideLimits{};
    RowLimits narrowLimits{};
};

/** Why a point of a series is marked. */
struct PointMarks {
    bool outsideFleet = false;
    bool outsideLimits = false;
    bool any() const { return outsideFleet || outsideLimits; }
};

/** Marks for point p (1..16) of a row of a series; grey points are never marked. */
PointMarks marksOf(const CurvesInput& input, const CurveSeries& series, Row row, int point);

/** The shape of a series' points; with the colour, it tells the series in the legend apart. */
enum class Marker { Circle, Triangle, Diamond };

/**
 * How series `index` is drawn. The legend names as many series as it holds, each with a colour
 * and marker of its own; the series beyond are drawn alike, thinner, and the legend says how
 * many there are.
 */
struct SeriesStyle {
    QColor colour;
    Marker marker = Marker::Circle;
    bool named = true;
};
SeriesStyle seriesStyle(const CurvesInput& input, qsizetype index);

/** Where the picture puts things: tests read it to find the points in the drawing. */
struct CurvesLayout {
    QSize size;
    std::array<QRectF, 2> plot;  // the panel of each row, inside its axes
    double xMin = 0;             // MHz at the plots' left and right edges
    double xMax = 0;
    std::array<double, 2> yMin{};  // values at each plot's bottom and top edges
    std::array<double, 2> yMax{};
    /** Each panel's labelled values, from yMin to yMax. */
    std::array<QList<double>, 2> yTicks;
    /** How many series, from the first, the legend names. */
    int namedSeries = 0;

    QPointF at(Row row, double frequency, double value) const;
};

CurvesLayout curvesLayout(const CurvesInput& input);

QByteArray renderSvg(const CurvesInput& input);
/** The same picture as pixels, scale times the SVG's size (2 for print). */
QImage renderImage(const CurvesInput& input, int scale = 1);

/** A picture's bytes for a path's suffix (.svg or .png), or why there are none. */
struct EncodedPicture {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
EncodedPicture encodeCurves(const CurvesInput& input, const QString& path);

}  // namespace tavrel::curves

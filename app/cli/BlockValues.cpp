/*
 * Copies a presentation's sensitivity rows, and the limits given for a row, into the per-point
 * arrays the curves take.
 */
#include "BlockValues.h"

#include <cstddef>

namespace tavrel::cli {

namespace {

QString nameOf(const fields::Field& f) { return QString::fromLatin1(f.name); }

}  // namespace

curves::CurveSeries curveSeries(const fields::Presentation& shown, const QString& label) {
    curves::CurveSeries series;
    series.label = label;
    series.bandLow = shown.axis.frequencies[0];
    for (int point = 1; point <= curves::kPoints; ++point) {
        // Points count from 1, the arrays from 0.
        const auto i = static_cast<std::size_t>(point - 1);
        series.wide[i] = shown.at(fields::FieldId::Sensitivity, point).stored;
        series.narrow[i] = shown.at(fields::FieldId::SensitivityNarrow, point).stored;
        series.grey[i] = shown.axis.greyed[i];
    }
    return series;
}

curves::RowLimits rowLimitsOf(const limits::RuleSet& rules, fields::FieldId row) {
    const fields::Field& f = fields::field(row);
    // The rules are looked up by the field's printed name, so renaming a field changes which rules
    // match.
    const QList<std::optional<limits::PointRange>> ranges =
        limits::rowLimits(rules, nameOf(f), curves::kPoints);
    curves::RowLimits limits{};
    // Stops at the shorter length; points beyond it keep their initial state.
    for (int i = 0; i < curves::kPoints && i < ranges.size(); ++i) {
        limits[static_cast<std::size_t>(i)] = ranges[i];
    }
    return limits;
}

}  // namespace tavrel::cli

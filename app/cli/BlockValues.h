#pragma once

#include <QList>
#include <QString>

#include "CurvesPicture.h"
#include "FieldModel.h"
#include "LimitJudge.h"
#include "LimitRules.h"

// A block's values as the limits and the curves take them, read from the field model's
// presentation, under the names show prints. check, the radio commands' --limits, plot and
// report all ask these, so a limits file means the same thing everywhere.
namespace tavrel::cli {

/** Every name a limits file may use: each field as show names it, a grid row with its points. */
QList<limits::LimitName> limitNames();

/**
 * The values a limits file judges: each field's stored value (what the radio works with, also
 * where the window shows a default in its place), a grid row point by point, and the points
 * the window greys, which are not judged.
 */
limits::UnitValues unitValues(const fields::Presentation& shown);

/** The two sensitivity rows on the window's axis, greyed points marked, for a picture. */
curves::CurveSeries curveSeries(const fields::Presentation& shown, const QString& label);

/** Per frequency point of each sensitivity row, the range the rules give it. */
curves::RowLimits rowLimitsOf(const limits::RuleSet& rules, fields::FieldId row);

}  // namespace tavrel::cli

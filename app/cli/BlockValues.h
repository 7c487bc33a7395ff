#pragma once

#include <QList>
#include <QString>

#include "CurvesPicture.h"
#include "FieldModel.h"
#include "LimitJudge.h"
#include "LimitRules.h"
#include "LimitValues.h"

// A block's values as the limits and the curves take them, read from the field model's
// presentation, under the names show prints. check, the radio commands' --limits, plot and
// report all ask these, so a limits file means the same thing everywhere.
namespace tavrel::cli {

// The names and values a limits file takes are the bench's; every face asks the same.
using bench::limitNames;
using bench::unitValues;

/** The two sensitivity rows on the window's axis, greyed points marked, for a picture. */
curves::CurveSeries curveSeries(const fields::Presentation& shown, const QString& label);

/** Per frequency point of each sensitivity row, the range the rules give it. */
curves::RowLimits rowLimitsOf(const limits::RuleSet& rules, fields::FieldId row);

}  // namespace tavrel::cli

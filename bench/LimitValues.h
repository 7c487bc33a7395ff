#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "BlockFile.h"
#include "FieldModel.h"
#include "LimitJudge.h"
#include "LimitRules.h"

// A block's values as the limits take them, read from the field model's presentation, under
// the names show prints: a limits file means the same thing to check, to a write's --limits and
// to every face.
namespace tavrel::bench {

/** Every name a limits file may use: each field as show names it, a grid row with its points. */
QList<limits::LimitName> limitNames();

/**
 * The values a limits file judges: each field's stored value (what the radio works with, also
 * where the window shows a default in its place), a grid row point by point, and the points
 * the window greys, which are not judged.
 */
limits::UnitValues unitValues(const fields::Presentation& shown);

/** block judged by rules, through the field model as show presents it. */
limits::Verdict judgeBlock(const limits::RuleSet& rules, const TuneBlock& block);

/** The rules of the limits file at path; an empty path (no limits) gives no rules. */
limits::RuleSet readLimits(const QString& path);

/**
 * Each value of block outside rules, as a refusal names it: "BandLow = 390, limits 400-420
 * (LIMITS line 3)", with limitsName naming the file. None when block passes.
 */
QStringList valuesOutside(const limits::RuleSet& rules, const TuneBlock& block,
                          const QString& limitsName);

}  // namespace tavrel::bench

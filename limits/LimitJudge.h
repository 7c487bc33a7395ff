#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "LimitRules.h"

// Judging a unit against a rule set: per rule and per frequency point the value, the limits and
// pass or fail. The values come from the caller as plain data, so the same judge serves a block
// file, a radio's read and a recorded unit.
namespace tavrel::limits {

/** What a unit holds, by the names of the limits file. */
struct UnitValues {
    /** Each name's value; a row holds one value per frequency point, point p at index p − 1. */
    QMap<QString, QList<int>> values;
    /** Per frequency point (index p − 1): at or above BandHigh, greyed in the window. */
    QList<bool> grey;

    void set(const QString& name, int value) { values.insert(name, {value}); }
    void setRow(const QString& name, const QList<int>& row) { values.insert(name, row); }
    bool isGrey(int point) const { return point >= 1 && point <= grey.size() && grey[point - 1]; }
};

enum class Outcome {
    Pass,
    Fail,
    SkippedGrey,  // a greyed frequency point: not judged
    Missing,      // the unit has no such value: counts as a failure
};

/** "pass", "fail", "grey", "missing": the words of the check table and its JSON. */
QString outcomeWord(Outcome outcome);

struct PointResult {
    int point = 0;  // 0 for a single value
    std::optional<int> value;
    Outcome outcome = Outcome::Pass;
};

struct RuleResult {
    Rule rule;
    QList<PointResult> points;  // one for a single value, one per covered point for a row
    /** Fail when any point fails or is missing; SkippedGrey when every point is grey. */
    Outcome outcome = Outcome::Pass;

    QList<PointResult> failures() const;
};

struct Verdict {
    QList<RuleResult> results;

    /** True when no rule failed; grey points do not count against a unit. */
    bool passed() const;
    QList<const RuleResult*> failed() const;
    /** The rules whose every point is grey: not judged, neither passed nor failed. */
    qsizetype notJudged() const;
};

/** Judges every rule of a parsed set; limits are inclusive at both ends. */
Verdict judge(const RuleSet& rules, const UnitValues& unit);

/**
 * The verdict for --json: {"passed": bool, "rules": [{"line", "target", "name", "low", "high",
 * ["nominal", "tolerance"], "outcome", "points": [{"point", "value", "outcome"}]}]}.
 */
QJsonObject verdictToJson(const Verdict& verdict);

/**
 * Where a unit failed, one item a failing value: "Sensitivity[3] = 41 (30..40)", as the
 * records and the reports keep it.
 */
QStringList failureTexts(const Verdict& verdict);

/** The verdict as a table, one line per single value or per frequency point of a row. */
QString formatVerdict(const Verdict& verdict);

/** Per frequency point of a row, the inclusive range a rule set gives it (none: no rule). */
struct PointRange {
    int low = 0;
    int high = 0;
};
QList<std::optional<PointRange>> rowLimits(const RuleSet& rules, const QString& name, int points);

}  // namespace tavrel::limits

/*
 * Compares a unit's values with parsed rules and turns the outcome into a table, JSON or short
 * failure texts. judge() walks the rules in file order, lets judgePoint() settle each covered
 * point, then folds the points into one outcome per rule. The printers and passed(), failed() and
 * notJudged() all work from the Verdict it returns, and nothing is cached in it. rowLimits()
 * stands apart: it reads the rules without any unit.
 */
#include "LimitJudge.h"

#include <QJsonArray>

#include <algorithm>

namespace tavrel::limits {

namespace {

// Point 0 stands for a single value and reads index 0; row point p reads index p - 1. A name the
// unit lacks, or a row too short for the point, leaves the value unset.
PointResult judgePoint(const Rule& rule, const UnitValues& unit, int point) {
    PointResult result;
    result.point = point;
    const auto found = unit.values.constFind(rule.name);
    const int index = point == 0 ? 0 : point - 1;
    if (found != unit.values.constEnd() && index < found->size()) {
        result.value = found->at(index);
    }
    // Grey is tested first, so a greyed point is skipped whether its value is absent, inside or
    // outside the limits. The value found above stays in the result and is still printed.
    if (point > 0 && unit.isGrey(point)) {
        result.outcome = Outcome::SkippedGrey;
    } else if (!result.value) {
        result.outcome = Outcome::Missing;
    } else {
        result.outcome =
            *result.value >= rule.low && *result.value <= rule.high ? Outcome::Pass : Outcome::Fail;
    }
    return result;
}

// Shared by failures() and failed(), so a rule that judge() marks as failed has at least one
// failing point to show.
bool counts(Outcome outcome) { return outcome == Outcome::Fail || outcome == Outcome::Missing; }

}  // namespace

QString outcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass:
            return QStringLiteral("pass");
        case Outcome::Fail:
            return QStringLiteral("fail");
        case Outcome::SkippedGrey:
            return QStringLiteral("grey");
        case Outcome::Missing:
            return QStringLiteral("missing");
    }
    return {};
}

QList<PointResult> RuleResult::failures() const {
    QList<PointResult> failing;
    for (const PointResult& p : points) {
        if (counts(p.outcome)) {
            failing.append(p);
        }
    }
    return failing;
}

bool Verdict::passed() const { return failed().isEmpty(); }

qsizetype Verdict::notJudged() const {
    return std::count_if(results.cbegin(), results.cend(),
                         [](const RuleResult& r) { return r.outcome == Outcome::SkippedGrey; });
}

// The pointers lead into results: they hold only while this verdict lives and its list is
// unchanged.
QList<const RuleResult*> Verdict::failed() const {
    QList<const RuleResult*> failing;
    for (const RuleResult& r : results) {
        if (counts(r.outcome)) {
            failing.append(&r);
        }
    }
    return failing;
}

Verdict judge(const RuleSet& rules, const UnitValues& unit) {
    Verdict verdict;
    for (const Rule& rule : rules.rules) {
        RuleResult result;
        // The rule is copied in, so the verdict stays usable after the rule set is gone.
        result.rule = rule;
        if (rule.isRow()) {
            for (int p = rule.firstPoint; p <= rule.lastPoint; ++p) {
                result.points.append(judgePoint(rule, unit, p));
            }
        } else {
            result.points.append(judgePoint(rule, unit, 0));
        }
        bool allGrey = true;
        bool anyFail = false;
        bool anyMissing = false;
        for (const PointResult& p : result.points) {
            allGrey = allGrey && p.outcome == Outcome::SkippedGrey;
            anyFail = anyFail || p.outcome == Outcome::Fail;
            anyMissing = anyMissing || p.outcome == Outcome::Missing;
        }
        // The order decides: a failing point outweighs a missing one, and a missing one outweighs
        // grey. Pass, missing and fail give Fail; grey and missing give Missing; grey and pass
        // give Pass.
        result.outcome = anyFail      ? Outcome::Fail
                         : anyMissing ? Outcome::Missing
                         : allGrey    ? Outcome::SkippedGrey
                                      : Outcome::Pass;
        verdict.results.append(result);
    }
    return verdict;
}

QJsonObject verdictToJson(const Verdict& verdict) {
    QJsonArray rules;
    for (const RuleResult& r : verdict.results) {
        QJsonObject rule{{QStringLiteral("line"), r.rule.line},
                         {QStringLiteral("target"), r.rule.target()},
                         {QStringLiteral("name"), r.rule.name},
                         {QStringLiteral("low"), r.rule.low},
                         {QStringLiteral("high"), r.rule.high},
                         {QStringLiteral("outcome"), outcomeWord(r.outcome)}};
        if (r.rule.nominal && r.rule.tolerance) {
            rule.insert(QStringLiteral("nominal"), *r.rule.nominal);
            rule.insert(QStringLiteral("tolerance"), *r.rule.tolerance);
        }
        QJsonArray points;
        for (const PointResult& p : r.points) {
            QJsonObject point{{QStringLiteral("outcome"), outcomeWord(p.outcome)}};
            if (p.point > 0) {
                point.insert(QStringLiteral("point"), p.point);
            }
            // Without a value the key stays, as a JSON null, unlike "point", which is left out for
            // a single value.
            point.insert(QStringLiteral("value"), p.value ? QJsonValue(*p.value) : QJsonValue());
            points.append(point);
        }
        rule.insert(QStringLiteral("points"), points);
        rules.append(rule);
    }
    return {{QStringLiteral("passed"), verdict.passed()}, {QStringLiteral("rules"), rules}};
}

QString formatVerdict(const Verdict& verdict) {
    QString text;
    for (const RuleResult& r : verdict.results) {
        for (const PointResult& p : r.points) {
            const QString target =
                p.point == 0 ? r.rule.name : QStringLiteral("%1[%2]").arg(r.rule.name).arg(p.point);
            QString line = QStringLiteral("  %1 %2  %3  %4")
                               .arg(target, -22)
                               .arg(p.value ? QString::number(*p.value) : QStringLiteral("-"), 6)
                               .arg(r.rule.limitsText(), -18)
                               .arg(outcomeWord(p.outcome));
            if (p.outcome == Outcome::SkippedGrey) {
                line += QStringLiteral(" (not below BandHigh: not judged)");
            }
            text += line + QLatin1Char('\n');
        }
    }
    // A rule of grey points only was not judged: counted among the rules that pass, it would
    // claim more of the unit than was looked at.
    const qsizetype failing = verdict.failed().size();
    const qsizetype notJudged = verdict.notJudged();
    // Five rules, one of them all grey and two failing, give judged = 4 and the ending "2 of 4
    // judged rules fail; 1 rule not judged".
    const qsizetype judged = verdict.results.size() - notJudged;
    if (judged == 0) {
        return text + QStringLiteral(
                          "no rule judged: every point of every rule lies at or above "
                          "BandHigh\n");
    }
    if (notJudged == 0) {
        return text + (failing == 0
                           ? QStringLiteral("all %1 rules pass\n").arg(judged)
                           : QStringLiteral("%1 of %2 rules fail\n").arg(failing).arg(judged));
    }
    text += failing == 0 ? QStringLiteral("all %1 judged rules pass").arg(judged)
                         : QStringLiteral("%1 of %2 judged rules fail").arg(failing).arg(judged);
    text += notJudged == 1 ? QStringLiteral("; 1 rule not judged")
                           : QStringLiteral("; %1 rules not judged").arg(notJudged);
    return text + QStringLiteral(" (every point at or above BandHigh)\n");
}

QList<std::optional<PointRange>> rowLimits(const RuleSet& rules, const QString& name, int points) {
    QList<std::optional<PointRange>> ranges(points);
    for (const Rule& rule : rules.rules) {
        if (rule.name != name || !rule.isRow()) {
            continue;
        }
        // The second bound keeps p - 1 inside the list when a rule reaches past the caller's row:
        // with points = 8, a rule on 5..16 fills indexes 4 to 7. Where two rules cover a point the
        // later one wins, though parseLimits() accepts no such pair.
        for (int p = rule.firstPoint; p <= rule.lastPoint && p <= points; ++p) {
            ranges[p - 1] = PointRange{rule.low, rule.high};
        }
    }
    return ranges;
}

QStringList failureTexts(const Verdict& verdict) {
    QStringList where;
    // A row with two bad points out of 16 gives two items, in the order of the rules and then of
    // the points.
    for (const RuleResult* r : verdict.failed()) {
        for (const PointResult& p : r->failures()) {
            const QString target = p.point == 0
                                       ? r->rule.name
                                       : QStringLiteral("%1[%2]").arg(r->rule.name).arg(p.point);
            where << QStringLiteral("%1 = %2 (%3)")
                         .arg(target, p.value ? QString::number(*p.value) : QStringLiteral("none"),
                              r->rule.limitsText());
        }
    }
    return where;
}

}  // namespace tavrel::limits

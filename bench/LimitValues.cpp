/*
 * Connects tune blocks to the limits rules. judgeBlock turns a block into an image, has the field
 * model present it and passes unitValues of that to the judge; valuesOutside words each failure.
 * limitNames and unitValues walk the same field table with the same nameOf, so a name accepted in
 * a limits file is also one that gets a value.
 */
#include "LimitValues.h"

#include "FileName.h"

namespace tavrel::bench {

namespace {

QString nameOf(const fields::Field& f) { return QString::fromLatin1(f.name); }

}  // namespace

QList<limits::LimitName> limitNames() {
    QList<limits::LimitName> names;
    for (const fields::Field& f : fields::kFields) {
        // A point count of 0 marks a plain field, which has no points to index.
        names.append({nameOf(f), fields::isGridRow(f) ? f.points : 0});
    }
    return names;
}

limits::UnitValues unitValues(const fields::Presentation& shown) {
    limits::UnitValues unit;
    for (const bool grey : shown.axis.greyed) {
        unit.grey.append(grey);
    }
    for (const fields::Field& f : fields::kFields) {
        if (fields::isGridRow(f)) {
            QList<int> row;
            // Points count from 1 through f.points, as the presentation numbers them.
            for (int point = 1; point <= f.points; ++point) {
                row.append(shown.at(f.id, point).stored);
            }
            unit.setRow(nameOf(f), row);
        } else {
            unit.set(nameOf(f), shown.at(f.id).stored);
        }
    }
    return unit;
}

limits::Verdict judgeBlock(const limits::RuleSet& rules, const TuneBlock& block) {
    TuneImage image;
    blockToImage(block, image);
    return limits::judge(rules, unitValues(fields::present(image)));
}

limits::RuleSet readLimits(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    return limits::readLimitsFile(encodeFileName(path), limitNames());
}

QStringList valuesOutside(const limits::RuleSet& rules, const TuneBlock& block,
                          const QString& limitsName) {
    QStringList values;
    const limits::Verdict verdict = judgeBlock(rules, block);
    for (const limits::RuleResult* result : verdict.failed()) {
        // One rule on a grid row can fail at several points, and each gives its own line.
        for (const limits::PointResult& point : result->failures()) {
            // Point 0 stands for a plain field and prints the bare name; a row's point 3 prints as
            // name[3].
            const QString name =
                point.point > 0 ? QStringLiteral("%1[%2]").arg(result->rule.name).arg(point.point)
                                : result->rule.name;
            const QString value =
                point.value ? QString::number(*point.value) : QStringLiteral("no value");
            values << QStringLiteral("%1 = %2, limits %3 (%4 line %5)")
                          .arg(name, value, result->rule.limitsText(), limitsName)
                          .arg(result->rule.line);
        }
    }
    return values;
}

}  // namespace tavrel::bench

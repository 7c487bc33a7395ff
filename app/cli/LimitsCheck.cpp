#include "LimitsCheck.h"

#include "BlockReport.h"
#include "BlockValues.h"
#include "ConsoleReport.h"
#include "FileName.h"

namespace tavrel::cli {

std::optional<ExitCode> loadLimits(Console& console, const QString& path, limits::RuleSet& rules) {
    rules = {};
    if (path.isEmpty()) {
        return std::nullopt;
    }
    rules = limits::readLimitsFile(encodeFileName(path), limitNames());
    if (rules.ok()) {
        return std::nullopt;
    }
    // A file that cannot be read is a file error; a line that is no rule, or no rule at all, a
    // usage error.
    return fail(console, rules.unreadable ? ExitCode::File : ExitCode::Usage,
                limits::formatErrors(rules, shown(path)).trimmed());
}

limits::Verdict judgeBlock(const limits::RuleSet& rules, const TuneBlock& block) {
    return limits::judge(rules, unitValues(presentBlock(block)));
}

std::optional<ExitCode> limitsRefusal(Console& console, const QString& path,
                                      const limits::RuleSet& rules, bool force,
                                      const TuneBlock& block, const QString& label,
                                      QStringList* outside) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const limits::Verdict verdict = judgeBlock(rules, block);
    if (verdict.passed()) {
        return std::nullopt;
    }
    QStringList values;
    for (const limits::RuleResult* result : verdict.failed()) {
        for (const limits::PointResult& point : result->failures()) {
            const QString name =
                point.point > 0 ? QStringLiteral("%1[%2]").arg(result->rule.name).arg(point.point)
                                : result->rule.name;
            const QString value =
                point.value ? QString::number(*point.value) : QStringLiteral("no value");
            values << QStringLiteral("%1 = %2, limits %3 (%4 line %5)")
                          .arg(name, value, result->rule.limitsText(), shown(path))
                          .arg(result->rule.line);
        }
    }
    QString where;
    for (const QString& value : values) {
        where += QStringLiteral("  ") + value + QLatin1Char('\n');
    }
    if (force) {
        console.err << "tavrel-cli: warning: " << label << " is outside the limits of "
                    << shown(path) << ", written all the same (--force):\n"
                    << where;
        console.err.flush();
        return std::nullopt;
    }
    if (outside != nullptr) {
        *outside = values;
    }
    return fail(console, ExitCode::Refused,
                QStringLiteral("nothing written: %1 is outside the limits of %2:\n%3"
                               "Give --force to write it all the same.")
                    .arg(label, shown(path), where));
}

}  // namespace tavrel::cli

#include "LimitsCheck.h"

#include "ConsoleReport.h"
#include "FileName.h"

namespace tavrel::cli {

std::optional<ExitCode> loadLimits(Console& console, const QString& path, limits::RuleSet& rules) {
    rules = {};
    if (path.isEmpty()) {
        return std::nullopt;
    }
    rules = bench::readLimits(path);
    if (rules.ok()) {
        return std::nullopt;
    }
    // A file that cannot be read is a file error; a line that is no rule, or no rule at all, a
    // usage error.
    return fail(console, rules.unreadable ? ExitCode::File : ExitCode::Usage,
                limits::formatErrors(rules, shown(path)).trimmed());
}

}  // namespace tavrel::cli

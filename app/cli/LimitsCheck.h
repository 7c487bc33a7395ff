#pragma once

#include <QString>
#include <optional>

#include "BlockFile.h"
#include "Console.h"
#include "ExitCode.h"
#include "LimitJudge.h"
#include "LimitRules.h"
#include "LimitValues.h"

// --limits LIMITS as tavrel-cli takes it: the file read against the names show prints, and a
// block judged by it, for check's verdict. The writes of the bench judge their blocks by the
// same rules themselves.
namespace tavrel::cli {

/**
 * The rules of the limits file at path, read before anything is asked of a radio; a wrong line
 * is a usage error naming each line. An empty path (no --limits) gives no rules.
 */
std::optional<ExitCode> loadLimits(Console& console, const QString& path, limits::RuleSet& rules);

using bench::judgeBlock;

}  // namespace tavrel::cli

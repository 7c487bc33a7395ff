#pragma once

#include <QString>
#include <optional>

#include "BlockFile.h"
#include "Console.h"
#include "ExitCode.h"
#include "LimitJudge.h"
#include "LimitRules.h"

// --limits LIMITS as tavrel-cli takes it: the file read against the names show prints, and a
// block judged by it. check prints the verdict; write, apply and restore stop a failing block
// before it reaches a radio.
namespace tavrel::cli {

/**
 * The rules of the limits file at path, read before anything is asked of a radio; a wrong line
 * is a usage error naming each line. An empty path (no --limits) gives no rules.
 */
std::optional<ExitCode> loadLimits(Console& console, const QString& path, limits::RuleSet& rules);

/** block judged by rules, through the field model as show presents it. */
limits::Verdict judgeBlock(const limits::RuleSet& rules, const TuneBlock& block);

/**
 * The refusal of a block outside rules, the limits of path (none: no --limits): nothing is
 * sent, unless force, which writes it all the same after saying where it fails. outside, when
 * given, receives each value outside as the refusal names it, for the record.
 */
std::optional<ExitCode> limitsRefusal(Console& console, const QString& path,
                                      const limits::RuleSet& rules, bool force,
                                      const TuneBlock& block, const QString& label,
                                      QStringList* outside = nullptr);

}  // namespace tavrel::cli

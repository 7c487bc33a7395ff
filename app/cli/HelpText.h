#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ExitCode.h"

// The pieces every help text of tavrel-cli is made of.
namespace tavrel::cli {

inline constexpr char kProgram[] = "tavrel-cli";
/** "tavrel-cli help [COMMAND]": the help of the program or of COMMAND. */
inline constexpr char kHelpCommand[] = "help";
/** The width the help's own paragraphs are filled to. */
inline constexpr qsizetype kHelpWidth = 86;

/** What the program does, for its help and its manual page: one paragraph, not filled. */
QString programDescription();

/** Fills lines of at most width characters, breaking at spaces. */
QString wrapped(const QString& text, qsizetype width = kHelpWidth);

/** Every status, in order of their numbers. */
const std::vector<ExitCode>& allStatuses();

/** Whether every command can give status (0 to 3). */
bool everyCommandGives(ExitCode status);

/** A status's short name, as each of its lines begins: "usage", "port", "out of limits". */
QString statusName(ExitCode status);

/** What status means for the program as a whole, every command's case told. */
QString generalStatusWords(ExitCode status);

/**
 * What status means for a command: first what every command means by it, then own, or
 * what the status means for a command that has no words of its own, then what the
 * command's options add, then what every command ends it with.
 */
QString commandStatusWords(ExitCode status, const std::optional<QString>& own,
                           const QStringList& added);

/** One line of "Exit status:", "  2  usage: ...", filled and indented under its words. */
QString exitStatusLine(ExitCode status, const QString& words);

/**
 * "Exit status:" and its lines in the program's general words: those every command gives and
 * the given ones; without given, every status.
 */
QString exitStatusText(const std::optional<std::vector<ExitCode>>& given = std::nullopt);

}  // namespace tavrel::cli

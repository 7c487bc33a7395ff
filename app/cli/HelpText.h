#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "ExitCode.h"

// The pieces every help text of tavrel-cli is made of.
namespace tavrel::cli {

inline constexpr char kProgram[] = "tavrel-cli";
/** The width the help's own paragraphs are filled to. */
inline constexpr qsizetype kHelpWidth = 86;

/** Fills lines of at most width characters, breaking at spaces. */
QString wrapped(const QString& text, qsizetype width = kHelpWidth);

/**
 * "Exit status:" and its lines: those every command gives and the given ones; without given,
 * every status.
 */
QString exitStatusText(const std::optional<std::vector<ExitCode>>& given = std::nullopt);

}  // namespace tavrel::cli

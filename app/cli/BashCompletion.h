#pragma once

#include <QString>
#include <vector>

#include "CliCommand.h"

// The completion of tavrel-cli for bash, made at build time from the same command facts as the
// helps: a command, an option or a value kind added there is completed without a word here.
namespace tavrel::cli {

/** The function the script defines and binds to tavrel-cli. */
inline constexpr char kCompletionFunction[] = "_tavrel_cli";

/**
 * The script: the commands, each command's options, and the values by kind (block files,
 * limits files, pictures, reports; the ports that exist and the units the records know, which
 * it asks tavrel-cli itself for).
 */
QString bashCompletion(const std::vector<const CliCommand*>& commands);

}  // namespace tavrel::cli

#pragma once

#include <QString>
#include <vector>

#include "CliCommand.h"

// The manual page tavrel-cli(1), made at build time from the same command facts as the helps,
// so the page never tells another program than the one installed beside it.
namespace tavrel::cli {

/** The page in roff (man(7)): every command with its options, arguments and statuses. */
QString manualPage(const std::vector<const CliCommand*>& commands);

}  // namespace tavrel::cli

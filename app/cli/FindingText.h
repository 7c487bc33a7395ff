#pragma once

#include <QJsonArray>
#include <QString>
#include <vector>

#include "BlockChecks.h"

// The bench's findings of a block as tavrel-cli places them: show's list, a refusal's lines.
namespace tavrel::cli {

/** One line per finding, "  refused: ..." or "  warning: ...". */
QString findingLines(const std::vector<bench::Finding>& findings);

/** The findings for a program: [{"kind": "refused"|"warning", "text": ..., "addresses": [...]}]. */
QJsonArray findingsJson(const std::vector<bench::Finding>& findings);

}  // namespace tavrel::cli

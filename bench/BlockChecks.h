#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "BlockFile.h"

namespace tavrel::bench {

/**
 * What a saved block cannot sensibly be before it is written into a radio (refused), and the
 * values outside the window's ranges (warnings: radios hold such values, and the window shows
 * them as stored). The bench's writes check a block before sending anything; the CLI's show
 * lists the same. Each finding comes worded as the record keeps it; the faces place it.
 */
struct Finding {
    enum class Kind { Refused, Warning };
    Kind kind = Kind::Warning;
    QString text;
    /** The radio addresses the finding is about. */
    std::vector<int> addresses;

    bool refused() const { return kind == Kind::Refused; }
};

/** Every finding of block, refusals first, each in address order. */
std::vector<Finding> checkBlock(const TuneBlock& block);

/**
 * The refusals that stand: those whose bytes the radio's own block (the backup read, when there
 * is one) does not already hold, so a block read from a radio can always go back into it.
 */
std::vector<Finding> standingRefusals(const std::vector<Finding>& findings, const TuneBlock& block,
                                      const std::optional<TuneBlock>& radio);

}  // namespace tavrel::bench

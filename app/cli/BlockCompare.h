#pragma once

#include <QString>
#include <vector>

#include "BlockFile.h"

namespace tavrel::cli {

/** The radio addresses (0x0700-0x07FF) at which two blocks differ, ascending. */
std::vector<int> differingAddresses(const TuneBlock& expected, const TuneBlock& actual);

/** Addresses as hex ranges of consecutive ones: "0x0750-0x075F, 0x0790". */
QString addressRanges(const std::vector<int>& addresses);

/**
 * The report of a mismatch: the ranges, then one line per differing address with the byte the
 * file holds and the byte the radio holds.
 */
QString mismatchReport(const TuneBlock& file, const TuneBlock& radio);

/** An address as the technician reads it: "0x07F0". */
QString hexAddress(int address);

}  // namespace tavrel::cli

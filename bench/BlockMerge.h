#pragma once

#include <vector>

#include "BlockFile.h"
#include "FieldTable.h"

// One block made of two: a template's fields taken into a radio's block, as an apply writes it
// and set's edits read it.
namespace tavrel::bench {

/**
 * base with the listed fields taken from source (a flag takes only its bit, a grid row its 16
 * points); every other byte stays base's.
 */
TuneBlock withFields(const TuneBlock& base, const TuneBlock& source,
                     const std::vector<const fields::Field*>& taken);

/**
 * result with the flags of radio where taken does not name them: the RxAgc byte carries the
 * radio's flags as bits, and taking the byte whole would switch them to the template's unasked.
 */
TuneBlock withRadioFlags(const TuneBlock& result, const TuneBlock& radio,
                         const std::vector<const fields::Field*>& taken);

/** The value of the flag f in block, 0 or 1. */
int flagValue(const TuneBlock& block, const fields::Field& f);

/** taken names f. */
bool takes(const std::vector<const fields::Field*>& taken, const fields::Field& f);

}  // namespace tavrel::bench

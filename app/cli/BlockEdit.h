#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "BlockFile.h"
#include "BlockMerge.h"
#include "FieldTable.h"
#include "TuneImage.h"

// The set command's edits of a saved block: NAME=VALUE assignments, each stored with exactly the
// commit rules of the window's field (the field table's rules through FieldRules.h).
namespace tavrel::cli {

/** One NAME=VALUE of the command line, with the field and point it names. */
struct Assignment {
    const fields::Field* field = nullptr;
    int point = 1;  // the frequency point of a grid row, 1..16; 1 for every other field
    QString name;   // as show prints it: "BandHigh", "Sensitivity[3]"
    QString value;  // digits, or empty; a flag's "on" and "off" are "1" and "0" here
};

/**
 * Reads "NAME=VALUE" or "ROW[POINT]=VALUE". Nothing, with error set, when it names no field or
 * point, or VALUE is neither empty nor a whole decimal number (a flag takes 0, 1, on or off).
 * An empty VALUE is the window's empty field; a number above the range is kept, to be replaced
 * as the window replaces it.
 */
std::optional<Assignment> parseAssignment(const QString& text, QString& error);

/**
 * Why the window could never be given the assignment at its keys, or nothing: a grid point it
 * greys (at or above BandHigh as image holds it) or a value longer than the field takes.
 */
std::optional<QString> refusalOf(const TuneImage& image, const Assignment& assignment);

/** What one commit stored: the field as show names it, its value now, and why if not as given. */
struct StoredField {
    QString name;
    QString value;
    QString note;
};

/**
 * Commits the assignment into image as the window commits its field, through the model's
 * commit: the empty value, the replacement above the range, the band ordering, a grid point
 * stored only when it changes; after a band commit the window's refresh, with the mic target
 * gain's reset. Returns what it stored, each field once, in the order first stored.
 */
std::vector<StoredField> applyAssignment(TuneImage& image, const Assignment& assignment);

/** The stored fields, one line each, for the technician. */
QString storedLines(const std::vector<StoredField>& stored);

using bench::withFields;

/** One line per field taken: "  NAME  base's value → source's value", or "(the same)". */
QString takenLines(const TuneBlock& base, const TuneBlock& source,
                   const std::vector<const fields::Field*>& taken);

/** The names set takes (a grid row with its points), or apply takes (whole rows), for help and
 *  errors. */
QString assignableNames(bool withPoints = true);

}  // namespace tavrel::cli

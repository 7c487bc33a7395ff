#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "BlockFile.h"
#include "FailureText.h"
#include "FieldModel.h"

namespace tavrel::cli {

/** The radio addresses (0x0700-0x07FF) at which two blocks differ, ascending. */
std::vector<int> differingAddresses(const TuneBlock& expected, const TuneBlock& actual);

/** Addresses as hex ranges of consecutive ones: "0x0750-0x075F, 0x0790". */
QString addressRanges(const std::vector<int>& addresses);

/**
 * The report of a mismatch: the count and ranges of the differing bytes, then the differences
 * as blockChanges() gives them, the file's value first and the radio's second.
 */
QString mismatchReport(const TuneBlock& file, const TuneBlock& radio);

using bench::hexAddress;

/**
 * One difference between two blocks: a field (a grid point by its row's name and the point,
 * "Sensitivity[3]"), or, for a byte no differing field explains, the byte by its address.
 */
struct BlockChange {
    QString name;  // "BandHigh", "Sensitivity[3]", or "0x0730" for a byte
    QString from;  // as the table of show prints it
    QString to;
    std::optional<int> fromValue;  // a field's value; none for a byte, or a value not shown
    std::optional<int> toValue;
    std::vector<int> addresses;  // the bytes behind it
    bool isByte = false;
};

/** The differences from a to b: the fields in the table's order, then other bytes by address. */
std::vector<BlockChange> blockChanges(const TuneBlock& a, const TuneBlock& b);

/** A field as show names it: "BandHigh", or a grid row's point "Sensitivity[3]". */
QString fieldName(const fields::Field& f, int point = 1);

/**
 * A field's value as diff prints it: what the bytes hold, "on"/"off" for a flag, and the byte
 * where the window shows no value ("- (byte 9)").
 */
QString fieldValueText(const fields::ShownField& shown);
QString fieldValueText(const TuneImage& image, const fields::Field& f, int point = 1);

/** One line per change: "  BandHigh  480 → 470", names in one column. */
QString changeLines(const std::vector<BlockChange>& changes);

/** The changes for a program: {"fields": [...], "bytes": [...]}, fromName and toName naming a and
 * b. */
QJsonObject changesJson(const std::vector<BlockChange>& changes, const QString& fromName,
                        const QString& toName);

}  // namespace tavrel::cli

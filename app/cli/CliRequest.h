#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "PortArgument.h"
#include "UnitRecords.h"

namespace tavrel::cli {

struct CliCommand;

/**
 * A command line that names something to do, with everything it needs: the command, its
 * arguments and the values of its options. An option a command does not take keeps its default.
 */
struct CliRequest {
    const CliCommand* command = nullptr;
    PortArgument port;        // --port
    QString file;             // the first file; apply: the TEMPLATE; diff: A
    QString otherFile;        // diff: B
    QStringList assignments;  // set: NAME=VALUE, in the order given
    QStringList fields;       // apply: --fields, empty for the default
    bool force = false;       // read: replace an existing FILE; write, apply: past the checks
    bool noBackup = false;    // write: no backup of the radio's block first
    bool json = false;        // --json: JSON instead of the table
    QString trace;            // --trace: the trace file; empty for none
    bool quiet = false;       // --quiet: no progress of the transfers
    bool csv = false;         // --csv: CSV instead of the table
    bool names = false;       // ports --names: the names alone, one a line
    qint64 record = 0;        // --record N: one record by its number; 0 for none
    bool first = false;       // restore --first: the block the unit came to the bench with
    QString out;              // --out: where a command's result goes (a block, a picture, a report)
    bench::RecordsOptions records;   // --unit, --operator, --records, --no-records, --records-required
    QStringList units;        // plot, report: every --unit, in the order given
    QDateTime from;           // report --batch: the span of the units' last tunings
    QDateTime to;
    bool fleet = false;       // plot: the line's band from the records
    bool batch = false;       // report: a first page with the batch's summary
    QStringList files;        // plot: every FILE
    QString limits;           // --limits: the limits file; empty for none
    std::optional<records::ChainHead> head;  // records check --head N:SHA256
    bool repeat = false;      // session --repeat: the next unit after each one
};

}  // namespace tavrel::cli

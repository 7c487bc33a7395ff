#pragma once

#include <QJsonObject>
#include <QString>

#include "Outcome.h"

// A radio command's result as JSON (--json on read, write, apply and restore), made from the
// operation's outcome as its record kept it, never from the words printed.
namespace tavrel::cli {

/** What a radio command's JSON names besides its outcome. */
struct RadioReportFacts {
    QString typedPort;       // PORT as the technician typed it
    QString device;          // the device it led to
    QString file;            // FILE (or TEMPLATE) as given; empty for none
    QString unit;            // --unit; empty for none
    QString restoreCommand;  // the command that puts the backup back; empty for no backup
};

/**
 * How the operation ended: {"kind": "done" | "failed" | "refused" | "mismatch" |
 * "interrupted", ...} with, when it did not go through, the failure's word and the message
 * told; a refusal's findings, a mismatch's differences, an interruption's phase and frames.
 */
QJsonObject outcomeJson(const bench::Outcome& outcome, const QString& told);

/** The write frames that went out to the radio: all of them once the write went through. */
int writeFramesSent(const bench::Outcome& outcome);

/**
 * The whole report: the command, the port and its device, the file, the outcome, the backup
 * and the command that puts it back (the writing commands), the record's number (0 when not
 * recorded) and the write frames sent.
 */
QJsonObject radioReportJson(const bench::Outcome& outcome, const QString& told,
                            const RadioReportFacts& facts);

}  // namespace tavrel::cli

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "UnitRecord.h"

// The unit records as tavrel-cli history prints them: a table for the technician, JSON and
// CSV for programs and spreadsheets.
namespace tavrel::cli {

/**
 * The outcome in a few words: "done", "failed: no answer", "interrupted after 7 frames",
 * "cancelled after 3 frames"; a session end whose window a signal stopped: "interrupted".
 */
QString outcomeText(const records::RecordOutcome& outcome);

/** A session end's window in words: "3 window writes in 12 min 5 s; the window was closed". */
QString sessionEndText(const records::SessionEnd& end);

/**
 * The records as the technician reads them, one paragraph each: number, time, unit, operator,
 * command and outcome, then the port and bench, then each field that changed, old → new. A
 * session's end also says how its window went, and the session's window reads and writes
 * follow it indented (newest first, as every record), each with its outcome and fields.
 */
QString historyText(const QList<records::UnitRecord>& records);
/** One record's paragraph of historyText() as a record outside a session shows it. */
QString historyEntryText(const records::UnitRecord& record);

/**
 * historyText() made one record at a time, so a long history is printed as it is read: it
 * remembers the session whose window records it is listing under its end.
 */
class HistoryTextStream {
public:
    QString next(const records::UnitRecord& record);

private:
    qint64 listing_ = 0;  // the session whose end or window records came last
};

/** One record for a program, every stored item but the blocks' bytes (their SHA-256 instead). */
QJsonObject recordJson(const records::UnitRecord& record);
QJsonArray historyJson(const QList<records::UnitRecord>& records);

/**
 * {"records": historyJson()} as printJson() prints it, made one record at a time: the start,
 * each record (the first, then the others), the end. Control characters are written out as
 * printJson() writes them.
 */
class HistoryJsonStream {
public:
    QString start() const;
    QString next(const records::UnitRecord& record);
    QString end() const;

private:
    bool any_ = false;
};

/**
 * The records as CSV (RFC 4180, a header line first, CRLF line ends). A cell that a
 * spreadsheet would take for a formula (it begins with =, +, -, @, a tab or a carriage
 * return) begins with a ' instead, so opening the file runs nothing.
 */
QString historyCsv(const QList<records::UnitRecord>& records);
/** The header line of historyCsv(), and one record's line, CRLF ended. */
QString historyCsvHeader();
QString historyCsvLine(const records::UnitRecord& record);

}  // namespace tavrel::cli

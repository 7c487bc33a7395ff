#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "UnitRecord.h"

// The unit records as tavrel-cli history prints them: a table for the technician, JSON and
// CSV for programs and spreadsheets.
namespace tavrel::cli {

/** The outcome in a few words: "done", "failed: no answer", "interrupted after 7 frames". */
QString outcomeText(const records::RecordOutcome& outcome);

/**
 * The records as the technician reads them, one paragraph each: number, time, unit, operator,
 * command and outcome, then the port and bench, then each field that changed, old → new.
 */
QString historyText(const QList<records::UnitRecord>& records);
/** One record's paragraph of historyText(), so a long history is printed as it is read. */
QString historyEntryText(const records::UnitRecord& record);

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

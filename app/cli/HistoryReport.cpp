/*
 * Turns unit records into text, JSON and CSV. The stream classes take one record at a time and
 * keep only what ties it to the one before: the session being listed, or whether an object has
 * been written. The functions that take a whole list are built from the same pieces for one
 * record. Text and CSV pass stored strings through escapedText, while recordJson keeps them raw
 * and HistoryJsonStream::next escapes the finished JSON. A JSON stream needs start first, then
 * next for each record, then end.
 */
#include "HistoryReport.h"

#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

#include "OutsideText.h"

namespace tavrel::cli {

using records::escapedText;
using records::RecordOutcome;
using records::UnitRecord;

namespace {

QString shownTime(const UnitRecord& record) {
    // From the stored time, written digit by digit: the general formatter costs more than the
    // rest of a history's line.
    QString text = records::storedTime(record.time);
    // The usual form has 24 characters: the T at index 10 becomes a space, and the cut at 19 drops
    // the fraction and the Z, which leaves "2024-05-01 12:00:00". A time of another length takes
    // the slower formatter below, since fixed positions would cut it in the wrong place.
    if (text.size() == 24) {  // "2024-05-01T12:00:00.123Z"
        text[10] = QLatin1Char(' ');
        text.truncate(19);
        return text + QStringLiteral(" UTC");
    }
    return record.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QStringLiteral(" UTC");
}

// Gives the whole text when it has no line feed. Trimming also removes a carriage return left at
// the end of the line.
QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0).trimmed(); }

// Skips empty parts before joining, so no double space marks a missing one. With all three empty
// the result is empty, by which historyEntryText knows to leave out the cable.
QString usbText(const UnitRecord& record) {
    QStringList parts;
    for (const QString& part :
         {record.usbManufacturer, record.usbProduct, record.usbSerialNumber}) {
        if (!part.isEmpty()) {
            parts << escapedText(part);
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString fieldsText(const QList<records::ChangedField>& fields) {
    QStringList parts;
    for (const records::ChangedField& field : fields) {
        // The three texts go into one arg call, which fills the places in a single pass. In a
        // chain of calls, a "%2" inside a field's name would be taken for a place and filled.
        parts << QStringLiteral("%1 %2 → %3")
                     .arg(escapedText(field.name), escapedText(field.oldText),
                          escapedText(field.newText));
    }
    return parts.join(QStringLiteral("; "));
}

// Makes one cell in three steps whose order matters: escape, guard against formulas, quote. Where
// escapedText changes nothing, =A1,"x" first gets an apostrophe in front and then becomes
// "'=A1,""x""".
QString csvCell(const QString& given) {
    QString text = escapedText(given);
    // A spreadsheet may run a cell that begins with one of these characters as a formula; the
    // apostrophe makes it text. A plain "-5" is changed too and becomes "'-5".
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The test for an empty text has to come first, because front() needs at least one character.
    if (!text.isEmpty() && formulaStarts.contains(text.front())) {
        text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round, the outer
        // pair would be doubled as well.
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

}  // namespace

// Gives the outcome in a few words for the record's first line. The cause of a failure and the
// findings of a refusal are left to detailLines.
QString outcomeText(const RecordOutcome& outcome) {
    switch (outcome.kind) {
        case RecordOutcome::Kind::Done:
            return QStringLiteral("done");
        case RecordOutcome::Kind::Failed:
            return outcome.failure.isEmpty()
                       ? QStringLiteral("failed")
                       : QStringLiteral("failed: ") + escapedText(outcome.failure);
        case RecordOutcome::Kind::Refused:
            return QStringLiteral("refused");
        case RecordOutcome::Kind::Interrupted:
            // An interruption in the window phase is told without a count of frames, so it returns
            // before the sentence that gives one.
            if (outcome.phase() == RecordOutcome::kWindowPhase) {
                return QStringLiteral("interrupted");
            }
            return QStringLiteral("%1 after %2 frames")
                .arg(outcome.isCancelled() ? QStringLiteral("cancelled")
                                           : QStringLiteral("interrupted"))
                .arg(outcome.frames);
    }
    return {};
}

QString sessionEndText(const records::SessionEnd& end) {
    QString how;
    switch (end.how) {
        case records::WindowEnd::Closed:
            how = QStringLiteral("the window was closed");
            break;
        case records::WindowEnd::Killed:
            how = QStringLiteral("the window was killed by signal %1").arg(end.code);
            break;
        case records::WindowEnd::Crashed:
            how = QStringLiteral("the window crashed (exit status %1)").arg(end.code);
            break;
        case records::WindowEnd::Stopped:
            how = QStringLiteral("the session stopped the window on signal %1").arg(end.code);
            break;
    }
    // Whole seconds, with the rest dropped: 999 ms reads "0 s". Only the two largest units are
    // shown: 125 s gives "2 min 5 s", and 3725 s gives "1 h 2 min", as 3725 % 3600 = 125 and 125 /
    // 60 = 2.
    const qint64 seconds = end.durationMs / 1000;
    const QString duration =
        seconds >= 3600 ? QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60)
        : seconds >= 60 ? QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)
                        : QStringLiteral("%1 s").arg(seconds);
    // The count fills %1 first; the noun, the duration and the ending then fill %2 to %4 together.
    // One write in 125 s reads "1 window write in 2 min 5 s; the window was closed".
    return QStringLiteral("%1 window %2 in %3; %4")
        .arg(end.windowWrites)
        .arg(end.windowWrites == 1 ? QStringLiteral("write") : QStringLiteral("writes"), duration,
             how);
}

QString historyText(const QList<UnitRecord>& records) {
    // One stream for the whole list: a new one for each record would forget the session and repeat
    // its heading above every entry.
    HistoryTextStream stream;
    QString text;
    for (const UnitRecord& record : records) {
        text += stream.next(record);
    }
    return text;
}

namespace {

/** The cause, the findings and the fields of a record's paragraph, indented by indent. */
QString detailLines(const UnitRecord& record, const QString& indent) {
    QString text;
    // Only the first line of the cause is shown, to keep the paragraph's indent; recordJson gives
    // the cause whole.
    if (!record.outcome.cause.isEmpty()) {
        text += indent + escapedText(firstLine(record.outcome.cause)) + QLatin1Char('\n');
    }
    for (const QString& finding : record.outcome.findings) {
        text += indent + QStringLiteral("refused: ") + escapedText(finding) + QLatin1Char('\n');
    }
    // Goes through the fields twice. The first pass escapes them and finds the widest name and old
    // value, measured after escaping because that can lengthen a text; the second pads to those
    // widths.
    QList<records::ChangedField> fields;
    qsizetype nameWidth = 0;
    qsizetype oldWidth = 0;
    for (const records::ChangedField& field : record.changedFields) {
        fields.append(
            {escapedText(field.name), escapedText(field.oldText), escapedText(field.newText)});
        nameWidth = std::max(nameWidth, fields.last().name.size());
        oldWidth = std::max(oldWidth, fields.last().oldText.size());
    }
    for (const records::ChangedField& field : fields) {
        text += indent;
        text += field.name.leftJustified(nameWidth);
        text += QLatin1String("  ");
        // Old values are set to the right so that the arrows stand in one column: beside "128", a
        // "9" is padded to "  9". Padding does not shorten a text.
        text += field.oldText.rightJustified(oldWidth);
        text += QStringLiteral(" → ");
        text += field.newText;
        text += QLatin1Char('\n');
    }
    return text;
}

/** A window read or write under its session: the session's end names the unit and bench. */
QString windowEntryText(const UnitRecord& record) {
    // The number is put in first and the other three texts together in one pass, so a percent sign
    // in the command is not mistaken for a place.
    return QStringLiteral("    #%1  %2  %3  %4\n")
               .arg(record.number)
               .arg(shownTime(record), escapedText(record.command), outcomeText(record.outcome)) +
           detailLines(record, QStringLiteral("        "));
}

}  // namespace

// Relies on the order of the records: a session's end comes first and the session's reads and
// writes follow it. Take session 7: its end prints in full and sets listing_ to 7, so the entries
// after it are indented without a heading. If an entry of session 7 comes while listing_ holds
// something else, a heading that says no end was recorded goes above it.
QString HistoryTextStream::next(const UnitRecord& record) {
    const bool inSession = record.session != 0;
    const bool isEnd = inSession && record.sessionEnd.has_value();
    QString text;
    if (inSession && !isEnd) {
        if (listing_ != record.session) {
            // Its end is not there: the session is running, or ended without its end kept.
            text += QStringLiteral("session #%1, no end recorded:\n").arg(record.session);
        }
        // Remembered so that the session's next entry goes under the same heading.
        listing_ = record.session;
        return text + windowEntryText(record);
    }
    // A record outside any session sets this to 0, which closes the group; a later entry of the
    // same session would get a heading again.
    listing_ = isEnd ? record.session : 0;
    return historyEntryText(record);
}

QString historyEntryText(const UnitRecord& record) {
    // Put together piece by piece: a line's every unit is printed this way, and a chain of
    // arg() costs several times as much.
    const QLatin1String gap("  ");
    QString text;
    // Room for a usual entry, to spare repeated growth; a longer one still grows the string.
    text.reserve(256);
    text += QLatin1Char('#');
    text += QString::number(record.number);
    text += gap;
    text += shownTime(record);
    text += QLatin1String("  unit ");
    text += record.unit.isEmpty() ? QStringLiteral("(none)") : escapedText(record.unit);
    text += gap;
    text += escapedText(record.operatorName);
    text += gap;
    text += escapedText(record.command);
    text += gap;
    text += outcomeText(record.outcome);
    text += QLatin1String("\n    ");
    // A command no radio took part in (a check of the records) has no port to name.
    if (!record.port.isEmpty()) {
        text += QLatin1String("port ");
        text += escapedText(record.port);
        // The device is named only when it differs from the port, so the same path is not printed
        // twice.
        if (!record.device.isEmpty() && record.device != record.port) {
            text += QLatin1String(" (");
            text += escapedText(record.device);
            text += QLatin1Char(')');
        }
        text += QLatin1String(", ");
    }
    if (const QString usb = usbText(record); !usb.isEmpty()) {
        text += QLatin1String("cable ");
        text += usb;
        text += QLatin1String(", ");
    }
    text += QLatin1String("bench ");
    text += escapedText(record.host);
    text += QLatin1String(", tavrel-cli ");
    text += escapedText(record.programVersion);
    text += QLatin1Char('\n');
    // The first line gives the record's own number; this one adds the session's number and how its
    // window ended.
    if (record.sessionEnd) {
        text += QStringLiteral("    session #%1: %2\n")
                    .arg(record.session)
                    .arg(sessionEndText(*record.sessionEnd));
    }
    text += detailLines(record, QStringLiteral("    "));
    return text;
}

// Stored strings go in as they are, without escapedText, so whoever prints the object has to see
// to control characters, as HistoryJsonStream::next does.
QJsonObject recordJson(const UnitRecord& record) {
    QJsonArray changed;
    for (const records::ChangedField& field : record.changedFields) {
        changed.append(QJsonObject{{QStringLiteral("name"), field.name},
                                   {QStringLiteral("old"), field.oldText},
                                   {QStringLiteral("new"), field.newText}});
    }
    // Only "kind" is there for every outcome; the other keys depend on it: failure and cause,
    // findings, or frames. A reader has to look at the kind first.
    QJsonObject outcome{{QStringLiteral("kind"), records::outcomeWord(record.outcome.kind)}};
    switch (record.outcome.kind) {
        case RecordOutcome::Kind::Done:
            break;
        case RecordOutcome::Kind::Failed:
            outcome.insert(QStringLiteral("failure"), record.outcome.failure);
            outcome.insert(QStringLiteral("cause"), record.outcome.cause);
            break;
        case RecordOutcome::Kind::Refused:
            outcome.insert(QStringLiteral("findings"),
                           QJsonArray::fromStringList(record.outcome.findings));
            break;
        case RecordOutcome::Kind::Interrupted:
            outcome.insert(QStringLiteral("frames"), record.outcome.frames);
            if (record.session != 0) {
                // "write", "cancelled", "window": what a program tells a session's apart by.
                outcome.insert(QStringLiteral("phase"), record.outcome.phase());
            }
            break;
    }
    // A block that was not recorded becomes JSON null rather than an empty string, so the key is
    // there either way.
    const auto digest = [](const std::optional<records::RecordedBlock>& block) -> QJsonValue {
        return block ? QJsonValue(QString::fromLatin1(records::blockSha256(block)))
                     : QJsonValue(QJsonValue::Null);
    };
    // QJsonObject sorts its keys, so the order here does not set the order in the output.
    QJsonObject json{
        {QStringLiteral("record"), record.number},
        {QStringLiteral("time"), records::storedTime(record.time)},
        {QStringLiteral("unit"), record.unit},
        {QStringLiteral("operator"), record.operatorName},
        {QStringLiteral("host"), record.host},
        {QStringLiteral("version"), record.programVersion},
        {QStringLiteral("command"), record.command},
        {QStringLiteral("port"), record.port},
        {QStringLiteral("device"), record.device},
        {QStringLiteral("usb"),
         QJsonObject{{QStringLiteral("manufacturer"), record.usbManufacturer},
                     {QStringLiteral("product"), record.usbProduct},
                     {QStringLiteral("serial"), record.usbSerialNumber}}},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("blockBeforeSha256"), digest(record.blockBefore)},
        {QStringLiteral("blockAfterSha256"), digest(record.blockAfter)},
        {QStringLiteral("changedFields"), changed},
        {QStringLiteral("sha256"), QString::fromLatin1(record.sha256)},
        {QStringLiteral("previousSha256"), QString::fromLatin1(record.previousSha256)},
    };
    // Only a session's records have them, so every other record reads as it always did.
    if (record.session != 0) {
        json.insert(QStringLiteral("session"), record.session);
    }
    if (record.sessionEnd) {
        json.insert(
            QStringLiteral("sessionEnd"),
            QJsonObject{
                {QStringLiteral("windowWrites"), record.sessionEnd->windowWrites},
                {QStringLiteral("durationMs"), record.sessionEnd->durationMs},
                {QStringLiteral("windowEnd"), records::windowEndWord(record.sessionEnd->how)},
                {QStringLiteral("code"), record.sessionEnd->code},
            });
    }
    return json;
}

// Ends after the line of the opening bracket. The objects bring their own indent and commas, so
// this text is the same for an empty list.
QString HistoryJsonStream::start() const { return QStringLiteral("{\n    \"records\": [\n"); }

QString HistoryJsonStream::next(const UnitRecord& record) {
    // The object as QJsonDocument indents it, moved in by the two levels it sits at: each of
    // its lines (the last one's line end left off) after the indent, put in on the bytes.
    QByteArray object = QJsonDocument(recordJson(record)).toJson(QJsonDocument::Indented);
    // QJsonDocument ends its text with a line feed. If it stayed, the replacement below would turn
    // it into a line of bare indent, and the next comma would stand apart from its object.
    while (object.endsWith('\n')) {
        object.chop(1);
    }
    const QByteArray indent("        ");
    // Touches the layout only: a line feed inside a value is already written as a backslash and an
    // n, so each raw one ends a line of the object.
    object.replace('\n', "\n" + indent);
    // The comma goes in front of each object but the first. This way nobody has to know which
    // record is the last, which a stream cannot tell.
    object.prepend(any_ ? ",\n" + indent : indent);
    any_ = true;
    return records::escapedInJson(QString::fromUtf8(object));
}

QString HistoryJsonStream::end() const {
    // After an object the line is still open and needs a line feed before the bracket. With no
    // object, start has already ended the line, and a second line feed would leave a blank one.
    return any_ ? QStringLiteral("\n    ]\n}\n") : QStringLiteral("    ]\n}\n");
}

// Gives the bare array, without the "records" object the stream puts around it and without
// escapedInJson.
QJsonArray historyJson(const QList<UnitRecord>& records) {
    QJsonArray array;
    for (const UnitRecord& record : records) {
        array.append(recordJson(record));
    }
    return array;
}

QString historyCsv(const QList<UnitRecord>& records) {
    QString text = historyCsvHeader();
    for (const UnitRecord& record : records) {
        text += historyCsvLine(record);
    }
    return text;
}

// The 22 names must stay in the order of the cells in historyCsvLine; a column added to one has to
// be added to the other at the same place.
QString historyCsvHeader() {
    return QStringLiteral(
        "record,time,unit,operator,host,version,command,port,device,"
        "usb_manufacturer,usb_product,usb_serial,outcome,detail,"
        "block_before_sha256,block_after_sha256,changed_fields,"
        "session,window_end,window_end_code,window_writes,window_duration_ms\r\n");
}

QString historyCsvLine(const UnitRecord& record) {
    {
        // One column serves all outcomes: the failure with the first line of its cause, the
        // findings joined by "; ", or how far an interrupted transfer came. It stays empty for a
        // record that is done.
        QString detail;
        switch (record.outcome.kind) {
            case RecordOutcome::Kind::Done:
                break;
            case RecordOutcome::Kind::Failed:
                detail =
                    record.outcome.failure + QStringLiteral(": ") + firstLine(record.outcome.cause);
                break;
            case RecordOutcome::Kind::Refused:
                detail = record.outcome.findings.join(QStringLiteral("; "));
                break;
            case RecordOutcome::Kind::Interrupted:
                // The outcome column already holds the kind, so a plain interruption gives only
                // "after 12 frames". A cancelled one says so, because it has the same kind, and
                // one in the window phase has no count to give.
                detail =
                    record.outcome.phase() == RecordOutcome::kWindowPhase
                        ? QStringLiteral("window stopped")
                    : record.outcome.isCancelled()
                        ? QStringLiteral("cancelled after %1 frames").arg(record.outcome.frames)
                        : QStringLiteral("after %1 frames").arg(record.outcome.frames);
                break;
        }
        const std::optional<records::SessionEnd>& end = record.sessionEnd;
        // One cell for each column of the header, filled even when there is nothing to say.
        // Records outside a session, or without its end, give empty strings here, so the columns
        // after them do not shift.
        const QStringList cells{
            QString::number(record.number),
            records::storedTime(record.time),
            record.unit,
            record.operatorName,
            record.host,
            record.programVersion,
            record.command,
            record.port,
            record.device,
            record.usbManufacturer,
            record.usbProduct,
            record.usbSerialNumber,
            records::outcomeWord(record.outcome.kind),
            detail,
            QString::fromLatin1(records::blockSha256(record.blockBefore)),
            QString::fromLatin1(records::blockSha256(record.blockAfter)),
            fieldsText(record.changedFields),
            record.session != 0 ? QString::number(record.session) : QString(),
            end ? records::windowEndWord(end->how) : QString(),
            end ? QString::number(end->code) : QString(),
            end ? QString::number(end->windowWrites) : QString(),
            end ? QString::number(end->durationMs) : QString(),
        };
        QStringList quoted;
        for (const QString& cell : cells) {
            // The cells pass through csvCell one by one before they are joined, so a comma within
            // a value cannot be taken for a separator.
            quoted << csvCell(cell);
        }
        return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
}

}  // namespace tavrel::cli

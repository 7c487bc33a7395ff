// The records as history prints them: the outcome in words, the table's changed fields, and a
// CSV that a spreadsheet opens as data, never as formulas.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "HistoryReport.h"
#include "OutsideText.h"

namespace tavrel::cli {
namespace {

using records::RecordOutcome;
using records::UnitRecord;

// The outcome, the session and both blocks are left at their defaults, and the tests build on
// that: an untouched sample prints as "done" and belongs to no session. A test that needs anything
// else changes its own copy.
UnitRecord sample() {
    UnitRecord record;
    record.number = 12;
    // The 250 ms tell the forms apart: the text shows whole seconds, while the CSV keeps the
    // milliseconds.
    record.time =
        QDateTime::fromString(QStringLiteral("2026-05-01T08:30:00.250Z"), Qt::ISODateWithMs);
    record.unit = QStringLiteral("4711");
    record.operatorName = QStringLiteral("mei");
    record.host = QStringLiteral("bench-3");
    record.programVersion = QStringLiteral("1.0.4");
    record.command = QStringLiteral("write");
    record.port = QStringLiteral("COM33");
    record.device = QStringLiteral("/dev/ttyUSB0");
    record.usbManufacturer = QStringLiteral("Maker");
    record.usbProduct = QStringLiteral("Cable");
    record.usbSerialNumber = QStringLiteral("A1");
    // Names and old values of unequal length, so that the padding of both columns shows in the
    // text.
    record.changedFields = {
        {QStringLiteral("Sensitivity[3]"), QStringLiteral("43"), QStringLiteral("77")},
        {QStringLiteral("MicThr"), QStringLiteral("200"), QStringLiteral("5")}};
    return record;
}

// The short form leaves out the longer detail of a failure and the reasons of a refusal: neither
// "read failed: ..." nor "every byte is FF" may appear. An interruption gives its count of frames
// instead.
TEST(HistoryReport, OutcomesInWords) {
    const struct {
        RecordOutcome outcome;
        const char* text;
    } cases[] = {
        {{RecordOutcome::Kind::Done, {}, {}, {}, 0}, "done"},
        {{RecordOutcome::Kind::Failed, "no answer", "read failed: ...", {}, 0},
         "failed: no answer"},
        {{RecordOutcome::Kind::Refused, {}, {}, {"every byte is FF"}, 0}, "refused"},
        {{RecordOutcome::Kind::Interrupted, {}, {}, {}, 7}, "interrupted after 7 frames"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeText(c.outcome), QString::fromUtf8(c.text));
    }
}

TEST(HistoryReport, TheTableGivesEachChangedFieldOldToNewInColumns) {
    const QString text = historyText({sample()});
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("#12  2026-05-01 08:30:00 UTC  unit 4711  mei  write  done\n"
                       "    port COM33 (/dev/ttyUSB0), cable Maker Cable A1, bench bench-3, "
                       "tavrel-cli 1.0.4\n")))
        << text.toStdString();
    // Names are padded to the longest, 14 characters, followed by two spaces; old values are
    // aligned right to the widest, 200. So 43 gets one more space before it, and MicThr gets eight
    // for its padding plus the two.
    EXPECT_TRUE(
        text.contains(QStringLiteral("    Sensitivity[3]   43 → 77\n"
                                     "    MicThr          200 → 5\n")))
        << text.toStdString();
}

TEST(HistoryReport, CsvQuotesAndDisarmsWhatASpreadsheetWouldRun) {
    UnitRecord record = sample();
    // A cell that begins with = would run as a formula. An apostrophe goes in front of it, the
    // inner quotes are doubled, and the cell is quoted as a whole.
    record.unit = QStringLiteral("=HYPERLINK(\"x\")");
    // The comma calls for quotes but not for an apostrophe, so the two measures are taken
    // independently.
    record.operatorName = QStringLiteral("li, wei");
    // The detail begins with @, but its cell begins with "mismatch: ", so no apostrophe is due.
    // Only the first line of the detail goes into the cell.
    record.outcome = {RecordOutcome::Kind::Failed,
                      QStringLiteral("mismatch"),
                      QStringLiteral("@SUM(1)\nsecond line"),
                      {},
                      0};
    const QString csv = historyCsv({record});
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    // Each line ends in CR LF, the last one too, so the split leaves an empty third part.
    ASSERT_EQ(lines.size(), 3) << csv.toStdString();  // header, record, the end
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("record,time,unit,operator,")));
    EXPECT_TRUE(lines.at(1).startsWith(
        QStringLiteral("12,2026-05-01T08:30:00.250Z,\"'=HYPERLINK(\"\"x\"\")\",\"li, wei\",")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(",failed,mismatch: @SUM(1),")))
        << lines.at(1).toStdString();
    // A record outside a session leaves the session's cells empty.
    EXPECT_TRUE(
        lines.at(1).endsWith(QStringLiteral(",Sensitivity[3] 43 → 77; MicThr 200 → 5,,,,,")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).isEmpty());
}

// A record holds texts from outside (a port name from the system, a unit typed before names
// were checked, a cable's own strings): none reaches the terminal or the spreadsheet as a
// control character, each shows written out.
TEST(HistoryReport, TextAndCsvWriteOutEveryControlCharacterOfARecord) {
    // Escape followed by [2J clears a terminal's screen.
    const QString clear = QStringLiteral("\x1b[2J");
    // The right-to-left override, which makes the text after it display in reverse.
    const QString turn = QString(QChar(0x202E));
    UnitRecord record = sample();
    record.unit = QStringLiteral("47") + turn + QStringLiteral("11");
    record.operatorName = QStringLiteral("mei") + clear;
    record.port = QStringLiteral("COM3") + clear;
    // 0x9B begins a terminal sequence in a single character, without an escape, so a filter that
    // looks for codes below 0x20 alone would let it through.
    record.device = QStringLiteral("/dev/tty") + QChar(0x9B) + QStringLiteral("31m");
    // The Unicode line separator breaks a line although it is neither CR nor LF.
    record.usbProduct = QStringLiteral("Cable") + QChar(0x2028) + QStringLiteral("x");
    record.host = QStringLiteral("bench\r3");
    record.outcome = {RecordOutcome::Kind::Refused, {}, {}, {QStringLiteral("bad\x07 byte")}, 0};
    record.changedFields = {
        {QStringLiteral("Squelch") + turn, QStringLiteral("1"), QStringLiteral("2") + clear}};
    const QString text = historyText({record});
    const QString csv = historyCsv({record});
    // CR and LF are let through because they end the lines of the output itself. The CR inside the
    // host name is therefore not caught here but by the exact texts below, which want it as \r.
    for (const QString& shown : {text, csv}) {
        for (const QChar c : shown) {
            EXPECT_TRUE(c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                        !records::isControlCharacter(c.unicode()))
                << "U+" << std::hex << static_cast<int>(c.unicode()) << " in\n"
                << shown.toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("unit 47\\u202E11  mei\\x1B[2J  write  refused\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("    port COM3\\x1B[2J (/dev/tty\\x9B31m), cable "
                                     "Maker Cable\\u2028x A1, bench bench\\r3,")))
        << text.toStdString();
    // The reason of a refusal has its own line in the text, and is escaped there as well.
    EXPECT_TRUE(text.contains(QStringLiteral("    refused: bad\\x07 byte\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("    Squelch\\u202E  1 → 2\\x1B[2J\n")))
        << text.toStdString();
    // The CSV writes the same escapes as the text, and none of them makes these cells need quotes.
    EXPECT_TRUE(csv.contains(QStringLiteral(",47\\u202E11,mei\\x1B[2J,bench\\r3,")))
        << csv.toStdString();
}

TEST(HistoryReport, JsonKeepsEveryItemAndTheBlocksDigests) {
    UnitRecord record = sample();
    records::RecordedBlock block{};
    // Only the block before is set, so one record shows both cases: a block with its digest and a
    // block that is absent.
    record.blockBefore = block;
    const QJsonObject json = recordJson(record);
    EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 12);
    EXPECT_EQ(json[QStringLiteral("usb")][QStringLiteral("serial")].toString(),
              QStringLiteral("A1"));
    EXPECT_EQ(json[QStringLiteral("outcome")][QStringLiteral("kind")].toString(),
              QStringLiteral("done"));
    // A SHA-256 digest in hexadecimal is 64 characters long; the block's content does not matter
    // here.
    EXPECT_EQ(json[QStringLiteral("blockBeforeSha256")].toString().size(), 64);
    // isNull() is false for a missing key, so the key must be there with the value null: readers
    // find it in a record without that block too.
    EXPECT_TRUE(json[QStringLiteral("blockAfterSha256")].isNull());
    const QJsonArray changed = json[QStringLiteral("changedFields")].toArray();
    ASSERT_EQ(changed.size(), 2);
    // Field values are strings in JSON, not numbers; toString() of a number would give an empty
    // string.
    EXPECT_EQ(changed[1][QStringLiteral("new")].toString(), QStringLiteral("5"));
}

/** A session of unit 4711 as its command records it, newest first: end, writes, read, start. */
QList<UnitRecord> sessionNewestFirst() {
    // Each record is a copy of an earlier one, so the order of the assignments counts: what is set
    // on start or write before the copy is inherited by the later records.
    UnitRecord start = sample();
    start.number = 20;
    start.command = records::kSessionCommand;
    start.changedFields.clear();
    UnitRecord read = start;
    read.number = 21;
    // The session is known by the number of its start record. The start itself carries no session.
    read.session = 20;
    read.command = records::kWindowReadCommand;
    read.time = start.time.addSecs(30);
    UnitRecord write = read;
    write.number = 22;
    write.command = records::kWindowWriteCommand;
    write.time = start.time.addSecs(90);
    write.changedFields = {{QStringLiteral("Squelch"), QStringLiteral("3"), QStringLiteral("5")}};
    // Copied from the write, so it keeps the field it set out to change although it was stopped
    // after 4 frames.
    UnitRecord cancelled = write;
    cancelled.number = 23;
    cancelled.time = start.time.addSecs(95);
    cancelled.outcome = RecordOutcome::cancelled(4, QStringLiteral("cancelled in the window"));
    UnitRecord end = read;
    // Copied from read and not from write, so command, time and fields are all set anew below.
    end.number = 24;
    end.command = records::kSessionEndCommand;
    end.time = start.time.addSecs(754);
    end.changedFields = write.changedFields;
    // Two writes, the cancelled one included. The 754'250 ms agree with the end's time, 754 s
    // after the start, and print as 12 min 34 s with the rest dropped.
    end.sessionEnd = records::SessionEnd{2, 754'250, records::WindowEnd::Closed, 0};
    return {end, cancelled, write, read, start};
}

TEST(HistoryReport, ASessionsWindowRecordsFollowItsEndIndentedWithTheirFields) {
    const QString text = historyText(sessionNewestFirst());
    const QString port = QStringLiteral(
        "    port COM33 (/dev/ttyUSB0), cable Maker Cable A1, bench bench-3, tavrel-cli 1.0.4\n");
    // Window records leave out unit, operator and port line, which the end above them already
    // gives, and shift by four spaces with their details by eight. The start follows unindented,
    // as an entry of its own.
    EXPECT_EQ(text.toStdString(),
              (QStringLiteral("#24  2026-05-01 08:42:34 UTC  unit 4711  mei  session end  done\n") +
               port +
               QStringLiteral("    session #20: 2 window writes in 12 min 34 s; the window was "
                              "closed\n"
                              "    Squelch  3 → 5\n"
                              "    #23  2026-05-01 08:31:35 UTC  window write  cancelled after 4 "
                              "frames\n"
                              "        cancelled in the window\n"
                              "        Squelch  3 → 5\n"
                              "    #22  2026-05-01 08:31:30 UTC  window write  done\n"
                              "        Squelch  3 → 5\n"
                              "    #21  2026-05-01 08:30:30 UTC  window read  done\n"
                              "#20  2026-05-01 08:30:00 UTC  unit 4711  mei  session  done\n") +
               port)
                  .toStdString());

    // Window records whose end is not there (a session still running) are named as such, and
    // a record after them stands as it always did.
    QList<UnitRecord> running = sessionNewestFirst().mid(1);
    // A record without a session after the start, so the grouping has to finish before it.
    // Dropping the end above leaves #23 as the first record.
    running.append(sample());
    const QString open = historyText(running);
    EXPECT_TRUE(open.startsWith(QStringLiteral("session #20, no end recorded:\n    #23  ")))
        << open.toStdString();
    // Compared with the entry printed alone: records of a session before it must not change its
    // indent or its wording.
    EXPECT_TRUE(open.endsWith(historyEntryText(sample()))) << open.toStdString();
}

TEST(HistoryReport, JsonAndCsvCarryTheSessionAndItsEnd) {
    const QList<UnitRecord> session = sessionNewestFirst();
    const QJsonObject end = recordJson(session[0]);
    EXPECT_EQ(end[QStringLiteral("session")].toInteger(), 20);
    const QJsonObject window = end[QStringLiteral("sessionEnd")].toObject();
    EXPECT_EQ(window[QStringLiteral("windowWrites")].toInt(), 2);
    EXPECT_EQ(window[QStringLiteral("durationMs")].toInteger(), 754'250);
    EXPECT_EQ(window[QStringLiteral("windowEnd")].toString(), QStringLiteral("closed"));
    EXPECT_EQ(window[QStringLiteral("code")].toInt(), 0);
    const QJsonObject cancelled = recordJson(session[1]);
    // A cancelled write is an interrupted outcome whose phase is "cancelled"; the CSV below shows
    // both words.
    EXPECT_EQ(cancelled[QStringLiteral("outcome")][QStringLiteral("phase")].toString(),
              QStringLiteral("cancelled"));
    EXPECT_FALSE(cancelled.contains(QStringLiteral("sessionEnd")));
    // The start is the session's own number; a record outside sessions has neither key.
    EXPECT_FALSE(recordJson(session[4]).contains(QStringLiteral("session")));
    // A count of the keys catches a session key written with an empty value, and also a key added
    // or lost elsewhere in the record.
    EXPECT_EQ(recordJson(sample()).keys().size(), 16);

    const QStringList lines = historyCsv(session).split(QStringLiteral("\r\n"));
    // The header, five records and the empty part after the last line end.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(
        ",changed_fields,session,window_end,window_end_code,window_writes,window_duration_ms")));
    // The duration stays in milliseconds here, unlike the text, which cuts it to whole seconds.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",Squelch 3 → 5,20,closed,0,2,754250")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",interrupted,cancelled after 4 frames,")))
        << lines[2].toStdString();
    // A window record fills its session's cell and leaves the four cells about the window's end
    // empty.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",20,,,,"))) << lines[2].toStdString();
    // The start record leaves all five cells empty, as a record outside a session does.
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral(",,,,,"))) << lines[5].toStdString();
}

TEST(HistoryReport, AWindowsEndInWords) {
    using records::WindowEnd;
    // Durations are cut, not rounded: 59'999 ms is 59 s. From an hour on the seconds are dropped,
    // so 3'725'000 ms, which is 1 h 2 min 5 s, reads 1 h 2 min. The last number is a signal for
    // Killed and Stopped, an exit status for Crashed, and is not shown for Closed.
    const struct {
        records::SessionEnd end;
        const char* text;
    } cases[] = {
        {{1, 59'999, WindowEnd::Closed, 0}, "1 window write in 59 s; the window was closed"},
        {{0, 3'725'000, WindowEnd::Killed, 9},
         "0 window writes in 1 h 2 min; the window was killed by signal 9"},
        {{4, 61'000, WindowEnd::Crashed, 134},
         "4 window writes in 1 min 1 s; the window crashed (exit status 134)"},
        {{2, 1'000, WindowEnd::Stopped, 2},
         "2 window writes in 1 s; the session stopped the window on signal 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sessionEndText(c.end), QString::fromUtf8(c.text));
    }
    // With no frames sent there is no count to give, and the phase stays out of the words.
    EXPECT_EQ(outcomeText(RecordOutcome::interrupted(RecordOutcome::kWindowPhase, 0, {})),
              QStringLiteral("interrupted"));
}

// A history is printed as it is read; every form reads byte for byte as the whole printed at once.
TEST(HistoryReport, RecordsPrintedOneAtATimeReadAsTheWholePrintedAtOnce) {
    UnitRecord refused = sample();
    refused.number = 13;
    // Holds characters that must be escaped in the streamed and the whole form alike.
    refused.unit = QStringLiteral("48\x1b[2J\u202e");
    // Comma, quotes and newline in one reason try the quoting of the CSV and the escaping of the
    // JSON together.
    refused.outcome = {RecordOutcome::Kind::Refused, {}, {}, {"band, \"low\"\nabove"}, 0};
    UnitRecord failed = sample();
    failed.number = 14;
    failed.outcome = {RecordOutcome::Kind::Failed, "no answer", "=1+2\nsecond line", {}, 0};
    failed.blockBefore = records::RecordedBlock{};
    // The empty list checks that start and end alone form a valid whole, the single record that no
    // separator is left over, the three that separators are right, and the session that grouping
    // works record by record.
    for (const QList<UnitRecord>& records :
         {QList<UnitRecord>{}, QList<UnitRecord>{sample()},
          QList<UnitRecord>{failed, refused, sample()}, sessionNewestFirst()}) {
        // The sizes are 0, 1, 3 and 5, so the size in a failure's message tells which list it was.
        SCOPED_TRACE(records.size());
        // Made anew for each list, since a stream carries state from one record to the next. The
        // calls must come in the order start, next for each record, end.
        HistoryJsonStream json;
        QString streamed = json.start();
        // The text of a window record depends on what was printed before it: under its end it is
        // only indented, without one it needs the "no end recorded" heading. So one stream must
        // see the records in order. It has no closing call, and nothing may be held back after the
        // last record.
        HistoryTextStream textStream;
        QString text;
        // CSV lines do not depend on each other, so plain functions suffice; an empty history is
        // the header alone.
        QString csv = historyCsvHeader();
        for (const UnitRecord& record : records) {
            streamed += json.next(record);
            text += textStream.next(record);
            csv += historyCsvLine(record);
        }
        streamed += json.end();
        // The escaping comes after toJson(), because QJsonDocument writes a character such as
        // U+202E as it is. The stream has to match Qt's indentation and its sorted keys too.
        const QString whole = records::escapedInJson(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("records"), historyJson(records)}})
                .toJson(QJsonDocument::Indented)));
        EXPECT_EQ(streamed.toStdString(), whole.toStdString());
        EXPECT_EQ(text, historyText(records));
        EXPECT_EQ(csv, historyCsv(records));
    }
}

}  // namespace
}  // namespace tavrel::cli

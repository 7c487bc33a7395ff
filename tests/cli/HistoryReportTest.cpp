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

UnitRecord sample() {
    UnitRecord record;
    record.number = 12;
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
    record.changedFields = {
        {QStringLiteral("Sensitivity[3]"), QStringLiteral("43"), QStringLiteral("77")},
        {QStringLiteral("MicThr"), QStringLiteral("200"), QStringLiteral("5")}};
    return record;
}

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
    EXPECT_TRUE(
        text.contains(QStringLiteral("    Sensitivity[3]   43 → 77\n"
                                     "    MicThr          200 → 5\n")))
        << text.toStdString();
}

TEST(HistoryReport, CsvQuotesAndDisarmsWhatASpreadsheetWouldRun) {
    UnitRecord record = sample();
    record.unit = QStringLiteral("=HYPERLINK(\"x\")");
    record.operatorName = QStringLiteral("li, wei");
    record.outcome = {RecordOutcome::Kind::Failed,
                      QStringLiteral("mismatch"),
                      QStringLiteral("@SUM(1)\nsecond line"),
                      {},
                      0};
    const QString csv = historyCsv({record});
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << csv.toStdString();  // header, record, the end
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("record,time,unit,operator,")));
    EXPECT_TRUE(lines.at(1).startsWith(
        QStringLiteral("12,2026-05-01T08:30:00.250Z,\"'=HYPERLINK(\"\"x\"\")\",\"li, wei\",")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(",failed,mismatch: @SUM(1),")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(",Sensitivity[3] 43 → 77; MicThr 200 → 5")));
    EXPECT_TRUE(lines.at(2).isEmpty());
}

// A record holds texts from outside (a port name from the system, a unit typed before names
// were checked, a cable's own strings): none reaches the terminal or the spreadsheet as a
// control character, each shows written out.
TEST(HistoryReport, TextAndCsvWriteOutEveryControlCharacterOfARecord) {
    const QString clear = QStringLiteral("\x1b[2J");
    const QString turn = QString(QChar(0x202E));
    UnitRecord record = sample();
    record.unit = QStringLiteral("47") + turn + QStringLiteral("11");
    record.operatorName = QStringLiteral("mei") + clear;
    record.port = QStringLiteral("COM3") + clear;
    record.device = QStringLiteral("/dev/tty") + QChar(0x9B) + QStringLiteral("31m");
    record.usbProduct = QStringLiteral("Cable") + QChar(0x2028) + QStringLiteral("x");
    record.host = QStringLiteral("bench\r3");
    record.outcome = {RecordOutcome::Kind::Refused, {}, {}, {QStringLiteral("bad\x07 byte")}, 0};
    record.changedFields = {
        {QStringLiteral("Squelch") + turn, QStringLiteral("1"), QStringLiteral("2") + clear}};
    const QString text = historyText({record});
    const QString csv = historyCsv({record});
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
    EXPECT_TRUE(text.contains(QStringLiteral("    refused: bad\\x07 byte\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("    Squelch\\u202E  1 → 2\\x1B[2J\n")))
        << text.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",47\\u202E11,mei\\x1B[2J,bench\\r3,")))
        << csv.toStdString();
}

TEST(HistoryReport, JsonKeepsEveryItemAndTheBlocksDigests) {
    UnitRecord record = sample();
    records::RecordedBlock block{};
    record.blockBefore = block;
    const QJsonObject json = recordJson(record);
    EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 12);
    EXPECT_EQ(json[QStringLiteral("usb")][QStringLiteral("serial")].toString(),
              QStringLiteral("A1"));
    EXPECT_EQ(json[QStringLiteral("outcome")][QStringLiteral("kind")].toString(),
              QStringLiteral("done"));
    EXPECT_EQ(json[QStringLiteral("blockBeforeSha256")].toString().size(), 64);
    EXPECT_TRUE(json[QStringLiteral("blockAfterSha256")].isNull());
    const QJsonArray changed = json[QStringLiteral("changedFields")].toArray();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][QStringLiteral("new")].toString(), QStringLiteral("5"));
}

// A history is printed as it is read; every form reads byte for byte as the whole printed at once.
TEST(HistoryReport, RecordsPrintedOneAtATimeReadAsTheWholePrintedAtOnce) {
    UnitRecord refused = sample();
    refused.number = 13;
    refused.unit = QStringLiteral("48\x1b[2J\u202e");
    refused.outcome = {RecordOutcome::Kind::Refused, {}, {}, {"band, \"low\"\nabove"}, 0};
    UnitRecord failed = sample();
    failed.number = 14;
    failed.outcome = {RecordOutcome::Kind::Failed, "no answer", "=1+2\nsecond line", {}, 0};
    failed.blockBefore = records::RecordedBlock{};
    for (const QList<UnitRecord>& records :
         {QList<UnitRecord>{}, QList<UnitRecord>{sample()},
          QList<UnitRecord>{failed, refused, sample()}}) {
        SCOPED_TRACE(records.size());
        HistoryJsonStream json;
        QString streamed = json.start();
        QString text;
        QString csv = historyCsvHeader();
        for (const UnitRecord& record : records) {
            streamed += json.next(record);
            text += historyEntryText(record);
            csv += historyCsvLine(record);
        }
        streamed += json.end();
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

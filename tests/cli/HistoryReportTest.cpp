// The records as history prints them: the outcome in words, the table's changed fields, and a
// CSV that a spreadsheet opens as data, never as formulas.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "HistoryReport.h"

namespace tavrel::cli {
namespace {

using records::RecordOutcome;
using records::UnitRecord;

// One sample record feeds the table, CSV and JSON tests, each of which changes its own copy where
// it needs a special case. The expected texts repeat the sample's values, so editing a value here
// means editing them as well. The outcome wording is tested apart from it, on outcomes built in
// place.
UnitRecord sample() {
    UnitRecord record;
    record.number = 12;
    // The 250 milliseconds tell the formats apart: the table drops them, the CSV keeps them.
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
    // Names and old values differ in length so that the table has to pad both columns.
    record.changedFields = {
        {QStringLiteral("Sensitivity[3]"), QStringLiteral("43"), QStringLiteral("77")},
        {QStringLiteral("MicThr"), QStringLiteral("200"), QStringLiteral("5")}};
    // The outcome is left at its default, which the table and JSON tests expect to read as done.
    return record;
}

TEST(HistoryReport, OutcomesInWords) {
    // The failed row carries a longer detail and the refused row a reason, and neither may appear
    // in these short words. The last number is the frame count, used for the interrupted row.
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
    // Names are padded to the longest, 14 characters, and old values are right-aligned to 3:
    // MicThr gets 8 spaces of padding and 2 of gap, and 43 gets one space more in front than 200.
    EXPECT_TRUE(
        text.contains(QStringLiteral("    Sensitivity[3]   43 → 77\n"
                                     "    MicThr          200 → 5\n")))
        << text.toStdString();
}

TEST(HistoryReport, CsvQuotesAndDisarmsWhatASpreadsheetWouldRun) {
    UnitRecord record = sample();
    // Both protections meet here: the leading equals sign gets an apostrophe before it, and the
    // inner quotes are doubled inside a quoted field.
    record.unit = QStringLiteral("=HYPERLINK(\"x\")");
    // A comma calls for quoting only, so no apostrophe is expected.
    record.operatorName = QStringLiteral("li, wei");
    // The detail has two lines, but the CSV takes only the first. Its @ needs no apostrophe, since
    // "mismatch: " comes before it in the field.
    record.outcome = {RecordOutcome::Kind::Failed,
                      QStringLiteral("mismatch"),
                      QStringLiteral("@SUM(1)\nsecond line"),
                      {},
                      0};
    const QString csv = historyCsv({record});
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    // The last row also ends in CR LF, so splitting leaves an empty third item. The assertion
    // stops the test before the lines are indexed.
    ASSERT_EQ(lines.size(), 3) << csv.toStdString();  // header, record, the end
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("record,time,unit,operator,")));
    EXPECT_TRUE(lines.at(1).startsWith(
        QStringLiteral("12,2026-05-01T08:30:00.250Z,\"'=HYPERLINK(\"\"x\"\")\",\"li, wei\",")))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(",failed,mismatch: @SUM(1),")))
        << lines.at(1).toStdString();
    // The changed fields share the last column, joined by semicolons and without the table's
    // padding.
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral(",Sensitivity[3] 43 → 77; MicThr 200 → 5")));
    EXPECT_TRUE(lines.at(2).isEmpty());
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
    // A SHA-256 digest is 32 bytes, hence 64 hex digits; its value is not checked.
    EXPECT_EQ(json[QStringLiteral("blockBeforeSha256")].toString().size(), 64);
    // The sample has no block after the write. The key must still be present with a null value,
    // because isNull() is false for a missing key.
    EXPECT_TRUE(json[QStringLiteral("blockAfterSha256")].isNull());
    const QJsonArray changed = json[QStringLiteral("changedFields")].toArray();
    ASSERT_EQ(changed.size(), 2);
    // Index 1 is MicThr, so this also checks that the order of the fields is kept and that values
    // are written as strings.
    EXPECT_EQ(changed[1][QStringLiteral("new")].toString(), QStringLiteral("5"));
}

}  // namespace
}  // namespace tavrel::cli

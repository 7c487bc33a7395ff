// The bench's operations on a virtual radio, called as a face calls them: what each one sends,
// what its observer hears as it goes, and the outcome it returns.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "LimitValues.h"
#include "RadioOperations.h"
#include "Recorder.h"
#include "VirtualRadio.h"

namespace tavrel::bench {
namespace {

using cli::test::at;
using cli::test::imageWith;
using cli::test::knownBlock;
using cli::test::readFile;
using cli::test::toBytes;
using cli::test::writeFile;
using tavrel::test::VirtualRadio;

// Runs whole operations (write, apply, restore, verify, read to a file, check) on a virtual radio
// and compares three views of each: the returned Outcome, what the observer was told on the way,
// and what the radio's memory and the files hold afterwards. The fixture supplies the link, the
// checks and a folder, and starts the radio with the known block. Many tests pin an order:
// request, file and limits problems must end an operation before the radio receives anything,
// while a refusal that depends on the radio's own block comes after it was read.
constexpr int kWatchdog = 250;

/** Everything an operation tells its face, kept for the test. */
class Heard : public OperationObserver {
public:
    // Counts the call first, then hands back refuseTouch. An empty value lets the operation go on;
    // an End stops it there and becomes the outcome's end.
    std::optional<End> touchingRadio() override {
        ++touches;
        return refuseTouch;
    }
    // Replaces the findings of an earlier operation, unlike backupSaved, which adds to its list; a
    // test that runs two operations sees the findings told last.
    void checked(const std::vector<Finding>& f) override { findings = f; }
    void outsideLimitsForced(const QStringList& values) override { forced = values; }
    void backupSaved(const QString& path) override { backups << path; }
    // Keeps the merged block alone; the two blocks it was made from are already known to the test.
    void merged(const TuneBlock&, const TuneBlock&, const TuneBlock& result) override {
        mergedResult = result;
    }
    void restoring(const records::UnitRecord& record) override { restored = record.number; }
    void calibrationForced(const CalibrationLikeness& likeness) override { calibration = likeness; }

    int touches = 0;
    std::optional<End> refuseTouch;
    std::vector<Finding> findings;
    QStringList forced;
    QStringList backups;
    std::optional<TuneBlock> mergedResult;
    // Zero means no restore was announced; the record restored in these tests has number 1.
    qint64 restored = 0;
    std::optional<CalibrationLikeness> calibration;
};

// The known block holds 30 here, so this one differs from it in a single byte and by a single
// step. The limits tests rely on that: 31 is just outside 20..30.
TuneBlock otherSquelch() {
    TuneBlock block = knownBlock();
    at(block, layout::kSquelchRssi) = 31;
    return block;
}

// Gives both grid rows new values: 91 to 106 in row 1 and 121 to 136 in row 2 for the 16 points.
// All 32 bytes must differ from the known block's, because the restore test expects a count of 32
// out of 32.
TuneBlock otherCalibration() {
    TuneBlock block = knownBlock();
    for (int p = 1; p <= layout::kFrequencyPoints; ++p) {
        at(block, layout::gridAddress(1, p)) = static_cast<std::uint8_t>(90 + p);
        at(block, layout::gridAddress(2, p)) = static_cast<std::uint8_t>(120 + p);
    }
    return block;
}

// Looks into the virtual radio's memory without sending it a frame, so it checks a write
// independently of the operation's own read-back.
TuneBlock radioBlock(const VirtualRadio& radio) { return blockFromImage(radio.memoryImage()); }

class BenchOperations : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so the folder, the radio and the counts start
    // fresh. A failed assertion here also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        radio.setMemoryImage(imageWith(knownBlock()));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Writes the block to a file in the test's folder and returns its path. It uses EXPECT because
    // GoogleTest's ASSERT macros return without a value and can't stand in a function that returns
    // one.
    QString file(const char* name, const TuneBlock& block) const {
        EXPECT_TRUE(writeFile(path(name), toBytes(block)));
        return path(name);
    }
    RadioLink link() const {
        return {{1, radio.devicePath(), radio.devicePath()}, {.watchdogMs = kWatchdog}};
    }
    // The limits file has both a path to open and a name to show; findings must carry the name,
    // not the temporary path. The clock is a function with a fixed answer, so nothing that asks it
    // depends on when the tests run.
    WriteChecks checks(bool force = false, const QString& limits = {}) const {
        return {force, limits, QStringLiteral("line.limits"),
                [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); }};
    }

    QTemporaryDir dir;
    VirtualRadio radio;
    Heard heard;
};

TEST_F(BenchOperations, AWriteSavesTheRadiosBlockWritesAndReadsBack) {
    const QString written = file("w.bin", otherSquelch());
    // The flag after the file asks for the radio's block to be read and saved before the write;
    // that read also fills outcome.before.
    const Outcome outcome = writeBlock(link(), {written, true, checks()}, heard);

    EXPECT_TRUE(outcome.done());
    EXPECT_EQ(outcome.operation, Operation::Write);
    EXPECT_EQ(outcome.before, knownBlock());
    EXPECT_EQ(outcome.written, otherSquelch());
    EXPECT_EQ(outcome.after, otherSquelch());
    EXPECT_EQ(radioBlock(radio), otherSquelch());
    // One touch covers the backup read, the write and the read-back: the face is asked once for an
    // operation, not once for a transfer.
    EXPECT_EQ(heard.touches, 1);
    ASSERT_EQ(heard.backups, QStringList{outcome.backup});
    EXPECT_EQ(readFile(outcome.backup), toBytes(knownBlock())) << "the radio's block before";
    // The known block's only finding is a warning, told before anything is judged.
    ASSERT_EQ(heard.findings.size(), 1u);
    EXPECT_FALSE(heard.findings[0].refused());
}

// A blank block without the backup read has no radio to vouch for it: refused before the port
// is touched. With the read, a radio that holds those bytes already takes them back.
TEST_F(BenchOperations, ABlankBlockIsRefusedUnlessTheRadioHoldsItAlready) {
    TuneBlock blank{};
    blank.fill(0xFF);
    const QString blankFile = file("blank.bin", blank);

    // No backup read here, so there is no block from the radio to compare with and the refusals
    // for a blank block stand.
    const Outcome refused = writeBlock(link(), {blankFile, false, checks()}, heard);
    const auto* by = std::get_if<Refused>(&refused.end);
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->by, Refused::By::Checks);
    ASSERT_FALSE(by->findings.isEmpty());
    EXPECT_TRUE(by->findings[0].startsWith(QStringLiteral("every byte is FF")))
        << by->findings[0].toStdString();
    EXPECT_EQ(heard.touches, 0);
    EXPECT_TRUE(radio.received().isEmpty());

    // Now the radio holds the same FF bytes as the file. The backup read shows this, and a refusal
    // about bytes the radio already has falls away, so the write goes through without force.
    radio.setMemoryImage(imageWith(blank));
    const Outcome taken = writeBlock(link(), {blankFile, true, checks()}, heard);
    EXPECT_TRUE(taken.done());
    EXPECT_EQ(taken.after, blank);
}

TEST_F(BenchOperations, TheFacesRefusalAtTheTouchEndsItWithNothingSent) {
    // The End is set before the call; the observer gives it back at the touch, and the operation
    // must return it unchanged. outcome.before stays empty because even the backup read comes
    // after the touch.
    heard.refuseTouch = RequestFailed{QStringLiteral("no trace here")};
    const Outcome outcome =
        writeBlock(link(), {file("w.bin", otherSquelch()), true, checks()}, heard);
    const auto* failed = std::get_if<RequestFailed>(&outcome.end);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, QStringLiteral("no trace here"));
    EXPECT_FALSE(outcome.before);
    EXPECT_TRUE(radio.received().isEmpty());
    EXPECT_EQ(radioBlock(radio), knownBlock());
}

// The limits stop a block before the radio is asked anything, naming each value outside by the
// name the face gave the file; forced, the face hears the same values and the block goes in.
TEST_F(BenchOperations, ABlockOutsideTheLimitsIsRefusedOrForced) {
    ASSERT_TRUE(writeFile(path("line.limits"), "SquelchRssi = 20..30\n"));
    const QString written = file("w.bin", otherSquelch());

    const Outcome refused =
        writeBlock(link(), {written, true, checks(false, path("line.limits"))}, heard);
    // Points into refused, which lives to the end of the test, so these findings can still be
    // compared with what the forced write tells the face.
    const auto* by = std::get_if<Refused>(&refused.end);
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->by, Refused::By::Limits);
    EXPECT_EQ(by->findings,
              QStringList{QStringLiteral("SquelchRssi = 31, limits 20..30 (line.limits line 1)")});
    EXPECT_TRUE(radio.received().isEmpty());

    // The same file and limits with force on: the values outside are told through
    // outsideLimitsForced and no longer end the write.
    const Outcome forced =
        writeBlock(link(), {written, true, checks(true, path("line.limits"))}, heard);
    EXPECT_TRUE(forced.done());
    EXPECT_EQ(heard.forced, by->findings);
    EXPECT_EQ(radioBlock(radio), otherSquelch());
}

TEST_F(BenchOperations, AnApplyKeepsTheRadiosCalibrationAndFlags) {
    // The template differs from the radio in its 32 grid bytes, the squelch value and the flags
    // byte. With the default fields just the squelch value may cross over, so the expected block
    // is the known one with a single byte changed.
    TuneBlock templ = otherCalibration();
    at(templ, layout::kSquelchRssi) = 31;
    at(templ, layout::kRxAgc) = 0x00;  // both flags off, the rest of the byte as the radio's
    const Outcome outcome =
        applyTemplate(link(), {file("t.bin", templ), defaultAppliedFields(), {}, checks()}, heard);

    ASSERT_TRUE(outcome.done());
    TuneBlock expected = knownBlock();
    at(expected, layout::kSquelchRssi) = 31;
    EXPECT_EQ(heard.mergedResult, expected);
    EXPECT_EQ(radioBlock(radio), expected);
    ASSERT_EQ(heard.backups.size(), 1u);
    // The backup is named after the template and lies beside it: t.bin gives t.backup- and a
    // suffix.
    EXPECT_TRUE(heard.backups[0].startsWith(path("t.backup-"))) << heard.backups[0].toStdString();
}

TEST_F(BenchOperations, AnApplyWithTheFacesFieldErrorEndsBeforeTheRadio) {
    // The template is the very block the radio holds, so nothing in it could stop the apply; the
    // field error alone must do it, before the touch.
    const Outcome outcome = applyTemplate(
        link(), {file("t.bin", knownBlock()), {}, QStringLiteral("no such field"), checks()},
        heard);
    ASSERT_TRUE(std::holds_alternative<RequestFailed>(outcome.end));
    EXPECT_EQ(heard.touches, 0);
}

// A record that looks like another unit's calibration never goes in unless forced.
TEST_F(BenchOperations, ARestoreRefusesAnotherUnitsCalibrationUnlessForced) {
    RecordsOptions records;
    records.location = path("records.db");
    // The slash is on purpose: it can't stand in a file name, and the backup's name at the end
    // must show it replaced.
    records.unit = QStringLiteral("U/7");
    // The record's second block, the one after tuning, is what a restore writes. As the first
    // record in a new database it gets number 1.
    ASSERT_TRUE(cli::test::appendRecords(
        records.location, {cli::test::tuningRecord(records.unit, knownBlock(), otherCalibration(),
                                                   QDateTime::currentDateTimeUtc())}));
    radio.setMemoryImage(imageWith(knownBlock()));
    RestoreOptions options;
    options.unit = records.unit;
    options.record = 1;
    options.records = records;
    options.checks = checks();

    const Outcome refused = restoreRecord(link(), options, heard);
    const auto* by = std::get_if<Refused>(&refused.end);
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->by, Refused::By::Calibration);
    // All 32 of the 32 grid bytes differ between the record and the radio. The restore is
    // announced before this refusal, since the radio must be read first to compare them.
    EXPECT_EQ(by->findings, QStringList{calibrationFinding({32, 32})});
    EXPECT_EQ(heard.restored, 1);
    EXPECT_EQ(radioBlock(radio), knownBlock());

    options.checks = checks(true);
    // The backup of a restore goes into the current folder.
    const QString current = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const Outcome forced = restoreRecord(link(), options, heard);
    // The current folder belongs to the whole process. It is set back before the checks that
    // follow, because a failed assertion would leave the test early and later tests would run in a
    // deleted folder.
    QDir::setCurrent(current);
    EXPECT_TRUE(forced.done());
    ASSERT_TRUE(heard.calibration);
    EXPECT_EQ(heard.calibration->differing, 32);
    EXPECT_EQ(radioBlock(radio), otherCalibration());
    EXPECT_TRUE(forced.backup.startsWith(QStringLiteral("U_7.backup-")))
        << forced.backup.toStdString();
}

TEST_F(BenchOperations, ARestoreOfAnotherUnitsRecordSendsNothing) {
    RecordsOptions records;
    records.location = path("records.db");
    ASSERT_TRUE(cli::test::appendRecords(
        records.location,
        {cli::test::tuningRecord(QStringLiteral("U-8"), knownBlock(), otherSquelch(),
                                 QDateTime::currentDateTimeUtc())}));
    RestoreOptions options;
    options.unit = QStringLiteral("U-7");
    options.record = 1;
    options.records = records;
    // The unit asked for is compared with the unit stored in the record, and the mismatch ends the
    // restore before the touch.
    const Outcome outcome = restoreRecord(link(), options, heard);
    const auto* failed = std::get_if<RecordsFailed>(&outcome.end);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->in, RecordsFailed::In::Record);
    EXPECT_EQ(failed->error.message, QStringLiteral("record 1 is not of unit U-7 but of U-8"));
    EXPECT_EQ(heard.touches, 0);
}

TEST_F(BenchOperations, AVerifyGivesBothBlocksOfADifference) {
    // For a difference, expected is the file's block and found is the radio's. A verify must not
    // change the radio, hence the count of write frames below.
    const Outcome outcome = verifyBlock(link(), file("v.bin", otherSquelch()), heard);
    const auto* mismatch = std::get_if<Mismatch>(&outcome.end);
    ASSERT_NE(mismatch, nullptr);
    EXPECT_EQ(mismatch->expected, otherSquelch());
    EXPECT_EQ(mismatch->found, knownBlock());
    EXPECT_EQ(radio.frameCount(VirtualRadio::Frame::Kind::WriteFrame), 0);
}

TEST_F(BenchOperations, AReadIntoAFileThatIsThereFailsBeforeTheRadio) {
    const QString there = file("r.bin", otherSquelch());
    EXPECT_TRUE(newFileProblem(there, false).exists);
    // Permission to replace doesn't help with a folder: it is told as not a file even when the
    // flag is true.
    EXPECT_EQ(newFileProblem(dir.path(), true).state(), FileResult::State::NotAFile);
    const Outcome kept = readToFile(link(), {there, false}, heard);
    ASSERT_TRUE(std::holds_alternative<FileFailed>(kept.end));
    EXPECT_EQ(heard.touches, 0);
    EXPECT_EQ(readFile(there), toBytes(otherSquelch()));

    // With the flag on, the same path is accepted and the radio's block takes the place of the old
    // contents.
    const Outcome replaced = readToFile(link(), {there, true}, heard);
    EXPECT_TRUE(replaced.done());
    EXPECT_EQ(readFile(there), toBytes(knownBlock()));
}

TEST_F(BenchOperations, ACheckOfTheRadioThatFailsARuleIsOutOfLimits) {
    ASSERT_TRUE(writeFile(path("line.limits"), "SquelchRssi = 40..50\n"));
    const limits::RuleSet rules = readLimits(path("line.limits"));
    ASSERT_TRUE(rules.ok());
    // The radio's 30 lies below 40..50. The read itself succeeds, so the verdict and
    // outcome.before are both there, yet the outcome ends as OutOfLimits and is not done.
    const RadioCheck check = checkRadio(link(), rules, QStringLiteral("line.limits"), heard);
    ASSERT_TRUE(check.verdict);
    EXPECT_FALSE(check.verdict->passed());
    const auto* out = std::get_if<OutOfLimits>(&check.outcome.end);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->limitsFile, QStringLiteral("line.limits"));
    EXPECT_EQ(out->failures, QStringList{QStringLiteral("SquelchRssi = 30 (40..50)")});
    EXPECT_EQ(check.outcome.before, knownBlock());
}

}  // namespace
}  // namespace tavrel::bench

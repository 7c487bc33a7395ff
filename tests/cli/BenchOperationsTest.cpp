// The bench's calls for a face without a command line: one read of a radio, and one record
// built from a typed outcome and appended; the record keeps the outcome's values.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "RadioRead.h"
#include "Recorder.h"
#include "VirtualRadio.h"

namespace tavrel::bench {
namespace {

using cli::test::imageWith;
using cli::test::patternBlock;
using records::RecordOutcome;
using tavrel::test::VirtualRadio;

// Drives the bench's calls directly, against a virtual radio and against records databases in a
// temporary folder. A read gives a block or a typed end; an Outcome goes through unitRecord and
// appendRecord, or through a Recorder that opens its store and then appends, and comes back with
// the number the store gave it. The last suite needs neither radio nor database: it maps one End
// at a time to the RecordOutcome kept for it. The tests share nothing but this watchdog time,
// since each one builds its own radio, folder and options.
constexpr int kWatchdog = 250;

TEST(BenchReadRadio, GivesTheRadiosBlock) {
    VirtualRadio radio;
    radio.setMemoryImage(imageWith(patternBlock(21)));
    const RadioRead read =
        readRadio({1, radio.devicePath(), radio.devicePath()}, {.watchdogMs = kWatchdog});
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read.block, patternBlock(21));
    EXPECT_EQ(read.transfer.phase, TransferPhase::Read);
}

TEST(BenchReadRadio, ARadioThatDoesNotAnswerIsATypedFailureAndNoBlock) {
    VirtualRadio radio;
    // The fault is set to repeat, so a further attempt would meet the same echo and could not turn
    // the failure into a block.
    radio.setFault(VirtualRadio::Fault::EchoOnly, 0, VirtualRadio::Repeat::Always);
    const RadioRead read =
        readRadio({1, radio.devicePath(), radio.devicePath()}, {.watchdogMs = kWatchdog});
    EXPECT_FALSE(read.ok());
    // Asserted, not just expected: the cause checked next has a meaning only when the transfer
    // ended in a link failure.
    ASSERT_TRUE(std::holds_alternative<LinkFailed>(read.transfer.end));
    EXPECT_EQ(read.transfer.cause(), LinkFailure::Cause::EchoOnly);
}

TEST(BenchRecord, AnAppendedRecordKeepsTheOutcomesValuesAndGetsItsNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordsOptions options;
    options.location = dir.filePath(QStringLiteral("records.db"));
    options.unit = QStringLiteral("U-7");
    options.operatorName = QStringLiteral("ana");

    Outcome outcome;
    outcome.operation = Operation::Write;
    outcome.before = patternBlock(1);
    outcome.written = patternBlock(2);
    // The stop falls in the read-back, after the block was written, so outcome.after stays empty.
    // The phase and the 5 given here are what the record's outcome must carry further down.
    TransferResult stopped{
        TransferPhase::ReadBack, Interrupted{QStringLiteral("SIGINT"), true}, 5, {}};
    outcome.endWith(stopped);
    outcome.endWith(FileFailed{QStringLiteral("later")});  // the first end stands

    const records::UnitRecord built =
        unitRecord(outcome, options, {QStringLiteral("COM3"), QStringLiteral("/dev/ttyS2")},
                   QStringLiteral("told"), {});
    // The record handed back is the stored one: its number comes from the store, while the
    // command, unit and operator come from the outcome and the options.
    const records::RecordsResult<records::UnitRecord> stored = appendRecord(options, built);
    ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
    const records::UnitRecord& record = stored.value();
    EXPECT_GT(record.number, 0);
    EXPECT_EQ(record.command, QStringLiteral("write"));
    EXPECT_EQ(record.unit, QStringLiteral("U-7"));
    EXPECT_EQ(record.operatorName, QStringLiteral("ana"));
    EXPECT_EQ(record.outcome,
              RecordOutcome::interrupted(QStringLiteral("read-back"), 5, QStringLiteral("told")));
    ASSERT_TRUE(record.blockAfter);
    // This form of std::equal takes its length from blockAfter alone, so the pattern block must be
    // at least as long. The temporary it points into lives until the comparison is over.
    EXPECT_TRUE(
        std::equal(record.blockAfter->begin(), record.blockAfter->end(), patternBlock(2).begin()))
        << "not read back: the block written is what the radio holds";
}

TEST(BenchRecord, RecordsAreOffNothingIsAppended) {
    RecordsOptions options;
    options.enabled = false;
    // Switched off, appending is still an error result and not a quiet success; the kind NoStore
    // lets a caller tell it from a database that failed.
    const auto stored = appendRecord(options, records::UnitRecord{});
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().kind, records::RecordsError::Kind::NoStore);
}

// The records open on a thread of their own while the radio is read; the store they give
// serves the caller's thread (a Qt connection used from another thread fails every query),
// and each operation's append gets the next number.
TEST(BenchRecorder, OpensMeanwhileAndItsStoreServesTheCallersThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordsOptions options;
    options.location = dir.filePath(QStringLiteral("records.db"));
    options.unit = QStringLiteral("U-8");
    // Two rounds on one database file, each with a new Recorder: the first finds a history of 0
    // records and appends number 1, the second finds 1 and appends number 2. Numbers therefore go
    // on from what the file holds, not from what a Recorder has counted.
    for (const qint64 expected : {1, 2}) {
        Recorder recorder(options, {QStringLiteral("COM3"), QStringLiteral("/dev/ttyS2")}, {});
        // open() returns the error, if there is one, so an empty result is the good case.
        ASSERT_FALSE(recorder.open());
        EXPECT_TRUE(recorder.recording());
        records::RecordStore* store = recorder.store();
        ASSERT_NE(store, nullptr);
        const auto history = store->unitHistory(QStringLiteral("U-8"));
        ASSERT_TRUE(history.ok()) << history.error().message.toStdString();
        EXPECT_EQ(history->size(), expected - 1);
        Outcome outcome;
        outcome.operation = Operation::Read;
        outcome.before = patternBlock(3);
        // The append also writes the new number into outcome.record, which is why the outcome is
        // not const here.
        const auto stored = recorder.append(outcome, {});
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
        EXPECT_EQ(stored->number, expected);
        EXPECT_EQ(outcome.record, expected);
    }
}

// A database that cannot be reached: waited for before the radio only when required; else
// the append tells why nothing was recorded. A place where no records can be kept is told at
// once either way.
TEST(BenchRecorder, WaitsForTheOpenOnlyWhenTheRecordsAreRequired) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordsOptions options;
    options.location = QStringLiteral("postgresql://tavrel@127.0.0.1:1/records");  // no server
    {
        Recorder recorder(options, {}, {});
        // Nothing is reported yet although the server can't be reached; the append below is where
        // the failure comes out, and after it recording() is false and store() is null.
        EXPECT_FALSE(recorder.open()) << "not required: the command goes on meanwhile";
        Outcome outcome;
        const auto stored = recorder.append(outcome, {});
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error().kind, records::RecordsError::Kind::Unreachable);
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(recorder.store(), nullptr);
    }
    options.required = true;
    {
        Recorder recorder(options, {}, {});
        // The same location as before, but with the records required the error comes from open()
        // itself, so a command can stop before it touches the radio.
        const std::optional<records::RecordsError> refused = recorder.open();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, records::RecordsError::Kind::Unreachable);
    }
    options.required = false;
    // The records are optional again, yet open() refuses: a folder is wrong as a location whatever
    // a server would answer, so this error isn't put off until the append.
    options.location = dir.path();  // a folder
    Recorder recorder(options, {}, {});
    const std::optional<records::RecordsError> refused = recorder.open();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, records::RecordsError::Kind::BadLocation);
}

// One row of the table below: the name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores, as GoogleTest demands.
struct EndCase {
    const char* name;
    End end;
    RecordOutcome expected;
};

class BenchRecordOutcome : public ::testing::TestWithParam<EndCase> {};

TEST_P(BenchRecordOutcome, ComesFromTheEndsValues) {
    // Each case gets the same told words, ending in a line break, so the expected text shows what
    // became of them: kept whole for radio, port and mismatch ends, without the line break for
    // file and records ends, and left out where the end brings findings of its own.
    EXPECT_EQ(recordOutcome(GetParam().end, QStringLiteral("words told\n")), GetParam().expected);
}

LinkFailure failureOf(LinkFailure::Kind kind) {
    LinkFailure failure;
    failure.kind = kind;
    return failure;
}

// The inner braces build the TransferResult that TransferFailed wraps: a link failure in the read
// phase, under the same watchdog time the real reads use.
TransferFailed linkFailed(LinkFailure::Kind kind) {
    return {{TransferPhase::Read, LinkFailed{failureOf(kind), 1, kWatchdog}, 0, {}}};
}

using Kind = RecordOutcome::Kind;

// Different ends can share a reason: a block mismatch and a tampered record are both kept as
// "mismatch". Failed limits are joined into one text, so "a 1" and "b 2" become "a 1; b 2", while
// a refusal keeps its findings as a list.
INSTANTIATE_TEST_SUITE_P(
    Cases, BenchRecordOutcome,
    ::testing::Values(
        EndCase{"Done", Done{}, {}},
        EndCase{"RefusedByLimits",
                Refused{Refused::By::Limits, {QStringLiteral("BandHigh 481 above 480")}},
                {Kind::Refused, {}, {}, {QStringLiteral("BandHigh 481 above 480")}, 0}},
        EndCase{"NoAnswerIsTheRadio",
                linkFailed(LinkFailure::Kind::None),
                {Kind::Failed, QStringLiteral("radio"), QStringLiteral("words told\n"), {}, 0}},
        EndCase{"PortThatWouldNotOpen",
                TransferFailed{{TransferPhase::Backup,
                                PortFailed{CommError(CommError::Kind::NotFound,
                                                     QStringLiteral("/dev/ttyUSB9"), {})},
                                0,
                                {}}},
                {Kind::Failed,
                 QStringLiteral("port unavailable"),
                 QStringLiteral("words told\n"),
                 {},
                 0}},
        EndCase{"Mismatch",
                Mismatch{},
                {Kind::Failed, QStringLiteral("mismatch"), QStringLiteral("words told\n"), {}, 0}},
        EndCase{"FileKeepsTheWordsAlone",
                FileFailed{QStringLiteral("disk full")},
                {Kind::Failed, QStringLiteral("file"), QStringLiteral("words told"), {}, 0}},
        EndCase{"ChangedRecord",
                RecordsFailed{{records::RecordsError::Kind::Tampered, QStringLiteral("x")}},
                {Kind::Failed, QStringLiteral("mismatch"), QStringLiteral("words told"), {}, 0}},
        EndCase{"OutOfLimitsNamesTheFileAndItsFailures",
                OutOfLimits{QStringLiteral("line.limits"),
                            {QStringLiteral("a 1"), QStringLiteral("b 2")}},
                {Kind::Failed,
                 QStringLiteral("outside the limits of line.limits"),
                 QStringLiteral("a 1; b 2"),
                 {},
                 0}}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tavrel::bench

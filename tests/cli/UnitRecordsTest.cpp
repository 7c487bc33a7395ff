// The records as the commands find them: which database the options name, and the lookups of a
// unit's latest block and last tuning.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "Commands.h"
#include "UnitRecords.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using records::RecordedBlock;
using records::RecordOutcome;
using records::UnitRecord;

/** Sets an environment variable for the test's length, then puts back what was there. */
class ScopedVariable {
public:
    // Members are initialised in the order they are declared, so both reads of the old state are
    // done before the body overwrites it. had_ is kept apart from old_ because qgetenv gives an
    // empty array for an unset variable and for one set to nothing, and the two must be put back
    // differently.
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name_, value);
    }
    ~ScopedVariable() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would put the old value back a second time when it is destroyed, perhaps over a later
    // setting.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // The pointer alone is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// With the same value in every element, blocks made from different numbers differ throughout, and
// a comparison tells which record a block came from.
RecordedBlock filled(std::uint8_t value) {
    RecordedBlock block{};
    block.fill(value);
    return block;
}

UnitRecord made(const QString& unit, const QString& command, RecordOutcome::Kind outcome,
                std::optional<RecordedBlock> before, std::optional<RecordedBlock> after) {
    UnitRecord record;
    record.unit = unit;
    record.command = command;
    record.port = QStringLiteral("COM3");
    record.outcome.kind = outcome;
    record.blockBefore = before;
    record.blockAfter = after;
    return record;
}

TEST(UnitRecordsLocation, RecordsOptionBeforeTheVariableBeforeTheBenchsOwnFile) {
    QTemporaryDir data;
    // Moving the data home to a temporary folder lets the last check spell out the default path in
    // full.
    ScopedVariable home("XDG_DATA_HOME", data.path().toUtf8());
    ScopedVariable variable(bench::kRecordsVariable, "/tmp/from-variable.sqlite");

    bench::RecordsOptions options;
    options.location = QStringLiteral("/tmp/from-option.sqlite");
    EXPECT_EQ(bench::recordsLocation(options)->path, QStringLiteral("/tmp/from-option.sqlite"));
    options.location.clear();
    EXPECT_EQ(bench::recordsLocation(options)->path, QStringLiteral("/tmp/from-variable.sqlite"));

    // An empty variable counts as no choice, so the default file is used. This object is destroyed
    // before `variable`, so it puts back the path set above, and `variable` then puts back what
    // stood there before the test.
    ScopedVariable none(bench::kRecordsVariable, "");
    EXPECT_EQ(bench::recordsLocation(options)->path,
              data.path() + QStringLiteral("/tavrel/records.sqlite"));
}

TEST(UnitRecordsLocation, AVariableThatNamesNoDatabaseSaysWhereItCameFrom) {
    ScopedVariable variable(bench::kRecordsVariable, "postgresql://mei:secret@db/line");
    const auto location = bench::recordsLocation(bench::RecordsOptions{});
    ASSERT_FALSE(location.ok());
    EXPECT_EQ(location.error().kind, records::RecordsError::Kind::BadLocation);
    EXPECT_TRUE(location.error().message.startsWith(QStringLiteral("TAVREL_RECORDS: ")))
        << location.error().message.toStdString();
}

TEST(UnitRecordsLookups, LatestDoneBlockAndLastTuningPassOverWhatDoesNotCount) {
    QTemporaryDir folder;
    bench::RecordsOptions options;
    options.location = folder.filePath(QStringLiteral("records.sqlite"));
    auto opened = bench::openRecords(options);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    records::RecordStore& store = *opened.value();
    const QString unit = QStringLiteral("4711");

    // With nothing stored, both lookups answer with a NotFound error, not with an empty record.
    EXPECT_EQ(bench::latestDoneBlock(store, unit).error().kind, records::RecordsError::Kind::NotFound);
    EXPECT_EQ(bench::lastTuning(store, unit).error().kind, records::RecordsError::Kind::NotFound);

    const auto kDone = RecordOutcome::Kind::Done;
    ASSERT_TRUE(store.append(made(unit, "read", kDone, filled(1), std::nullopt)).ok());
    ASSERT_TRUE(store.append(made(unit, "write", kDone, filled(1), filled(2))).ok());
    // The stored record is kept for the number the store gave it, which lastTuning must find again
    // although more records follow.
    const auto tuning = store.append(made(unit, "apply", kDone, filled(2), filled(3)));
    ASSERT_TRUE(tuning.ok());
    // This read is the one latestDoneBlock must find. It has no block after, so the block it holds
    // is its block before. The apply left the same bytes, filled(3), so the check of the command
    // is what tells the two records apart.
    ASSERT_TRUE(store.append(made(unit, "read", kDone, filled(3), std::nullopt)).ok());
    // What came after does not count: a failed write, a read of another unit.
    ASSERT_TRUE(
        store.append(made(unit, "write", RecordOutcome::Kind::Failed, filled(3), std::nullopt))
            .ok());
    ASSERT_TRUE(store.append(made("4712", "read", kDone, filled(9), std::nullopt)).ok());
    ASSERT_TRUE(store
                    .append(made(unit, "verify", RecordOutcome::Kind::Interrupted, std::nullopt,
                                 std::nullopt))
                    .ok());

    const auto latest = bench::latestDoneBlock(store, unit);
    ASSERT_TRUE(latest.ok());
    EXPECT_EQ(latest->blockHeld(), filled(3));
    EXPECT_EQ(latest->command, QStringLiteral("read"));

    const auto last = bench::lastTuning(store, unit);
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last->number, tuning->number);

    // Seven records of two units give two entries, one for each unit. 4712 comes first; its read
    // was stored after the last done record of 4711.
    const auto fleet = bench::latestDoneBlockOfEveryUnit(store);
    ASSERT_TRUE(fleet.ok());
    ASSERT_EQ(fleet->size(), 2);
    EXPECT_EQ(fleet->at(0).unit, QStringLiteral("4712"));
    EXPECT_EQ(fleet->at(1).blockHeld(), filled(3));
}

// On a terminal, with records required and no --unit, the technician is asked for the unit (a
// scanner answers with the code and Enter); elsewhere nothing is read.
TEST(UnitRecordsInput, RequiredRecordsAskATerminalForTheUnit) {
    QTemporaryDir folder;
    tavrel::test::VirtualRadio radio;
    const QString records = folder.filePath(QStringLiteral("records.sqlite"));
    int asked = 0;
    // Runs the whole read command against the virtual radio and returns what it wrote to the error
    // stream, where the prompt appears. `asked` is shared by all the runs, so it still being 1
    // after the third shows that the last two asked nothing.
    const auto read = [&](bool terminal, const QStringList& extra) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        Console console{outStream, errStream, false};
        RunSettings settings;
        settings.inputIsTerminal = terminal;
        settings.readInputLine = [&]() -> std::optional<QString> {
            ++asked;
            // The carriage return stands for what a scanner may send before Enter. The history is
            // looked up below under plain SCAN-7, so it must be stripped before the unit is
            // stored.
            return QStringLiteral("SCAN-7\r");
        };
        const int code =
            runCli(QStringList{"tavrel-cli", "read", "--force", "--port", radio.devicePath(),
                               "--records", records, folder.filePath(QStringLiteral("a.bin"))} +
                       extra,
                   console, settings);
        // Holds for each run, so a script that requires records but names no unit still succeeds.
        EXPECT_EQ(code, 0) << err.toStdString();
        return err;
    };
    EXPECT_TRUE(read(true, {"--records-required"}).startsWith(QStringLiteral("unit: ")));
    EXPECT_EQ(asked, 1);
    read(false, {"--records-required"});  // a script's pipe is not asked
    read(true, {});                       // nor a terminal when records are not required
    EXPECT_EQ(asked, 1);

    auto store = bench::openRecords(bench::RecordsOptions{true, false, records, {}, {}, {}});
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store.value()->unitHistory(QStringLiteral("SCAN-7"))->size(), 1);
    // The two runs that were not asked are recorded too, under an empty unit.
    EXPECT_EQ(store.value()->unitHistory(QString())->size(), 2);
}

}  // namespace
}  // namespace tavrel::cli

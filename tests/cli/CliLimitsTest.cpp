// check, and --limits on the commands that write, through the real tavrel-cli against the
// virtual radio: the verdict's table and JSON, its exit status, and a failing block that never
// reaches the radio unless forced.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>

#include <sys/stat.h>

#include "CliTestSupport.h"
#include "ExitCode.h"
#include "RecordStore.h"
#include "RecordsLocation.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::VirtualRadio;
using Frame = VirtualRadio::Frame;
using test::CliRun;
using test::knownBlock;
using test::toBytes;
using test::writeFile;

// knownBlock: band 435..470 (points 8 to 16 grey), TxDeviationTotal 9, Sensitivity 40 + p.
constexpr char kPassing[] =
    "# line 2, UHF 435-470\n"
    "BandLow = 435..435\n"
    "TxDeviationTotal = 6..10\n"
    "Sensitivity[*] = 41..47\n"
    "SensitivityNarrow[1..7] = 65 +- 5\n";
// Against knownBlock, BandLow 435 passes, TxDeviationTotal 9 is below 10, and of the Sensitivity
// points only point 1, with 41, is below 42. That makes 2 of 3 rules fail: a rule over several
// points counts once, and one bad point fails it.
constexpr char kFailing[] =
    "BandLow = 435..435\n"
    "TxDeviationTotal = 10..12\n"
    "Sensitivity[1..7] = 42..47\n";

int code(ExitCode value) { return toInt(value); }

class CliLimits : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs on files
        // that are not there.
        ASSERT_TRUE(dir_.isValid());
        // The radio and unit.bin hold the same block, so a check of either must reach the same
        // verdict.
        radio_.setMemoryImage(test::imageWith(knownBlock()));
        ASSERT_TRUE(writeFile(path("unit.bin"), toBytes(knownBlock())));
        ASSERT_TRUE(writeFile(path("pass.limits"), kPassing));
        ASSERT_TRUE(writeFile(path("fail.limits"), kFailing));
    }

    CliRun cli(const QStringList& arguments) { return test::runCli(dir_.path(), arguments); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString port() const { return radio_.devicePath(); }
    int frames(Frame::Kind kind) const { return radio_.frameCount(kind); }

    QTemporaryDir dir_;
    VirtualRadio radio_;
};

TEST_F(CliLimits, CheckPrintsEveryRuleWithValueLimitsAndOutcome) {
    const CliRun pass = cli({"check", "--limits", "pass.limits", "unit.bin"});
    EXPECT_EQ(pass.code, 0) << pass.describe();
    EXPECT_TRUE(pass.out.startsWith(QStringLiteral("unit.bin against pass.limits\n")))
        << pass.describe();
    // The patterns leave the width of the padding open but fix the order of the columns: name,
    // value, limits, outcome.
    EXPECT_TRUE(pass.out.contains(
        QRegularExpression(QStringLiteral("\\n  TxDeviationTotal +9  6\\.\\.10 +pass\\n"))))
        << pass.describe();
    // Point 7 is 47, the upper limit itself, and passes: the limits are part of the range.
    EXPECT_TRUE(pass.out.contains(
        QRegularExpression(QStringLiteral("\\n  Sensitivity\\[7\\] +47  41\\.\\.47 +pass\\n"))))
        << pass.describe();
    // Point 8 is 48 and would break 41..47. It is not below BandHigh, so it is shown as grey and
    // does not count against the rule.
    EXPECT_TRUE(pass.out.contains(QRegularExpression(QStringLiteral(
        "\\n  Sensitivity\\[8\\] +48  41\\.\\.47 +grey \\(not below BandHigh: not judged\\)\\n"))))
        << pass.describe();
    // Sensitivity[*] prints a line for each point but counts as one rule, which makes 4 with the
    // other three lines of the file.
    EXPECT_TRUE(pass.out.endsWith(QStringLiteral("all 4 rules pass\n"))) << pass.describe();

    const CliRun fail = cli({"check", "--limits", "fail.limits", "unit.bin"});
    EXPECT_EQ(fail.code, code(ExitCode::OutOfLimits)) << fail.describe();
    // The plain number is pinned as well, since it is what a calling script sees. A comparison
    // with the enum alone would still hold if its values were renumbered.
    EXPECT_EQ(fail.code, 8);
    EXPECT_TRUE(fail.out.contains(
        QRegularExpression(QStringLiteral("\\n  TxDeviationTotal +9  10\\.\\.12 +fail\\n"))))
        << fail.describe();
    EXPECT_TRUE(fail.out.contains(
        QRegularExpression(QStringLiteral("\\n  Sensitivity\\[1\\] +41  42\\.\\.47 +fail\\n"))))
        << fail.describe();
    EXPECT_TRUE(fail.out.endsWith(QStringLiteral("2 of 3 rules fail\n"))) << fail.describe();
}

TEST_F(CliLimits, CheckJsonHoldsTheVerdictRuleByRule) {
    const CliRun run = cli({"check", "--json", "--limits", "fail.limits", "unit.bin"});
    EXPECT_EQ(run.code, 8) << run.describe();
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The default is true, so a missing key fails the test and is not taken for a failed verdict.
    EXPECT_FALSE(json.value(QStringLiteral("passed")).toBool(true));
    EXPECT_EQ(json.value(QStringLiteral("source")).toString(), QStringLiteral("unit.bin"));
    const QJsonArray rules = json.value(QStringLiteral("rules")).toArray();
    ASSERT_EQ(rules.size(), 3);
    EXPECT_EQ(rules[0].toObject().value(QStringLiteral("outcome")).toString(),
              QStringLiteral("pass"));
    const QJsonObject deviation = rules[1].toObject();
    EXPECT_EQ(deviation.value(QStringLiteral("name")).toString(),
              QStringLiteral("TxDeviationTotal"));
    // Lines are counted from 1 in the limits file, and TxDeviationTotal is on the second line of
    // kFailing.
    EXPECT_EQ(deviation.value(QStringLiteral("line")).toInt(), 2);
    EXPECT_EQ(deviation.value(QStringLiteral("outcome")).toString(), QStringLiteral("fail"));
}

TEST_F(CliLimits, AWrongLineIsAUsageErrorWithItsNumber) {
    ASSERT_TRUE(writeFile(path("bad.limits"), "BandLow = 435..435\n# fine\nBandMiddle = 1..2\n"));
    const CliRun run = cli({"check", "--limits", "bad.limits", "unit.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("bad.limits:3: "))) << run.describe();
    // Nothing of a verdict is printed before the whole limits file has been read without error.
    EXPECT_TRUE(run.out.isEmpty()) << run.describe();

    // A line's escape sequence is shown, not played on the terminal.
    ASSERT_TRUE(writeFile(path("escape.limits"), "BandLow = 435..435\nBand\x1B[2JHigh = 1..2\n"));
    const CliRun escaped = cli({"check", "--limits", "escape.limits", "unit.bin"});
    EXPECT_EQ(escaped.code, code(ExitCode::Usage)) << escaped.describe();
    EXPECT_TRUE(escaped.err.contains(QStringLiteral("escape.limits:2: ")));
    // The escape byte appears as the four characters \x1B and the rest of the line as it stands,
    // so the user can still find the place in the file.
    EXPECT_TRUE(escaped.err.contains(QStringLiteral("Band\\x1B[2JHigh"))) << escaped.describe();
    EXPECT_FALSE(escaped.err.contains(QChar(0x1B))) << escaped.describe();

    // A limits file that is not there ends as a file error, apart from the usage error of one that
    // can be read but has a wrong line.
    const CliRun missing = cli({"check", "--limits", "none.limits", "unit.bin"});
    EXPECT_EQ(missing.code, code(ExitCode::File)) << missing.describe();
    // check takes one source to judge. None at all and two at once, a port and a file, are both
    // usage errors.
    const CliRun neither = cli({"check", "--limits", "pass.limits"});
    EXPECT_EQ(neither.code, code(ExitCode::Usage)) << neither.describe();
    const CliRun both = cli({"check", "--limits", "pass.limits", "--port", port(), "unit.bin"});
    EXPECT_EQ(both.code, code(ExitCode::Usage)) << both.describe();
    // The run with both sources did name the port, yet it was turned down before the radio was
    // spoken to.
    EXPECT_EQ(radio_.handshakeCount(), 0);
}

TEST_F(CliLimits, CheckOfTheRadioReadsAndWritesNothing) {
    const CliRun run = cli({"check", "--limits", "fail.limits", "--port", port()});
    EXPECT_EQ(run.code, 8) << run.describe();
    EXPECT_TRUE(
        run.out.startsWith(QStringLiteral("the radio on %1 against fail.limits\n").arg(port())))
        << run.describe();
    EXPECT_EQ(frames(Frame::Kind::WriteFrame), 0);
    // Shows that the radio was really read. Without it, the zero write frames above would also
    // hold for a run that never got that far.
    EXPECT_GT(frames(Frame::Kind::ReadRequest), 0);
}

TEST_F(CliLimits, WriteRefusesABlockOutsideTheLimitsBeforeTheRadioIsAsked) {
    TuneBlock block = knownBlock();
    // 20 is outside the 6..10 of pass.limits, and it is the only field changed, so one line of
    // findings is expected.
    test::at(block, layout::kTxDeviationTotal) = 20;
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(block)));

    const CliRun refused = cli({"write", "--limits", "pass.limits", "--port", port(), "new.bin"});
    EXPECT_EQ(refused.code, code(ExitCode::Refused)) << refused.describe();
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("nothing written: new.bin is outside the limits of pass.limits:\n"
                       "  TxDeviationTotal = 20, limits 6..10 (pass.limits line 3)\n")))
        << refused.describe();
    // The block comes from a file, so it can be judged before anything goes over the line: not
    // even a read request is sent.
    EXPECT_TRUE(radio_.received().isEmpty()) << "nothing is sent to the radio";
    EXPECT_EQ(radio_.memoryImage(), test::imageWith(knownBlock()));

    // Runs after the refusal, because it changes the radio's memory. --force lets the write
    // through but still prints the finding on standard error.
    const CliRun forced =
        cli({"write", "--force", "--limits", "pass.limits", "--port", port(), "new.bin"});
    EXPECT_EQ(forced.code, 0) << forced.describe();
    EXPECT_TRUE(forced.err.contains(QStringLiteral("TxDeviationTotal = 20"))) << forced.describe();
    EXPECT_EQ(radio_.memoryAt(layout::kTxDeviationTotal), 20);
}

TEST_F(CliLimits, WriteOfABlockInsideTheLimitsGoesThrough) {
    const CliRun run =
        cli({"write", "--no-backup", "--limits", "pass.limits", "--port", port(), "unit.bin"});
    EXPECT_EQ(run.code, 0) << run.describe();
    // unit.bin equals what the radio already holds, and the frames are sent all the same.
    EXPECT_GT(frames(Frame::Kind::WriteFrame), 0);
}

TEST_F(CliLimits, ApplyRefusesAResultOutsideTheLimitsAndWritesNothing) {
    TuneBlock templ = knownBlock();
    // The template brings the 20; the radio's own 9 is within the limits.
    test::at(templ, layout::kTxDeviationTotal) = 20;
    ASSERT_TRUE(writeFile(path("template.bin"), toBytes(templ)));

    const CliRun run = cli({"apply", "--limits", "pass.limits", "--port", port(), "template.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Refused)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("TxDeviationTotal = 20, limits 6..10")))
        << run.describe();
    // Only write frames are ruled out here. The write test above can ask for complete silence on
    // the line, while apply works on the radio's own block.
    EXPECT_EQ(frames(Frame::Kind::WriteFrame), 0);
    EXPECT_EQ(radio_.memoryImage(), test::imageWith(knownBlock()));
}

TEST_F(CliLimits, CheckOfAUnitJudgesItsLatestBlockAndRecordsTheOutcome) {
    const QDateTime t0(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    TuneBlock earlier = knownBlock();
    // 30 is outside both limits files, so the first check below can pass only if it judges the
    // later record, where the value is 9.
    test::at(earlier, layout::kTxDeviationTotal) = 30;
    ASSERT_TRUE(test::appendRecords(
        path("records.sqlite"),
        {test::tuningRecord(QStringLiteral("U1"), earlier, earlier, t0),
         test::tuningRecord(QStringLiteral("U1"), earlier, knownBlock(), t0.addSecs(60))}));

    const CliRun pass =
        cli({"check", "--limits", "pass.limits", "--records", "records.sqlite", "--unit", "U1"});
    EXPECT_EQ(pass.code, 0) << pass.describe();
    EXPECT_TRUE(pass.out.startsWith(QStringLiteral("unit U1 against pass.limits\n")))
        << pass.describe();
    // By now the newest record of U1 is the passed check, and the block judged must still be the
    // one of the latest tuning.
    const CliRun fail =
        cli({"check", "--limits", "fail.limits", "--records", "records.sqlite", "--unit", "U1"});
    EXPECT_EQ(fail.code, 8) << fail.describe();

    // Both checks are in the unit's history, the failed one naming where it failed.
    auto location = records::parseRecordsLocation(path("records.sqlite"));
    auto store = records::RecordStore::open(location.value());
    ASSERT_TRUE(store.ok());
    const auto history = store.value()->unitHistory(QStringLiteral("U1"));
    ASSERT_TRUE(history.ok());
    // The two tuning records and the two checks. The history is newest first, so index 0 is the
    // failed check and index 1 the passed one.
    ASSERT_EQ(history.value().size(), 4);
    const records::UnitRecord& failed = history.value()[0];
    EXPECT_EQ(failed.command, QStringLiteral("check"));
    EXPECT_EQ(failed.outcome.kind, records::RecordOutcome::Kind::Failed);
    EXPECT_EQ(failed.outcome.failure, QStringLiteral("outside the limits of fail.limits"));
    EXPECT_TRUE(failed.outcome.cause.contains(QStringLiteral("TxDeviationTotal = 9 (10..12)")))
        << failed.outcome.cause.toStdString();
    EXPECT_EQ(history.value()[1].outcome.kind, records::RecordOutcome::Kind::Done);
    EXPECT_EQ(history.value()[1].command, QStringLiteral("check"));

    // A unit the records do not know is a file error; --no-records leaves no record.
    const CliRun unknown =
        cli({"check", "--limits", "pass.limits", "--records", "records.sqlite", "--unit", "U9"});
    EXPECT_EQ(unknown.code, code(ExitCode::File)) << unknown.describe();
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("U9"))) << unknown.describe();
    ASSERT_EQ(cli({"check", "--limits", "pass.limits", "--records", "records.sqlite", "--unit",
                   "U1", "--no-records"})
                  .code,
              0);
    // Asked of the store opened above, which sees what other runs have added since; a record of
    // the last check would have made it 5.
    EXPECT_EQ(store.value()->unitHistory(QStringLiteral("U1")).value().size(), 4);
}

TEST_F(CliLimits, ALimitsFileWithoutARuleIsRefusedAndNothingIsWritten) {
    // Judged by no rule, every block would pass, and write would send it.
    TuneBlock block = knownBlock();
    // A value that pass.limits would refuse. If a file without rules let every block pass, the
    // write below, which has no --force, would put it into the radio.
    test::at(block, layout::kTxDeviationTotal) = 20;
    ASSERT_TRUE(writeFile(path("new.bin"), toBytes(block)));
    // An empty file, a blank line, and comments alone, one of them indented: each has no rule, and
    // each must be refused in the same way.
    for (const char* text : {"", "\n", "# line 2: rules to come\n   # none yet\n"}) {
        ASSERT_TRUE(writeFile(path("none.limits"), text));
        const CliRun check = cli({"check", "--limits", "none.limits", "unit.bin"});
        EXPECT_EQ(check.code, code(ExitCode::Usage)) << check.describe();
        EXPECT_TRUE(check.err.contains(QStringLiteral("none.limits: no rule in it")))
            << check.describe();
        EXPECT_TRUE(check.out.isEmpty()) << check.describe();
        const CliRun write =
            cli({"write", "--no-backup", "--limits", "none.limits", "--port", port(), "new.bin"});
        EXPECT_EQ(write.code, code(ExitCode::Usage)) << write.describe();
    }
    // Asked once after the loop, so it covers the writes of all three texts.
    EXPECT_TRUE(radio_.received().isEmpty()) << "nothing is sent to the radio";
    EXPECT_EQ(radio_.memoryImage(), test::imageWith(knownBlock()));
}

TEST_F(CliLimits, OnlyARegularFileIsTakenAsLimitsAndItIsRefusedAtOnce) {
    // A FIFO without a writer would hold the open for ever, /dev/zero never end, /dev/null
    // read as a file without a rule.
    const QString fifo = path("line.limits");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(writeFile(path("template.bin"), toBytes(knownBlock())));
    for (const QString& limits : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        // Every command here that takes --limits gets the same three paths, so one that opened the
        // file in its own way would show up, or hang on the FIFO.
        const QList<QStringList> commands{
            {"check", "--limits", limits, "unit.bin"},
            {"write", "--no-backup", "--limits", limits, "--port", port(), "unit.bin"},
            {"apply", "--limits", limits, "--port", port(), "template.bin"},
            {"plot", "--limits", limits, "--out", "curves.svg", "unit.bin"},
            {"report", "--limits", limits, "--records", "records.sqlite", "--unit", "U1", "--out",
             "unit.pdf"}};
        for (const QStringList& arguments : commands) {
            const CliRun run = cli(arguments);
            EXPECT_EQ(run.code, code(ExitCode::File))
                << arguments.join(QLatin1Char(' ')).toStdString() << "\n"
                << run.describe();
            // The status alone would not do: report names a records file this test never made, and
            // that could end as a file error too. The words show that it was the limits file that
            // was refused.
            EXPECT_TRUE(run.err.contains(QStringLiteral("not a regular file"))) << run.describe();
        }
    }
    EXPECT_TRUE(radio_.received().isEmpty()) << "nothing is sent to the radio";
    // plot and report must stop before they create their output, so no empty or partial file is
    // left behind.
    EXPECT_FALSE(QFile::exists(path("curves.svg")));
    EXPECT_FALSE(QFile::exists(path("unit.pdf")));
}

}  // namespace
}  // namespace tavrel::cli

// The real tavrel-cli with --json on the commands that read and write the radio and on records
// check, against the virtual radio and a SQLite file of records: the JSON says how the command
// ended from its outcome, names the record it kept, and never changes the exit status.

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "CliTestSupport.h"
#include "ExitCode.h"
#include "OutcomeJson.h"
#include "Recorder.h"
#include "RecordsBackend.h"
#include "RecordsLocation.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::RawConnection;
using tavrel::test::VirtualRadio;
using test::at;
using test::CliRun;
using test::imageWith;
using test::knownBlock;
using test::toBytes;
using test::writeFile;

int code(ExitCode value) { return toInt(value); }

/** A bench of its own for one run: a folder, the records in it and a virtual radio. */
struct Bench {
    // The radio starts out holding knownBlock, so every read has a known result. SquelchRssi, for
    // example, is 30 in the radio until a test writes the tuned 40.
    Bench() { radio.setMemoryImage(imageWith(knownBlock())); }

    QString port() const { return radio.devicePath(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString records() const { return path(QStringLiteral("records.sqlite")); }

    /** tavrel-cli with PORT standing for the radio's device, on the bench's records. */
    CliRun cli(QStringList arguments) const {
        // The table of cases is built before any radio exists, so its rows hold the word PORT and
        // the device path is put in here. The anchors match only an argument that is PORT as a
        // whole. The list is taken by value, so the case's own row stays as it was for the next
        // run.
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), port());
        // The option is added to every command, even one with --no-records, so each bench counts
        // its records from 1 in its own folder.
        arguments << QStringLiteral("--records") << records();
        return test::runCli(dir.path(), arguments);
    }
    void ok(const QStringList& arguments) const {
        const CliRun run = cli(arguments);
        // ASSERT leaves only this function, not the test that called it. The test body has to ask
        // HasFatalFailure after the preparation, or it would go on with a bench that is half set
        // up.
        ASSERT_EQ(run.code, 0) << run.describe();
    }

    // Opens the records through RecordStore itself, so that a number the program printed is
    // compared with what is on disk. The function returns a value, which rules out ASSERT; a
    // failed open is reported by EXPECT and gives null, which the caller must test.
    std::unique_ptr<records::RecordStore> store() const {
        auto location = records::parseRecordsLocation(records());
        EXPECT_TRUE(location.ok());
        auto opened = records::RecordStore::open(location.value());
        EXPECT_TRUE(opened.ok()) << opened.error().message.toStdString();
        return opened.ok() ? std::move(opened.value()) : nullptr;
    }
    /** The number of the unit's newest record; 0 for none. */
    qint64 latest(const QString& unit) const {
        std::unique_ptr<records::RecordStore> opened = store();
        if (!opened) {
            return 0;
        }
        auto history = opened->unitHistory(unit);
        // The history comes newest first. A store that does not open or a history that cannot be
        // read gives 0 as well, which cannot pass for the 2 or 3 the cases expect.
        return history.ok() && !history->isEmpty() ? history->first().number : 0;
    }
    QStringList backups(const QString& pattern) const {
        // Bare file names without the folder, in the form the JSON's backup field has them.
        return QDir(dir.path()).entryList({pattern}, QDir::Files);
    }

    QTemporaryDir dir;
    VirtualRadio radio;
};

/** Unit 4711 read (record 1) and a tuned block in tuned.bin. */
void readAndKeepTuned(Bench& bench) {
    // This read takes record 1, so the command under test gets number 2.
    bench.ok({"read", "--port", "PORT", "--unit", "4711", "came.bin"});
    TuneBlock tuned = knownBlock();
    // Only this field differs from what the radio holds, 40 against 30. The cases that expect
    // exactly one entry in a list of fields depend on it.
    at(tuned, layout::kSquelchRssi) = 40;
    ASSERT_TRUE(writeFile(bench.path(QStringLiteral("tuned.bin")), toBytes(tuned)));
}

/** ...and written into the radio (record 2). */
void readAndTune(Bench& bench) {
    readAndKeepTuned(bench);
    // With the read and this write recorded, the next recorded command of the unit gets number 3.
    bench.ok({"write", "--port", "PORT", "--unit", "4711", "tuned.bin"});
}

// One row of the table. The test runs it twice, without and with --json, and expects the same
// status both times; check is called only for the run with --json. The arguments leave out --json
// and --records, which the test and Bench::cli add.
struct JsonCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    // May be null when a fresh bench is all the case needs.
    std::function<void(Bench&)> prepare;
    QStringList arguments;
    ExitCode status;
    std::function<void(const QJsonObject& json, const Bench& bench, const CliRun& run)> check;
};

// GoogleTest finds this by its name and argument type. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

void expectRadioCommand(const QJsonObject& json, const Bench& bench, const char* command) {
    EXPECT_EQ(json[QStringLiteral("command")].toString(), QLatin1String(command));
    EXPECT_EQ(json[QStringLiteral("port")].toString(), bench.port());
    EXPECT_FALSE(json[QStringLiteral("device")].toString().isEmpty());
}

QString kind(const QJsonObject& json) {
    // A missing outcome or kind comes out as an empty string, so the comparison in the caller
    // fails with a readable message.
    return json[QStringLiteral("outcome")][QStringLiteral("kind")].toString();
}

// The backup the JSON names is the one on disk, and its restore command names it and the port.
void expectBackup(const QJsonObject& json, const Bench& bench, const QString& pattern) {
    const QStringList backups = bench.backups(pattern);
    // Exactly one match is asked for, which also guards first() against an empty list. A bench may
    // hold backups of earlier steps, so the caller passes a pattern that fits only the command
    // under test.
    ASSERT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
    EXPECT_EQ(json[QStringLiteral("backup")].toString(), backups.first());
    EXPECT_EQ(json[QStringLiteral("restoreCommand")].toString(),
              QStringLiteral("tavrel-cli write --port %1 %2").arg(bench.port(), backups.first()));
}

// The record numbers expected below follow from prepare: 1 on a fresh bench, 2 after
// readAndKeepTuned, 3 after readAndTune. An ASSERT inside a check lambda leaves only that lambda.
const JsonCase kCases[] = {
    {"DoneRead",
     nullptr,
     {"read", "--port", "PORT", "--unit", "4711", "came.bin"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench& bench, const CliRun&) {
         expectRadioCommand(json, bench, "read");
         EXPECT_EQ(json[QStringLiteral("file")].toString(), QStringLiteral("came.bin"));
         EXPECT_EQ(json[QStringLiteral("unit")].toString(), QStringLiteral("4711"));
         EXPECT_EQ(kind(json), QStringLiteral("done"));
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 1);
         // The count is of write frames, so a read that went well still has 0.
         EXPECT_EQ(json[QStringLiteral("framesSent")].toInt(), 0);
         EXPECT_FALSE(json.contains(QStringLiteral("backup"))) << "a read saves no backup";
     }},
    {"WriteWithItsBackupAndRecord",
     readAndKeepTuned,
     {"write", "--port", "PORT", "--unit", "4711", "tuned.bin"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench& bench, const CliRun&) {
         expectRadioCommand(json, bench, "write");
         EXPECT_EQ(kind(json), QStringLiteral("done"));
         expectBackup(json, bench, QStringLiteral("tuned.backup-*.bin"));
         // The number is that of the record appended, which is printed after it is kept.
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 2);
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(),
                   bench.latest(QStringLiteral("4711")));
         // The whole tune block is sent, one frame for each kBlockLength bytes, although only
         // SquelchRssi differs from what the radio holds.
         EXPECT_EQ(json[QStringLiteral("framesSent")].toInt(),
                   layout::kTuneBlockLength / layout::kBlockLength);
     }},
    {"WriteNotRecorded",
     readAndKeepTuned,
     {"write", "--port", "PORT", "--no-records", "tuned.bin"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench&, const CliRun&) {
         EXPECT_EQ(kind(json), QStringLiteral("done"));
         // The preparing read did leave record 1 in the store. The 0 therefore speaks of this run
         // alone and is not the unit's latest number.
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 0);
     }},
    {"RefusedWrite",
     [](Bench& bench) {
         // The file has the full length of a tune block, so it is the content that gets refused:
         // by is "checks" and the findings are not empty.
         ASSERT_TRUE(writeFile(bench.path(QStringLiteral("blank.bin")),
                               QByteArray(layout::kTuneBlockLength, '\xFF')));
     },
     {"write", "--port", "PORT", "--unit", "4711", "blank.bin"},
     ExitCode::Refused,
     [](const QJsonObject& json, const Bench& bench, const CliRun& run) {
         expectRadioCommand(json, bench, "write");
         const QJsonObject outcome = json[QStringLiteral("outcome")].toObject();
         EXPECT_EQ(outcome[QStringLiteral("kind")].toString(), QStringLiteral("refused"));
         EXPECT_EQ(outcome[QStringLiteral("by")].toString(), QStringLiteral("checks"));
         EXPECT_FALSE(outcome[QStringLiteral("findings")].toArray().isEmpty());
         EXPECT_EQ(json[QStringLiteral("framesSent")].toInt(), 0);
         // Nothing was prepared through the program here, so the refused write itself is the first
         // record.
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 1) << "a refusal is recorded";
         EXPECT_TRUE(run.err.contains(QStringLiteral("nothing written"))) << run.describe();
     }},
    {"WriteTheRadioDidNotTake",
     [](Bench& bench) {
         readAndKeepTuned(bench);
         // Set after the preparing read, so that the fault meets only the write under test.
         bench.radio.setFault(VirtualRadio::Fault::DropWrite, 1);  // acknowledged, not stored
     },
     {"write", "--port", "PORT", "--unit", "4711", "tuned.bin"},
     ExitCode::Mismatch,
     [](const QJsonObject& json, const Bench& bench, const CliRun& run) {
         const QJsonObject outcome = json[QStringLiteral("outcome")].toObject();
         EXPECT_EQ(outcome[QStringLiteral("kind")].toString(), QStringLiteral("mismatch"));
         const QJsonObject differences = outcome[QStringLiteral("differences")].toObject();
         EXPECT_FALSE(differences[QStringLiteral("same")].toBool());
         const QJsonArray fields = differences[QStringLiteral("fields")].toArray();
         // The file and the radio differ in one field, so a lost frame can show up in that field
         // only: 40 was written and the radio still has 30. The size is asserted first because the
         // lines below index the list.
         ASSERT_EQ(fields.size(), 1) << run.describe();
         EXPECT_EQ(fields[0][QStringLiteral("name")].toString(), QStringLiteral("SquelchRssi"));
         EXPECT_EQ(fields[0][QStringLiteral("written")].toInt(), 40);
         EXPECT_EQ(fields[0][QStringLiteral("radio")].toInt(), 30);
         // The backup outlives the mismatch, and the JSON still gives the command that puts it
         // back.
         expectBackup(json, bench, QStringLiteral("tuned.backup-*.bin"));
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 2);
         EXPECT_TRUE(run.err.contains(QStringLiteral("did not take the write"))) << run.describe();
     }},
    {"FailedReadWithoutARadio",
     [](Bench& bench) {
         // The radio sends back only the echo of what it got. An echo must not count as an answer,
         // so the failure expected below is "no answer".
         bench.radio.setFault(VirtualRadio::Fault::EchoOnly, 0, VirtualRadio::Repeat::Always);
     },
     {"read", "--port", "PORT", "--unit", "4711", "came.bin"},
     ExitCode::Radio,
     [](const QJsonObject& json, const Bench& bench, const CliRun& run) {
         expectRadioCommand(json, bench, "read");
         const QJsonObject outcome = json[QStringLiteral("outcome")].toObject();
         EXPECT_EQ(outcome[QStringLiteral("kind")].toString(), QStringLiteral("failed"));
         EXPECT_EQ(outcome[QStringLiteral("failure")].toString(), QStringLiteral("no answer"));
         // The message in the JSON opens with the same words as the one on standard error, checked
         // below.
         EXPECT_TRUE(outcome[QStringLiteral("message")].toString().startsWith(
             QStringLiteral("read failed: ")));
         // A failed read is recorded too, as the first record of this bench.
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 1);
         EXPECT_TRUE(run.err.contains(QStringLiteral("read failed: "))) << run.describe();
     }},
    {"Apply",
     readAndKeepTuned,
     {"apply", "--port", "PORT", "--unit", "4711", "tuned.bin"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench& bench, const CliRun&) {
         expectRadioCommand(json, bench, "apply");
         EXPECT_EQ(json[QStringLiteral("file")].toString(), QStringLiteral("tuned.bin"));
         EXPECT_EQ(kind(json), QStringLiteral("done"));
         expectBackup(json, bench, QStringLiteral("tuned.backup-*.bin"));
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 2);
         // The outer fields is an object and the inner one its list. Here radio is the value held
         // before the apply, 30, and written the one that replaced it, 40; in the mismatch case
         // above, radio is what was found after the write.
         const QJsonArray fields =
             json[QStringLiteral("fields")][QStringLiteral("fields")].toArray();
         ASSERT_EQ(fields.size(), 1);
         EXPECT_EQ(fields[0][QStringLiteral("name")].toString(), QStringLiteral("SquelchRssi"));
         EXPECT_EQ(fields[0][QStringLiteral("radio")].toInt(), 30);
         EXPECT_EQ(fields[0][QStringLiteral("written")].toInt(), 40);
     }},
    {"RestoreFirst",
     readAndTune,
     {"restore", "--port", "PORT", "--unit", "4711", "--first"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench& bench, const CliRun&) {
         expectRadioCommand(json, bench, "restore");
         EXPECT_EQ(kind(json), QStringLiteral("done"));
         // isNull is false for a key that is absent, so this asks for the key to be there with the
         // value null: a restore from the records has no file to name.
         EXPECT_TRUE(json[QStringLiteral("file")].isNull());
         // With no file to take a name from, the backup is named after the unit. The tuned.backup
         // file of the preparing write does not fit this pattern.
         expectBackup(json, bench, QStringLiteral("4711.backup-*.bin"));
         // The restore goes back to record 1 and is itself kept as record 3, after the read and
         // the write of readAndTune.
         EXPECT_EQ(json[QStringLiteral("restored")][QStringLiteral("record")].toInteger(), 1);
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(), 3);
         EXPECT_EQ(json[QStringLiteral("record")].toInteger(),
                   bench.latest(QStringLiteral("4711")));
     }},
    {"RecordsCheckWhole",
     readAndTune,
     {"records", "check"},
     ExitCode::Ok,
     [](const QJsonObject& json, const Bench& bench, const CliRun&) {
         EXPECT_EQ(json[QStringLiteral("count")].toInteger(), 2);
         EXPECT_TRUE(json[QStringLiteral("whole")].toBool());
         EXPECT_TRUE(json[QStringLiteral("firstBad")].isNull());
         const QString head = json[QStringLiteral("head")].toString();
         // The head is the number of the last record, a colon and 64 lower-case hex digits. It
         // starts with 2 here because the bench holds two records.
         EXPECT_TRUE(QRegularExpression(QStringLiteral("^2:[0-9a-f]{64}$")).match(head).hasMatch())
             << head.toStdString();
         // No head was passed in, so there is nothing to report on; the key is left out, not set
         // to null.
         EXPECT_FALSE(json.contains(QStringLiteral("noted")));
         // The head it printed, noted and proved.
         const CliRun noted = bench.cli({"records", "check", "--head", head, "--json"});
         ASSERT_EQ(noted.code, 0) << noted.describe();
         // Text that is no JSON would give an empty object here, and both comparisons below would
         // then fail.
         const QJsonObject again = QJsonDocument::fromJson(noted.out.toUtf8()).object();
         EXPECT_EQ(again[QStringLiteral("noted")][QStringLiteral("head")].toString(), head);
         EXPECT_TRUE(again[QStringLiteral("noted")][QStringLiteral("holds")].toBool());
     }},
    {"RecordsCheckWithAChangedRecord",
     [](Bench& bench) {
         readAndTune(bench);
         // The row is changed by plain SQL, past RecordStore, and only after readAndTune has made
         // it; an earlier UPDATE would match no row and the records would still be whole.
         RawConnection raw(records::parseRecordsLocation(bench.records()).value());
         raw.exec(
             {QStringLiteral("UPDATE unit_records SET operator_name = 'eve' WHERE number = 1")});
     },
     {"records", "check"},
     ExitCode::Mismatch,
     [](const QJsonObject& json, const Bench&, const CliRun& run) {
         EXPECT_FALSE(json[QStringLiteral("whole")].toBool());
         // Records that are not whole get a null head, so there is none to note for a later
         // --head.
         EXPECT_TRUE(json[QStringLiteral("head")].isNull());
         const QJsonObject bad = json[QStringLiteral("firstBad")].toObject();
         EXPECT_EQ(bad[QStringLiteral("record")].toInteger(), 1);
         EXPECT_EQ(bad[QStringLiteral("fault")].toString(), QStringLiteral("changed"));
         EXPECT_TRUE(bad[QStringLiteral("message")].toString().contains(QStringLiteral("1")));
         EXPECT_TRUE(run.err.contains(QStringLiteral("not whole"))) << run.describe();
     }},
};

class CliJsonTest : public ::testing::TestWithParam<JsonCase> {};

// The same command on two fresh benches, without --json and with: the same exit status; with
// it, standard output is one JSON object and nothing else.
TEST_P(CliJsonTest, SaysHowItEndedWithTheSameStatus) {
    const JsonCase& c = GetParam();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "with --json" : "without --json");
        // Made anew in each pass, because the record numbers depend on it. On a shared bench the
        // second pass of the write case would read as record 3 and write as record 4, not 2.
        Bench bench;
        ASSERT_TRUE(bench.dir.isValid());
        // A null entry in the table makes an empty std::function, which tests false here and would
        // throw if it were called.
        if (c.prepare) {
            c.prepare(bench);
            // A fatal failure in prepare ends only prepare, so the test has to stop here by
            // itself.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        QStringList arguments = c.arguments;
        if (json) {
            arguments << QStringLiteral("--json");
        }
        const CliRun run = bench.cli(arguments);
        EXPECT_EQ(run.code, code(c.status)) << run.describe();
        if (!json) {
            // Without the option the output must be the text for people, not JSON that comes
            // unasked.
            EXPECT_FALSE(run.out.trimmed().startsWith(QLatin1Char('{'))) << run.describe();
            continue;
        }
        QJsonParseError error;
        // fromJson accepts one document and reports anything but white space after it as an error.
        // This is what catches a stray line of text before or after the object.
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << '\n'
            << run.describe();
        ASSERT_TRUE(document.isObject()) << run.describe();
        c.check(document.object(), bench, run);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliJsonTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JsonCase>& param) {
                             return std::string(param.param.name);
                         });

// A write stopped or failed part way: the JSON tells the phase and the write frames that went
// out, as the outcome holds them.
TEST(OutcomeJsonTest, AWriteCutShortTellsItsPhaseAndTheFramesThatWentOut) {
    bench::TransferResult stopped;
    stopped.phase = bench::TransferPhase::Write;
    stopped.end = bench::Interrupted{QStringLiteral("SIGINT"), true};
    stopped.framesSent = 5;
    bench::Outcome outcome;
    outcome.operation = bench::Operation::Write;
    // endWith carries the transfer's phase, end and frame count into the outcome, and both
    // outcomeJson and writeFramesSent read them from there.
    outcome.endWith(stopped);
    QJsonObject json = outcomeJson(outcome, QStringLiteral("stopped by SIGINT\n"));
    EXPECT_EQ(json[QStringLiteral("kind")].toString(), QStringLiteral("interrupted"));
    EXPECT_EQ(json[QStringLiteral("phase")].toString(), QStringLiteral("write"));
    EXPECT_EQ(json[QStringLiteral("frames")].toInt(), 5);
    // The message was passed in with a line end, as it is printed, and loses it in the JSON.
    EXPECT_EQ(json[QStringLiteral("message")].toString(), QStringLiteral("stopped by SIGINT"));
    EXPECT_EQ(writeFramesSent(outcome), 5);

    bench::TransferResult failed;
    failed.phase = bench::TransferPhase::Write;
    failed.end = bench::LinkFailed{};
    failed.framesSent = 3;
    bench::Outcome cut;
    cut.operation = bench::Operation::Write;
    cut.endWith(failed);
    json = outcomeJson(cut, QStringLiteral("write failed"));
    EXPECT_EQ(json[QStringLiteral("kind")].toString(), QStringLiteral("failed"));
    // Compared with failureWord and not with a fixed text, so the JSON is held to the same word
    // the rest of the program uses.
    EXPECT_EQ(json[QStringLiteral("failure")].toString(), bench::failureWord(cut.end));
    EXPECT_EQ(writeFramesSent(cut), 3);

    // A read-back that failed after a write that went through: every frame went out.
    bench::TransferResult readBack;
    readBack.phase = bench::TransferPhase::ReadBack;
    readBack.end = bench::LinkFailed{};
    // These 2 frames belong to the read-back. Taking them for write frames would tell the user
    // that most of the block never went out.
    readBack.framesSent = 2;
    bench::Outcome unverified;
    unverified.operation = bench::Operation::Write;
    // The block is set as written, so the count expected below is that of the whole block and not
    // the 2 of the read-back.
    unverified.written = knownBlock();
    unverified.endWith(readBack);
    EXPECT_EQ(writeFramesSent(unverified), layout::kTuneBlockLength / layout::kBlockLength);
}

}  // namespace
}  // namespace tavrel::cli

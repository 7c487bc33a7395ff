// The real tavrel-cli against records that do not prove whole: a block changed behind the
// program's back never reaches the radio or a file, a location without records is said so and
// left without, and the head records check prints proves a history that was rebuilt.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <memory>

#include "CliTestSupport.h"
#include "ExitCode.h"
#include "RecordsBackend.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using tavrel::test::Backend;
using tavrel::test::RawConnection;
using tavrel::test::VirtualRadio;
using test::at;
using test::CliRun;
using test::imageWith;
using test::knownBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

int code(ExitCode value) { return toInt(value); }

class CliRecordsIntegrityTest : public tavrel::test::RecordsBackendTest {
protected:
    void SetUp() override {
        RecordsBackendTest::SetUp();
        radio_.setMemoryImage(imageWith(knownBlock()));
    }

    CliRun cli(QStringList arguments) {
        arguments << QStringLiteral("--records") << url_;
        return test::runCli(folder_.path(), arguments);
    }
    QString path(const QString& name) const { return folder_.filePath(name); }

    /** Unit 4711 read (record 1) and tuned (record 2, a write with its read-back). */
    TuneBlock readAndTune() {
        EXPECT_EQ(cli({"read", "--port", radio_.devicePath(), "--unit", "4711", "came.bin"}).code,
                  0);
        TuneBlock tuned = knownBlock();
        at(tuned, layout::kSquelchRssi) = 40;
        EXPECT_TRUE(writeFile(path("tuned.bin"), toBytes(tuned)));
        EXPECT_EQ(cli({"write", "--port", radio_.devicePath(), "--unit", "4711", "tuned.bin"}).code,
                  0);
        return tuned;
    }

    VirtualRadio radio_;
};

// A block whose bytes were changed in the database, its SHA-256 made to match and the record's
// digest made anew: restore sends the radio nothing, history --out writes nothing.
TEST_P(CliRecordsIntegrityTest, AChangedBlockReachesNeitherTheRadioNorAFile) {
    const TuneBlock tuned = readAndTune();
    TuneBlock forged = tuned;
    at(forged, layout::kSquelchRssi) = 99;
    {
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::RecordsResult<records::UnitRecord> write = store->record(2);
        ASSERT_TRUE(write.ok()) << write.error().message.toStdString();
        records::UnitRecord changed = write.value();
        records::RecordedBlock bytes{};
        std::copy(forged.begin(), forged.end(), bytes.begin());
        changed.blockAfter = bytes;
        RawConnection raw(location_);
        raw.exec(QStringLiteral("UPDATE unit_records SET block_after = ?, block_after_sha256 = ?, "
                                "record_sha256 = ? WHERE number = 2"),
                 {toBytes(forged), QString::fromLatin1(records::blockSha256(bytes)),
                  QString::fromLatin1(records::recordDigest(changed))});
    }
    radio_.clearRecord();
    CliRun run = cli({"restore", "--port", radio_.devicePath(), "--unit", "4711", "--record", "2"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("nothing written: records: record 2 was changed")))
        << run.describe();
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was sent something";

    run = cli({"history", "4711", "--record", "2", "--out", "r.bin"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 2 was changed"))) << run.describe();
    EXPECT_FALSE(QFileInfo::exists(path("r.bin")));

    // The block the unit came with, its bytes alone changed: --first refuses it too.
    {
        RawConnection raw(location_);
        raw.exec(
            {QStringLiteral("UPDATE unit_records SET block_before = (SELECT block_after "
                            "FROM unit_records WHERE number = 2) WHERE number = 1")});
    }
    radio_.clearRecord();
    run = cli({"restore", "--port", radio_.devicePath(), "--unit", "4711", "--first"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 1 was changed"))) << run.describe();
    EXPECT_TRUE(radio_.received().isEmpty()) << "the radio was sent something";
    // Nor does history show it as if it were whole.
    run = cli({"history", "4711"});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 1 was changed"))) << run.describe();
    EXPECT_TRUE(run.out.isEmpty()) << run.describe();
}

// Both tables gone: records check and history say so with their own status and make nothing.
TEST_P(CliRecordsIntegrityTest, ALocationWhoseTablesAreGoneIsSaidSoAndLeftSo) {
    readAndTune();
    {
        RawConnection raw(location_);
        raw.exec(
            {QStringLiteral("DROP TABLE unit_records"), QStringLiteral("DROP TABLE tavrel_meta")});
    }
    for (const QStringList& command :
         {QStringList{"records", "check"}, QStringList{"history"}, QStringList{"history", "4711"},
          QStringList{"history", "4711", "--record", "2", "--out", "r.bin"}}) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        const CliRun run = cli(command);
        EXPECT_EQ(run.code, code(ExitCode::NoRecords)) << run.describe();
        EXPECT_TRUE(run.err.contains(QStringLiteral("holds no records"))) << run.describe();
        EXPECT_TRUE(run.out.isEmpty()) << run.describe();
    }
    RawConnection raw(location_);
    QSqlQuery query(raw.database());
    EXPECT_FALSE(query.exec(QStringLiteral("SELECT 1 FROM tavrel_meta"))) << "the schema was made";
    EXPECT_FALSE(QFileInfo::exists(path("r.bin")));
}

TEST(CliRecordsNowhere, ReadersMakeNoDatabaseWhereThereIsNone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("line/records.sqlite"));
    for (const QStringList& command : {QStringList{"records", "check"}, QStringList{"history"},
                                       QStringList{"history", "4711"}}) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        const CliRun run = test::runCli(folder.path(), command + QStringList{"--records", file});
        EXPECT_EQ(run.code, code(ExitCode::NoRecords)) << run.describe();
        EXPECT_TRUE(run.err.contains(file + QStringLiteral(": there is no records database")))
            << run.describe();
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("line"))));
    }
}

// records check prints the head it proved; with that head noted, a history rewritten and
// chained anew is found out.
TEST_P(CliRecordsIntegrityTest, TheHeadRecordsCheckPrintsProvesARebuiltHistory) {
    readAndTune();
    CliRun run = cli({"records", "check"});
    ASSERT_EQ(run.code, 0) << run.describe();
    const QRegularExpressionMatch printed =
        QRegularExpression(QStringLiteral("\nhead (2:[0-9a-f]{64})\n$")).match(run.out);
    ASSERT_TRUE(printed.hasMatch()) << run.describe();
    const QString head = printed.captured(1);
    {
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->head()->text(), head);
    }
    run = cli({"records", "check", "--head", head});
    EXPECT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.out.contains(QStringLiteral("record 2 is the one noted"))) << run.describe();

    // The write's operator rewritten, its digest made anew and the head moved to it.
    {
        std::unique_ptr<records::RecordStore> store = openStore();
        ASSERT_TRUE(store);
        records::UnitRecord write = store->record(2).value();
        write.operatorName = QStringLiteral("eve");
        write.sha256 = records::recordDigest(write);
        RawConnection raw(location_);
        raw.exec(QStringLiteral("UPDATE unit_records SET operator_name = 'eve', record_sha256 = ? "
                                "WHERE number = 2"),
                 {QString::fromLatin1(write.sha256)});
        raw.exec(QStringLiteral("UPDATE tavrel_meta SET value = ? WHERE name = 'head'"),
                 {QStringLiteral("2 ") + QString::fromLatin1(write.sha256)});
    }
    run = cli({"records", "check"});
    EXPECT_EQ(run.code, 0) << "without a noted head a rebuilt chain looks whole\n"
                           << run.describe();
    run = cli({"records", "check", "--head", head});
    EXPECT_EQ(run.code, code(ExitCode::Mismatch)) << run.describe();
    EXPECT_TRUE(run.err.contains(QStringLiteral("record 2 is not the one noted")))
        << run.describe();

    for (const QString& wrong :
         {QStringLiteral("2"), QStringLiteral("two:") + head.mid(2), head.left(head.size() - 1)}) {
        run = cli({"records", "check", "--head", wrong});
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.describe();
    }
}

// The report names the records and the head it was made from, for the paperwork.
TEST_P(CliRecordsIntegrityTest, TheReportNamesTheHeadItWasMadeFrom) {
    readAndTune();
    const CliRun run = cli({"report", "--unit", "4711", "--out", "u.html"});
    ASSERT_EQ(run.code, 0) << run.describe();
    std::unique_ptr<records::RecordStore> store = openStore();
    ASSERT_TRUE(store);
    const QString html = QString::fromUtf8(readFile(path("u.html")));
    EXPECT_TRUE(html.contains(QStringLiteral("head ") + store->head()->text()))
        << html.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, CliRecordsIntegrityTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         tavrel::test::backendName);

}  // namespace
}  // namespace tavrel::cli

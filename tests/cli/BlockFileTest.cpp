// Block files: loading exactly 256 bytes, atomic saves that never replace a file unless
// asked, backup names, and the comparison that lists differing addresses.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "BlockCompare.h"
#include "BlockFile.h"
#include "CliTestSupport.h"

namespace tavrel::cli {
namespace {

using test::patternBlock;
using test::readFile;
using test::toBytes;
using test::writeFile;

// Checks how one 256-byte tuning block goes to and from disk. Tests on this fixture start with a
// fresh temporary directory, so entries lists exactly what a save left there; hidden names count
// too, which is how a leftover temporary file would be noticed. Files are written with plain
// helpers and loaded through loadBlock, or saved through saveBlock and read back raw, so the two
// directions are checked independently. The tests without the fixture cover pure functions: result
// states, backup names, address ranges and the mismatch report.
class BlockFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QTemporaryDir dir_;
};

TEST_F(BlockFileTest, LoadsExactly256BytesLowestAddressFirst) {
    const TuneBlock block = patternBlock(3);
    ASSERT_TRUE(writeFile(path("tune.bin"), toBytes(block)));
    TuneBlock loaded{};
    EXPECT_TRUE(loadBlock(path("tune.bin"), loaded).ok());
    EXPECT_EQ(loaded, block);
}

TEST_F(BlockFileTest, RefusesEveryOtherSizeAndSaysWhichItHas) {
    // 255 and 257 stand one byte either side of the limit, and 2048 shows that a larger file is
    // not cut down to its first 256 bytes.
    for (int size : {0, 1, 255, 257, 512, 2048}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(writeFile(path("odd.bin"), QByteArray(size, '\x23')));
        // Starts from a recognisable pattern instead of zeros, so that a load which copied part of
        // the file before refusing it would show in the last check of the loop.
        TuneBlock loaded = patternBlock(1);
        const FileResult result = loadBlock(path("odd.bin"), loaded);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.state(), FileResult::State::WrongSize);
        EXPECT_TRUE(result.error.contains(QStringLiteral("holds %1 bytes").arg(size)))
            << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("exactly 256")));
        EXPECT_EQ(loaded, patternBlock(1)) << "a refused file leaves the block alone";
    }
}

TEST_F(BlockFileTest, MessagesKeepThePathAsWritten) {
    // A path is text, never a template: "%2" in a name stays "%2".
    ASSERT_TRUE(writeFile(path("50%2.bin"), QByteArray(7, '\0')));
    TuneBlock loaded{};
    // If the path were put into the message first and the numbers after it, a later arg call would
    // take the "%2" of the name for its own placeholder.
    const FileResult result = loadBlock(path("50%2.bin"), loaded);
    EXPECT_TRUE(result.error.endsWith(
        QStringLiteral("50%2.bin holds 7 bytes; a tuning block file holds exactly 256 (addresses "
                       "0x0700-0x07FF)")))
        << result.error.toStdString();
}

TEST_F(BlockFileTest, MissingFileAndDirectoryAreErrorsNamingThePath) {
    TuneBlock loaded{};
    const FileResult missing = loadBlock(path("none.bin"), loaded);
    EXPECT_EQ(missing.state(), FileResult::State::ReadFailed);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("cannot read")));
    EXPECT_TRUE(missing.error.contains(QStringLiteral("none.bin")));
    const FileResult directory = loadBlock(dir_.path(), loaded);
    EXPECT_EQ(directory.state(), FileResult::State::NotAFile);
    EXPECT_TRUE(directory.error.contains(QStringLiteral("is a directory")));
    // Replace gives leave to overwrite a file, not a directory, so the state is the same as for
    // loading one.
    EXPECT_EQ(saveBlock(dir_.path(), patternBlock(2), Overwrite::Replace).state(),
              FileResult::State::NotAFile);
}

TEST_F(BlockFileTest, SaveCreatesTheFileWholeAndLeavesNoTemporaryFileBehind) {
    const TuneBlock block = patternBlock(9);
    ASSERT_TRUE(saveBlock(path("new.bin"), block, Overwrite::Never).ok());
    EXPECT_EQ(readFile(path("new.bin")), toBytes(block));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("new.bin")});
}

TEST_F(BlockFileTest, SaveGivesTheFileTheSamePermissionsAsAnyNewFile) {
    // A temporary file starts private (0600); the saved block must not stay so.
    ASSERT_TRUE(writeFile(path("plain"), QByteArray("x")));
    ASSERT_TRUE(saveBlock(path("new.bin"), patternBlock(1), Overwrite::Never).ok());
    // "plain" comes from an ordinary write in the same process, so it serves as the measure and no
    // fixed mode has to be assumed.
    EXPECT_EQ(QFileInfo(path("new.bin")).permissions(), QFileInfo(path("plain")).permissions());
}

TEST_F(BlockFileTest, NeverReplacesAnExistingFileUnlessAskedTo) {
    ASSERT_TRUE(writeFile(path("old.bin"), QByteArray("keep me")));
    // The refusal has to show three ways: in the exists flag, in the hint about --force, and in
    // the old content left as it was.
    const FileResult refused = saveBlock(path("old.bin"), patternBlock(2), Overwrite::Never);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.exists);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("exists; give --force")));
    EXPECT_EQ(readFile(path("old.bin")), QByteArray("keep me"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("old.bin")});

    ASSERT_TRUE(saveBlock(path("old.bin"), patternBlock(2), Overwrite::Replace).ok());
    EXPECT_EQ(readFile(path("old.bin")), toBytes(patternBlock(2)));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("old.bin")});
}

TEST_F(BlockFileTest, DoesNotWriteThroughADanglingSymbolicLink) {
    // The link points at a name that does not exist. A check that follows links would call
    // link.bin free, and an ordinary open for writing would then create elsewhere.bin through it.
    ASSERT_TRUE(QFile::link(path("elsewhere.bin"), path("link.bin")));
    EXPECT_FALSE(saveBlock(path("link.bin"), patternBlock(2), Overwrite::Never).ok());
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere.bin")));
}

TEST_F(BlockFileTest, SaveIntoAMissingDirectoryFails) {
    const FileResult result =
        saveBlock(path("no/such/dir/x.bin"), patternBlock(2), Overwrite::Never);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.state(), FileResult::State::WriteFailed);
    EXPECT_TRUE(result.error.contains(QStringLiteral("cannot create")))
        << result.error.toStdString();
}

// A failure is its kind, whatever words it carries: one without words is no success.
TEST(FileResultTest, TheStateDecidesNotTheMessage) {
    EXPECT_TRUE(FileResult{}.ok());
    EXPECT_FALSE(FileResult(FileResult::State::WriteFailed, {}).ok());
    EXPECT_FALSE(FileResult(FileResult::State::Exists, {}).ok());
    // exists follows from the state given to the constructor and needs no setting of its own.
    EXPECT_TRUE(FileResult(FileResult::State::Exists, {}).exists);
}

TEST(BackupPathTest, StemTimestampAndSequenceBesideTheFile) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(backupPath(QStringLiteral("tune.bin"), when),
              QStringLiteral("tune.backup-20240305-140709.bin"));
    // Only the last suffix is cut: my.tune.bin keeps my.tune as its stem. The dump path below has
    // no suffix and still gets .bin, with the sequence number 3 after the time.
    EXPECT_EQ(backupPath(QStringLiteral("bench/radio 7/my.tune.bin"), when),
              QStringLiteral("bench/radio 7/my.tune.backup-20240305-140709.bin"));
    EXPECT_EQ(backupPath(QStringLiteral("/tmp/dump"), when, 3),
              QStringLiteral("/tmp/dump.backup-20240305-140709-3.bin"));
}

TEST_F(BlockFileTest, BackupTakesTheNextFreeNameAndNeverOverwrites) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString file = path("tune.bin");
    // Takes the unnumbered name before the first call, so the backups that follow must land on -2
    // and then -3 with the same timestamp.
    ASSERT_TRUE(writeFile(backupPath(file, when), QByteArray("earlier backup")));

    QString saved;
    ASSERT_TRUE(saveBackup(file, patternBlock(5), when, saved).ok());
    EXPECT_EQ(saved, backupPath(file, when, 2));
    EXPECT_EQ(readFile(saved), toBytes(patternBlock(5)));
    EXPECT_EQ(readFile(backupPath(file, when)), QByteArray("earlier backup"));

    QString third;
    ASSERT_TRUE(saveBackup(file, patternBlock(6), when, third).ok());
    EXPECT_EQ(third, backupPath(file, when, 3));
    // tune.bin itself was never created, so the three files are the earlier backup and the two new
    // ones.
    EXPECT_EQ(entries().size(), 3);
}

// One list of addresses in ascending order and the text expected for it.
struct RangeCase {
    std::vector<int> addresses;
    const char* text;
};

TEST(AddressRangesTest, ConsecutiveAddressesBecomeOneRange) {
    const RangeCase cases[] = {
        {{}, ""},
        {{0x0700}, "0x0700"},
        {{0x0750, 0x0751, 0x0752}, "0x0750-0x0752"},
        {{0x0712, 0x07F0, 0x07F1, 0x07FF}, "0x0712, 0x07F0-0x07F1, 0x07FF"},
    };
    // In the last case 0x0712 stands alone, 0x07F0 and 0x07F1 are neighbours and join, and 0x07FF
    // starts anew because 0x07F2 to 0x07FE are absent.
    for (const RangeCase& c : cases) {
        EXPECT_EQ(addressRanges(c.addresses), QString::fromLatin1(c.text));
    }
}

TEST(MismatchReportTest, ListsEachDifferingFieldThenEachOtherByte) {
    TuneBlock file = patternBlock(0);
    TuneBlock radio = file;
    test::at(radio, 0x0712) = 0xAB;
    // Adding one makes the byte differ whatever the pattern holds there, and the cast keeps the
    // sum in a byte: F9 becomes FA here, while FF would become 00.
    test::at(radio, 0x07FF) = static_cast<std::uint8_t>(test::at(file, 0x07FF) + 1);
    EXPECT_EQ(differingAddresses(file, radio), (std::vector<int>{0x0712, 0x07FF}));

    const QString report = mismatchReport(file, radio);
    EXPECT_TRUE(report.startsWith(QStringLiteral("2 bytes differ: 0x0712, 0x07FF\n")))
        << report.toStdString();
    // Field by field, the file's value first: the pattern puts 18 × 7 = 7Eh at offset 12h. A
    // byte no field holds follows by its address.
    EXPECT_TRUE(report.contains(QStringLiteral("  TxDeviationAnalogSub  126 → 171\n")))
        << report.toStdString();
    // Fields are told in decimal and bare addresses in hexadecimal: the ABh stored above appears
    // as 171, while F9h stays F9.
    EXPECT_TRUE(report.contains(QStringLiteral("  0x07FF                 F9 → FA\n")))
        << report.toStdString();
}

}  // namespace
}  // namespace tavrel::cli

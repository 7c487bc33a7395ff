// The bash completion of tavrel-cli as the build makes it, loaded into a real bash and asked
// as bash asks it (COMP_WORDS, COMP_CWORD): commands, options per command, files by kind, and
// the units and ports that tavrel-cli itself lists.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include "BashCompletion.h"
#include "CliTestSupport.h"
#include "CommandList.h"
#include "CommonOptions.h"

namespace tavrel::cli {
namespace {

const QString kScript = QStringLiteral(TAVREL_CLI_COMPLETION);

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* name : {"a.bin", "b.BIN.txt", "line2.limits", "curves.svg", "curves.png",
                                 "unit.pdf", "notes.txt"}) {
            ASSERT_TRUE(test::writeFile(dir_.filePath(QString::fromLatin1(name)), "x"));
        }
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("older")));
    }

    // The words bash offers for the last of words (the program's own path first), sorted, as
    // script completes them.
    QStringList complete(const QStringList& words, const QString& script = kScript,
                         const QString& program = QStringLiteral(TAVREL_CLI_PATH)) {
        QStringList quoted;
        for (const QString& word : words) {
            QString text = word;
            quoted << QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                          QLatin1Char('\'');
        }
        const QString line =
            QStringLiteral(
                "source '%1' || exit 9\n"
                "COMP_WORDS=('%2' %3); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
                "%4 || exit 8\n"
                "printf '%s\\n' \"${COMPREPLY[@]}\" | sort -u\n")
                .arg(script, program, quoted.join(QLatin1Char(' ')),
                     QLatin1String(kCompletionFunction));
        QProcess bash;
        bash.setWorkingDirectory(dir_.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The records of a run stay in the test's folder, never in the user's own.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("TAVREL_RECORDS"));
        bash.setProcessEnvironment(environment);
        bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), line});
        EXPECT_TRUE(bash.waitForFinished(60000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        return QString::fromUtf8(bash.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir_;
};

TEST_F(Completion, OffersTheCommandsTheirWordsAndHelp) {
    const QStringList first = complete({QString()});
    for (const CliCommand* command : allCommands()) {
        EXPECT_TRUE(first.contains(command->name.section(QLatin1Char(' '), 0, 0)))
            << command->name.toStdString();
    }
    EXPECT_TRUE(first.contains(QStringLiteral("help")));
    EXPECT_EQ(complete({"re"}), (QStringList{"read", "records", "report", "restore"}));
    EXPECT_EQ(complete({"records", ""}), QStringList{"check"});
    EXPECT_EQ(complete({"help", "rec"}), QStringList{"records"});
    EXPECT_EQ(complete({"help", "records", ""}), QStringList{"check"});
    EXPECT_EQ(complete({"--"}), (QStringList{"--help", "--version"}));
}

TEST_F(Completion, OffersEachCommandsOwnOptions) {
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        QStringList expected{QStringLiteral("--help")};
        for (const CliOption& option : command->options) {
            expected << QStringLiteral("--") + longName(option.option);
        }
        expected.sort();
        const QStringList words = command->name.split(QLatin1Char(' ')) << QStringLiteral("--");
        EXPECT_EQ(complete(words), expected);
    }
    EXPECT_EQ(complete({"read", "--p"}), QStringList{"--port"});
}

TEST_F(Completion, OffersFilesByKind) {
    EXPECT_EQ(complete({"show", ""}), (QStringList{"a.bin", "older"}));
    EXPECT_EQ(complete({"diff", "a.bin", ""}), (QStringList{"a.bin", "older"}));
    EXPECT_EQ(complete({"write", "--limits", ""}), (QStringList{"line2.limits", "older"}));
    EXPECT_EQ(complete({"plot", "--out", ""}), (QStringList{"curves.png", "curves.svg", "older"}));
    EXPECT_EQ(complete({"report", "--out", "u"}), QStringList{"unit.pdf"});
    // After a value, the next argument: the block file, not the value's kind.
    EXPECT_EQ(complete({"check", "--limits", "line2.limits", ""}), (QStringList{"a.bin", "older"}));
    // A value without a kind offers nothing.
    EXPECT_TRUE(complete({"read", "--operator", ""}).isEmpty());
}

TEST_F(Completion, OffersTheUnitsTheRecordsNamed) {
    const QString records = dir_.filePath(QStringLiteral("line.sqlite"));
    const TuneBlock block = test::knownBlock();
    const QDateTime time(QDate(2026, 5, 4), QTime(8, 0), Qt::UTC);
    QList<records::UnitRecord> list;
    for (const char* unit : {"4711", "4712", "5001"}) {
        list << test::tuningRecord(QString::fromLatin1(unit), block, block,
                                   time.addSecs(60 * list.size()));
    }
    ASSERT_TRUE(test::appendRecords(records, list));
    EXPECT_EQ(complete({"history", "--records", records, "47"}), (QStringList{"4711", "4712"}));
    EXPECT_EQ(complete({"read", "--records", records, "--unit", ""}),
              (QStringList{"4711", "4712", "5001"}));
    // No records there: nothing offered, and nothing made.
    EXPECT_TRUE(complete({"read", "--unit", ""}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("data/tavrel"))));
}

// The ports are what "tavrel-cli ports --names" lists; a stand-in program lists two here, so
// the test reads no port of this PC.
TEST_F(Completion, OffersThePortsTavrelCliLists) {
    const QString program = dir_.filePath(QStringLiteral("lister"));
    ASSERT_TRUE(test::writeFile(program,
                                "#!/bin/sh\n"
                                "[ \"$*\" = 'ports --names' ] && printf 'COM5\\nCOM33\\n'\n"));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(complete({"read", "--port", ""}, kScript, program), (QStringList{"COM33", "COM5"}));
    EXPECT_EQ(complete({"doctor", "-p", "COM3"}, kScript, program), QStringList{"COM33"});
}

// A command added to the list is completed without a word of the script's own.
TEST_F(Completion, ACommandAddedToTheListIsCompletedToo) {
    static const CliCommand tally{
        .name = QStringLiteral("records tally"),
        .summary = QStringLiteral("count the records"),
        .description = QStringLiteral("Counts them."),
        .options = {portOption(), recordsOption()},
        .arguments = {blockFileArgument(QStringLiteral("FILE"), QStringLiteral("A block."))},
        .takeArguments = oneFile(),
        .statuses = {},
        .run = nullptr,
    };
    std::vector<const CliCommand*> commands = allCommands();
    commands.push_back(&tally);
    const QString script = dir_.filePath(QStringLiteral("completion"));
    ASSERT_TRUE(test::writeFile(script, bashCompletion(commands).toUtf8()));
    EXPECT_EQ(complete({"records", ""}, script), (QStringList{"check", "tally"}));
    EXPECT_EQ(complete({"records", "tally", "--"}, script),
              (QStringList{"--help", "--port", "--records"}));
    EXPECT_EQ(complete({"records", "tally", "--port", "COM1", ""}, script),
              (QStringList{"a.bin", "older"}));
}

}  // namespace
}  // namespace tavrel::cli

// The helps and usage errors of the real tavrel-cli as a user sees them: nothing on standard
// error but the program's own words, whatever the session around it lacks.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CliTestSupport.h"
#include "CommandList.h"
#include "ExitCode.h"

namespace tavrel::cli {
namespace {

using test::CliInput;
using test::CliRun;

// A login without a session (cron, ssh -T, a service) has no XDG_RUNTIME_DIR; Qt Gui, which the
// commands that paint start, says so on standard error unless the program sees to it.
const CliInput kNoRuntimeDir{.unset = {QStringLiteral("XDG_RUNTIME_DIR")}};

class CliHelp : public ::testing::Test {
protected:
    QTemporaryDir dir_;
};

TEST_F(CliHelp, EveryCommandsHelpAloneReachesTheUserWithoutARuntimeFolder) {
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        const QStringList words = command->name.split(QLatin1Char(' '));
        for (const QStringList& line :
             {words + QStringList{QStringLiteral("--help")}, QStringList{"help"} + words}) {
            const CliRun run = test::runCli(dir_.path(), line, kNoRuntimeDir);
            EXPECT_EQ(run.code, 0) << run.describe();
            EXPECT_TRUE(run.err.isEmpty()) << run.describe();
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: tavrel-cli ") + command->name))
                << run.describe();
        }
    }
}

TEST_F(CliHelp, AUsageErrorOfAPaintingCommandIsTheProgramsWordsAlone) {
    const CliRun run =
        test::runCli(dir_.path(), {"plot", "--frob", "--out", "a.svg", "a.bin"}, kNoRuntimeDir);
    EXPECT_EQ(run.code, toInt(ExitCode::Usage)) << run.describe();
    EXPECT_EQ(run.err, QStringLiteral("tavrel-cli: unknown option \"--frob\"\n"
                                      "See \"tavrel-cli plot --help\".\n"));
}

TEST_F(CliHelp, APictureIsDrawnWithoutARuntimeFolderAndWithoutAWordOfQts) {
    ASSERT_TRUE(
        test::writeFile(dir_.filePath(QStringLiteral("a.bin")), test::toBytes(test::knownBlock())));
    const QString temporary = dir_.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    CliInput input = kNoRuntimeDir;
    input.variables.insert(QStringLiteral("TMPDIR"), temporary);
    const CliRun run = test::runCli(dir_.path(), {"plot", "--out", "a.svg", "a.bin"}, input);
    EXPECT_EQ(run.code, 0) << run.describe();
    EXPECT_TRUE(run.err.isEmpty()) << run.describe();
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("a.svg"))));
    // The folder the run made for Qt is gone with it.
    const QStringList left = QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
}  // namespace tavrel::cli

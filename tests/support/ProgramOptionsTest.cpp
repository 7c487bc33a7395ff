// Every program of the project, shipped or run by a script, answers --help on standard output
// and refuses an option it does not take, naming it, with status 2, doing nothing else: no
// database named "--help", no benchmark started by a typing mistake.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One program under test: the path starts it, and the name is what its help text and its refusals
// must contain.
struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"tavrel-cli", TAVREL_CLI_PATH},
    {"tavrel-cli-pages", TAVREL_CLI_PAGES_PATH},
    {"tavrel-demo-fleet", TAVREL_DEMO_FLEET_PATH},
    {"tavrel-virtual-radio", TAVREL_VIRTUAL_RADIO_PATH},
    {"tavrel-records-bench", TAVREL_RECORDS_BENCH_PATH},
    {"tavrel-records-year-bench", TAVREL_RECORDS_YEAR_BENCH_PATH},
};

// The code stays -1 for a program that crashed or did not end in time, so such a run equals
// neither 0 nor 2, the statuses the tests expect.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

ProgramRun run(const QString& folder, const Program& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever a program would make of the user's own data goes into the test's folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.remove(QStringLiteral("TAVREL_RECORDS"));
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(program.path), arguments);
    ProgramRun result;
    // A program that hangs is killed after 30 seconds and then waited for, so that no process is
    // still running when the QProcess goes. One that cannot be started ends up here too.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not end");
        return result;
    }
    // The exit code means something only after a normal exit; a crash is turned into -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Each test of each program gets a fixture of its own and with it a fresh folder, so whatever
// madeFiles() finds was made by the runs of that test alone.
class ProgramOptions : public ::testing::TestWithParam<Program> {
protected:
    // Lists files and folders alike: a folder made as XDG_DATA_HOME shows up as "data".
    QStringList madeFiles() const {
        return QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    QTemporaryDir folder_;
};

TEST_P(ProgramOptions, AnswersHelpOnStandardOutputAndDoesNothingElse) {
    // Both spellings run in the same folder; it is checked after each, so what --help leaves
    // behind is reported before -h starts.
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ProgramRun answer = run(folder_.path(), GetParam(), {QString::fromLatin1(help)});
        EXPECT_EQ(answer.code, 0) << answer.err.toStdString();
        EXPECT_TRUE(answer.out.startsWith(QStringLiteral("usage: ")) ||
                    answer.out.startsWith(QStringLiteral("Usage: ")))
            << answer.out.toStdString();
        EXPECT_TRUE(answer.out.contains(QString::fromLatin1(GetParam().name)));
        EXPECT_TRUE(answer.err.isEmpty()) << answer.err.toStdString();
        EXPECT_TRUE(madeFiles().isEmpty()) << madeFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_P(ProgramOptions, RefusesAnOptionItDoesNotTakeNamingIt) {
    const ProgramRun refused = run(folder_.path(), GetParam(), {QStringLiteral("--frob")});
    EXPECT_EQ(refused.code, 2) << refused.out.toStdString() << refused.err.toStdString();
    // The message has to open with the program's own name, as in "tavrel-cli: ".
    EXPECT_TRUE(refused.err.startsWith(QString::fromLatin1(GetParam().name) + QStringLiteral(": ")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("\"--frob\""))) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(madeFiles().isEmpty()) << madeFiles().join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOptions, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& param) {
                             std::string name = param.param.name;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so "tavrel-cli-pages" becomes "tavrelclipages".
                             // Two programs must not differ by hyphens alone, or their names would
                             // collide.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

// The manual page tavrel-cli(1): made from the command facts, it tells every command with
// every option and argument and its statuses, and what the program reads of its surroundings.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "CliCommand.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "HelpText.h"
#include "ManualPage.h"

namespace tavrel::cli {
namespace {

// The page as a reader sees it, without roff's escapes of the minus.
QString plain(const QString& page) {
    // The copy is needed because replace edits the string in place and page is const. Only the
    // escaped minus is undone: the font changes such as \fB and \fR stay, and the checks below
    // look for them.
    return QString(page).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The part of the page between its heading of command and the next heading.
QString sectionOf(const QString& page, const CliCommand& command) {
    // The closing quote and the line break belong to the match, so a command named "records" is
    // not found at the heading of "records tally".
    const QString heading = QStringLiteral(".SS \"%1\"\n").arg(command.name);
    const qsizetype start = page.indexOf(heading);
    // A missing heading gives a null string, which expectEveryFactIn reports as "no section".
    if (start < 0) {
        return {};
    }
    // With the multiline option ^ matches after each line break, so a section ends only where .SH
    // or .SS begins a line, not where one is quoted inside it.
    static const QRegularExpression next(QStringLiteral("^\\.S[SH] "),
                                         QRegularExpression::MultilineOption);
    // The search starts behind the command's own heading. From start itself it would find that .SS
    // again and the section would come out empty.
    const qsizetype end = page.indexOf(next, start + heading.size());
    // For the last heading of the page there is no next one, and a length of -1 makes mid take the
    // rest.
    return page.mid(start, end < 0 ? -1 : end - start);
}

// It returns void because the fatal ASSERT macros leave the function with a plain return. A
// command without a section therefore ends the whole loop, while a missing fact is only recorded
// and the loop goes on.
void expectEveryFactIn(const QString& page, const std::vector<const CliCommand*>& commands) {
    for (const CliCommand* command : commands) {
        // Names the command in each failure reported during this turn of the loop.
        SCOPED_TRACE(command->name.toStdString());
        const QString section = sectionOf(page, *command);
        ASSERT_FALSE(section.isEmpty()) << "no section";
        EXPECT_TRUE(section.contains(usageLine(*command))) << section.toStdString();
        for (const CliOption& option : command->options) {
            const QString name =
                QStringLiteral("\\fB--") + longName(option.option) + QStringLiteral("\\fR");
            EXPECT_TRUE(section.contains(name)) << name.toStdString();
            // simplified turns line breaks and runs of spaces into single spaces, so the page has
            // to carry the description in that form, unbroken on one line.
            EXPECT_TRUE(section.contains(option.option.description().simplified()))
                << option.option.description().toStdString();
        }
        for (const CliArgument& argument : command->arguments) {
            // Only the start of the italic name is asked for, so whatever follows the name is left
            // open.
            EXPECT_TRUE(section.contains(QStringLiteral("\\fI") + argument.name))
                << argument.name.toStdString();
        }
        for (const ExitCode status : statusesOf(*command)) {
            // The number must be the whole tag of its paragraph: the \fR right after it keeps
            // status 1 from being found in a 10.
            EXPECT_TRUE(section.contains(QStringLiteral(".TP\n\\fB%1\\fR\n").arg(toInt(status))))
                << toInt(status);
        }
        // The synopsis stands outside the command's section, so this one looks through the whole
        // page. The line break again keeps a short name from matching a longer one.
        EXPECT_TRUE(page.contains(QStringLiteral(".B tavrel-cli %1\n").arg(command->name)))
            << "not in the synopsis";
    }
}

TEST(ManualPageTest, TellsEveryCommandWithEveryOptionArgumentAndStatus) {
    expectEveryFactIn(plain(manualPage(allCommands())), allCommands());
}

TEST(ManualPageTest, TellsACommandAddedToTheListWithoutAWordOfItsOwn) {
    // The list holds pointers, so the command has to outlive the page made from it. Its run is
    // null because the test only describes the command and does not start it.
    static const CliCommand tally{
        .name = QStringLiteral("records tally"),
        .summary = QStringLiteral("count the records"),
        .description = QStringLiteral("Counts them."),
        .options = {portOption(), recordsOption()},
        .arguments = {blockFileArgument(QStringLiteral("FILE"), QStringLiteral("A block."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port},
        .run = nullptr,
    };
    std::vector<const CliCommand*> commands = allCommands();
    commands.push_back(&tally);
    // The page is made from the whole list with the new command at its end, but only the new one
    // is checked here, as the test above covers the others.
    expectEveryFactIn(plain(manualPage(commands)), {&tally});
}

TEST(ManualPageTest, TellsTheStatusesTheEnvironmentAndTheFiles) {
    const QString page = plain(manualPage(allCommands()));
    for (const char* heading :
         {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH COMMANDS\n", ".SH OPTIONS\n",
          ".SH \"EXIT STATUS\"\n", ".SH ENVIRONMENT\n", ".SH FILES\n", ".SH EXAMPLES\n"}) {
        EXPECT_TRUE(page.contains(QLatin1String(heading))) << heading;
    }
    // Takes everything after the first such heading, so a status told earlier in the page does not
    // count. Without the heading the result is empty and the checks below fail.
    const QString statuses = page.section(QStringLiteral(".SH \"EXIT STATUS\"\n"), 1);
    for (const ExitCode status : allStatuses()) {
        // Stricter than the check in a command's section: the status name must begin the line
        // right after the number.
        EXPECT_TRUE(statuses.contains(
            QStringLiteral(".TP\n\\fB%1\\fR\n%2").arg(toInt(status)).arg(statusName(status))))
            << toInt(status);
    }
    // The first cut drops the page up to the heading, the second keeps what stands before the next
    // .SH, so a variable named only in another section is not enough.
    const QString environment =
        page.section(QStringLiteral(".SH ENVIRONMENT\n"), 1).section(QStringLiteral(".SH "), 0, 0);
    for (const char* variable :
         {"TAVREL_RECORDS", "TAVREL_BENCH", "TAVREL_PORT_DEVICES", "XDG_DATA_HOME"}) {
        EXPECT_TRUE(environment.contains(QStringLiteral("\\fB%1\\fR").arg(QLatin1String(variable))))
            << variable;
    }
    const QString files =
        page.section(QStringLiteral(".SH FILES\n"), 1).section(QStringLiteral(".SH "), 0, 0);
    for (const char* file : {"records.sqlite", "/var/lock", "70-tavrel-cables.rules"}) {
        EXPECT_TRUE(files.contains(QLatin1String(file))) << file;
    }
}

// The page is plain ASCII roff, which man shows without a warning, and the build installs the
// same page.
TEST(ManualPageTest, IsCleanRoffAndTheBuildsPageIsThisOne) {
    // The page keeps its escapes here, because groff and the installed file are to be compared
    // with the real text.
    const QString page = manualPage(allCommands());
    for (const QChar c : page) {
        // Fatal, so a page with many such characters reports the first one only.
        ASSERT_LT(c.unicode(), 0x80) << "not ASCII: " << int(c.unicode());
    }
    QProcess groff;
    // -ww turns on the warnings and -z drops the formatted output, which leaves standard error as
    // the thing to look at.
    groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                          QStringLiteral("-ww"), QStringLiteral("-z")});
    // Where groff cannot be started the test ends here as skipped, and the comparison with the
    // build's page below is not reached.
    if (!groff.waitForStarted()) {
        GTEST_SKIP() << "no groff to read the page";
    }
    groff.write(page.toUtf8());
    // groff reads its input to the end. Without closing the channel it would go on waiting, and
    // waitForFinished would time out.
    groff.closeWriteChannel();
    ASSERT_TRUE(groff.waitForFinished());
    EXPECT_EQ(groff.exitCode(), 0);
    // A warning need not change the exit code, so the empty error output is what proves there was
    // none.
    EXPECT_EQ(groff.readAllStandardError(), QByteArray());

    QProcess unzip;
    // TAVREL_CLI_PAGE has to be a string literal for QStringLiteral to take it. With -dc gzip
    // writes the unpacked page to its output and leaves the file as it is.
    unzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), QStringLiteral(TAVREL_CLI_PAGE)});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()), page);
}

}  // namespace
}  // namespace tavrel::cli

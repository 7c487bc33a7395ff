// The registry of commands: a command is its facts alone, and the parser, the help and the
// dispatcher take everything from them.

#include <gtest/gtest.h>

#include <QSet>
#include <QTextStream>

#include "CliCommand.h"
#include "CommandLine.h"
#include "CommandList.h"
#include "Commands.h"
#include "CommonOptions.h"

namespace tavrel::cli {
namespace {

// Appends an invented command, "records tally", to the program's own list and checks that parsing,
// errors, help and dispatch all work from its description alone. The parsed request points at the
// command it names, and runRequest calls that command's handler. The handler counts its calls in
// this variable, which the dispatch test sets to zero before it runs the request. The last test
// leaves the invented command out and checks the program's real list.
int handlerRuns = 0;

// Ignores its arguments and returns Mismatch, which differs from both Ok and Internal, so the
// dispatch test can see that the result came from here.
ExitCode runRecordsCheck(const CliRequest&, Console&, const RunSettings&) {
    ++handlerRuns;
    return ExitCode::Mismatch;
}

// A command of a group, as a new one would be declared: shared options, one of its own.
const CliCommand& recordsCheckCommand() {
    // Static, so the one object keeps its address until the program ends. The command list stores
    // that address and the parsed request is compared with it; a local object would leave both
    // dangling. The --quick flag is bound to the existing noBackup field, which saves adding a
    // field to CliRequest for a test.
    static const CliCommand command{
        .name = QStringLiteral("records tally"),
        .usage = QStringLiteral("--port PORT [--json] [--quick] FILE"),
        .summary = QStringLiteral("prove the records whole"),
        .description = QStringLiteral("Checks every record."),
        .options = {portOption(), jsonOption(),
                    flagOption(QCommandLineOption(QStringLiteral("quick"),
                                                  QStringLiteral("Only the newest record.")),
                               &CliRequest::noBackup)},
        .arguments = {{QStringLiteral("FILE"), QStringLiteral("The records.")}},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Mismatch},
        .run = runRecordsCheck,
    };
    return command;
}

std::vector<const CliCommand*> withNewCommand() {
    // A copy, so the program's own list stays as it is for the other tests. The new command goes
    // to the end, which the help test relies on.
    std::vector<const CliCommand*> commands = allCommands();
    commands.push_back(&recordsCheckCommand());
    return commands;
}

ParsedCommandLine parse(const QStringList& arguments) {
    return parseCommandLine(QStringList{QStringLiteral("tavrel-cli")} + arguments,
                            withNewCommand());
}

TEST(CommandRegistryTest, ANewCommandIsParsedFromItsFactsAlone) {
    const ParsedCommandLine parsed =
        parse({"records", "tally", "--json", "--quick", "--port", "COM2", "r.db"});
    ASSERT_TRUE(parsed.request) << parsed.error.toStdString();
    // Compares addresses, not names: the request must point at the very object that was put in the
    // list.
    EXPECT_EQ(parsed.request->command, &recordsCheckCommand());
    EXPECT_TRUE(parsed.request->json);
    // This is --quick, which the command's description ties to noBackup.
    EXPECT_TRUE(parsed.request->noBackup);
    EXPECT_EQ(parsed.request->port.number, 2);
    EXPECT_EQ(parsed.request->file, QStringLiteral("r.db"));

    // The shared options bring their own errors; the command's help is named in each.
    const struct {
        QStringList arguments;
        const char* message;
    } mistakes[] = {
        {{"records", "tally", "r.db"}, "--port PORT is missing"},
        {{"records", "tally", "--port", "COM1"}, "FILE is missing"},
        {{"records", "tally", "--port", "COM1", "--force", "r.db"}, "Unknown option 'force'"},
    };
    for (const auto& mistake : mistakes) {
        SCOPED_TRACE(mistake.message);
        const ParsedCommandLine wrong = parse(mistake.arguments);
        EXPECT_FALSE(wrong.request);
        EXPECT_EQ(wrong.code, ExitCode::Usage);
        EXPECT_TRUE(wrong.error.startsWith(QLatin1String(mistake.message)))
            << wrong.error.toStdString();
        // The closing line must name both words of the command, since help for "records" alone
        // would lead nowhere.
        EXPECT_TRUE(
            wrong.error.endsWith(QStringLiteral("See \"tavrel-cli records tally --help\".\n")))
            << wrong.error.toStdString();
    }
    // The first word of a group alone names no command.
    EXPECT_TRUE(
        parse({"records", "r.db"}).error.startsWith(QStringLiteral("unknown command \"records\"")));
}

// Each expected piece comes from a different part of the description: usage, description, the text
// of an option, the note that goes with PORT, and the statuses.
TEST(CommandRegistryTest, ANewCommandsHelpComesFromItsFacts) {
    const QString help = parse({"records", "tally", "--help"}).output;
    EXPECT_TRUE(help.startsWith(
        QStringLiteral("Usage: tavrel-cli records tally --port PORT [--json] [--quick] FILE\n\n"
                       "Checks every record.\n")))
        << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("Only the newest record."))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("\nPORT is COM1..COM99"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("  6  mismatch"))) << help.toStdString();
    // The command takes --port but does not name the port status in its description, so the help
    // must not list it. Statuses are not worked out from the options.
    EXPECT_FALSE(help.contains(QStringLiteral("  4  port"))) << help.toStdString();

    // Listed last, after every command of the program.
    const QString main = parse({"--help"}).output;
    const QString listed = QStringLiteral(
        "  records tally --port PORT [--json] [--quick] FILE\n"
        "      prove the records whole\n\n");
    EXPECT_TRUE(main.contains(listed)) << main.toStdString();
    // Asked from the list instead of written out, so a new command at the end of the program's
    // list does not break this test.
    const QString last = allCommands().back()->name;
    // The line break, the indent and the space after the name pin the match to the command's own
    // entry, not to a mention elsewhere in the help.
    EXPECT_GT(main.indexOf(listed), main.indexOf(QStringLiteral("\n  %1 ").arg(last)))
        << main.toStdString();
    // With no command given, the error lists the names and puts "or" before the last one, which is
    // now the invented command.
    EXPECT_TRUE(parse({}).error.contains(QStringLiteral("%1 or records tally").arg(last)));
}

TEST(CommandRegistryTest, TheRequestRunsItsCommandsHandler) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Console console{outStream, errStream, false};
    const ParsedCommandLine parsed = parse({"records", "tally", "--port", "COM1", "r.db"});
    ASSERT_TRUE(parsed.request) << parsed.error.toStdString();
    // Set back here so that the count below covers this run alone.
    handlerRuns = 0;
    EXPECT_EQ(runRequest(*parsed.request, console), ExitCode::Mismatch);
    EXPECT_EQ(handlerRuns, 1);
    // A request that was never parsed names no command, and it has to end as an internal error.
    EXPECT_EQ(runRequest(CliRequest{}, console), ExitCode::Internal);
}

// Checks the rules that every entry of the real list must keep: a name used once, a handler and a
// way to take its arguments.
TEST(CommandRegistryTest, EveryCommandHasANameOfItsOwnAndAHandler) {
    QSet<QString> names;
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        EXPECT_FALSE(names.contains(command->name));
        names.insert(command->name);
        EXPECT_NE(command->run, nullptr);
        EXPECT_TRUE(command->takeArguments);
    }
    // The exact set of names, so adding, removing or renaming a command must be repeated here.
    // "records tally" is missing because allCommands was copied, not changed.
    EXPECT_EQ(names, (QSet<QString>{"read", "write", "verify", "show", "set", "diff", "apply",
                                    "ports", "doctor", "restore", "history", "records check",
                                    "check", "plot", "report"}));
}

}  // namespace
}  // namespace tavrel::cli

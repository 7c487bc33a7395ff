// The registry of commands: a command is its facts alone, and the parser, the help, the usage
// lines and the dispatcher take everything from them.

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <QTextStream>

#include "CliCommand.h"
#include "CommandLine.h"
#include "CommandList.h"
#include "Commands.h"
#include "CommonOptions.h"

namespace tavrel::cli {
namespace {

// Runs the parser, the help, the usage lines and the dispatcher over the program's own commands
// and over one more, records tally, which is declared only here and appended to a copy of the
// list. Command lines pass through parse, and the tests then read the request, the error with its
// code, or the help output from the result. A request carries a pointer to its command, and
// runRequest reaches the handler through it. The handler counts its runs in this variable, the one
// piece of changing state the tests share. Two tables further down are matched to the command list
// by position, so their rows must keep its order.
int handlerRuns = 0;

// Returns Mismatch rather than Ok, so the dispatch test can tell that the status it gets is this
// handler's own and not a default success.
ExitCode runRecordsCheck(const CliRequest&, Console&, const RunSettings&) {
    ++handlerRuns;
    return ExitCode::Mismatch;
}

// A command of a group, as a new one would be declared: shared options, one of its own.
const CliCommand& recordsCheckCommand() {
    // Static, so there is one object with one address for the whole run: the command list holds a
    // pointer to it, and the parser test compares that address with the request's. The flag
    // --quick has no field of its own and borrows CliRequest::noBackup.
    static const CliCommand command{
        .name = QStringLiteral("records tally"),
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
    // A copy, so the program's own list stays without the new command. The new one goes last,
    // which the order in the help and the last row of the shortest command lines depend on.
    std::vector<const CliCommand*> commands = allCommands();
    commands.push_back(&recordsCheckCommand());
    return commands;
}

ParsedCommandLine parse(const QStringList& arguments) {
    // The program's name goes first, as in the arguments a process starts with. Empty arguments
    // thus stand for the program called with no words at all.
    return parseCommandLine(QStringList{QStringLiteral("tavrel-cli")} + arguments,
                            withNewCommand());
}

TEST(CommandRegistryTest, ANewCommandIsParsedFromItsFactsAlone) {
    const ParsedCommandLine parsed =
        parse({"records", "tally", "--json", "--quick", "--port", "COM2", "r.db"});
    // Stops the test here on a refused line, since the checks below dereference the request.
    ASSERT_TRUE(parsed.request) << parsed.error.toStdString();
    EXPECT_EQ(parsed.request->command, &recordsCheckCommand());
    EXPECT_TRUE(parsed.request->json);
    // This is --quick seen from the request: the flag's option names the member to set, and the
    // parser sets it without knowing the option.
    EXPECT_TRUE(parsed.request->noBackup);
    // COM2 is reduced to its number, 2.
    EXPECT_EQ(parsed.request->port.number, 2);
    EXPECT_EQ(parsed.request->file, QStringLiteral("r.db"));

    // The shared options bring their own errors; the command's help is named in each.
    const struct {
        // Each row breaks one thing only: no port, no file, or an option that is not among the
        // command's facts. Other commands do take --force, yet here it is unknown, so options are
        // looked up per command and not for the whole program.
        QStringList arguments;
        const char* message;
    } mistakes[] = {
        {{"records", "tally", "r.db"}, "--port PORT is missing"},
        {{"records", "tally", "--port", "COM1"}, "FILE is missing"},
        {{"records", "tally", "--port", "COM1", "--force", "r.db"}, "unknown option \"--force\""},
    };
    for (const auto& mistake : mistakes) {
        SCOPED_TRACE(mistake.message);
        const ParsedCommandLine wrong = parse(mistake.arguments);
        EXPECT_FALSE(wrong.request);
        EXPECT_EQ(wrong.code, ExitCode::Usage);
        // The error is checked at both ends: how it starts tells which mistake was found, how it
        // ends points to the help of this very command. The text between is left open.
        EXPECT_TRUE(wrong.error.startsWith(QLatin1String(mistake.message)))
            << wrong.error.toStdString();
        EXPECT_TRUE(
            wrong.error.endsWith(QStringLiteral("See \"tavrel-cli records tally --help\".\n")))
            << wrong.error.toStdString();
    }
    // The first word of a group alone names no command.
    EXPECT_TRUE(
        parse({"records", "r.db"}).error.startsWith(QStringLiteral("unknown command \"records\"")));
}

TEST(CommandRegistryTest, ANewCommandsHelpComesFromItsFacts) {
    // Help is given although both the port and the file are missing, so --help must be handled
    // before the check for what a command needs.
    const QString help = parse({"records", "tally", "--help"}).output;
    EXPECT_TRUE(help.startsWith(
        QStringLiteral("Usage: tavrel-cli records tally --port PORT [--json] [--quick] FILE\n\n"
                       "Checks every record.\n")))
        << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("Only the newest record."))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("\nPORT is COM1..COM99"))) << help.toStdString();
    // The exit statuses come from the command's own list, which holds Mismatch alone. Status 4
    // stays out even though the command takes a port, so a command must declare each special
    // status it can end with.
    EXPECT_TRUE(help.contains(QStringLiteral("  6  mismatch"))) << help.toStdString();
    EXPECT_FALSE(help.contains(QStringLiteral("  4  port"))) << help.toStdString();

    // Listed last, after every command of the program.
    const QString main = parse({"--help"}).output;
    // One entry of the program's help: the usage line indented by two spaces, the summary by six,
    // then an empty line.
    const QString listed = QStringLiteral(
        "  records tally --port PORT [--json] [--quick] FILE\n"
        "      prove the records whole\n\n");
    EXPECT_TRUE(main.contains(listed)) << main.toStdString();
    // Taken from the list rather than written out, so this test holds when another command is
    // added at the end.
    const QString last = allCommands().back()->name;
    // The line break and two spaces before the name, and the space after it, tie the match to the
    // start of an entry, so the same word inside a summary or a longer name is not found instead.
    EXPECT_GT(main.indexOf(listed), main.indexOf(QStringLiteral("\n  %1 ").arg(last)))
        << main.toStdString();
    // With no command given, the error lists the names and joins the final two with "or", at
    // present "report or records tally".
    EXPECT_TRUE(parse({}).error.contains(QStringLiteral("%1 or records tally").arg(last)));
}

TEST(CommandRegistryTest, TheRequestRunsItsCommandsHandler) {
    // The strings are declared before the streams that write into them, so they are destroyed
    // after them.
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Console console{outStream, errStream, false};
    const ParsedCommandLine parsed = parse({"records", "tally", "--port", "COM1", "r.db"});
    ASSERT_TRUE(parsed.request) << parsed.error.toStdString();
    // The counter outlives a single test, so it is set to zero right before the run that is
    // counted.
    handlerRuns = 0;
    // The command is not in allCommands(), so the handler can be found only through the pointer in
    // the request.
    EXPECT_EQ(runRequest(*parsed.request, console), ExitCode::Mismatch);
    EXPECT_EQ(handlerRuns, 1);
    // A default request names no command. The dispatcher must answer that with a status instead of
    // calling through a null pointer.
    EXPECT_EQ(runRequest(CliRequest{}, console), ExitCode::Internal);
}

TEST(CommandRegistryTest, EveryCommandHasANameOfItsOwnAndAHandler) {
    QSet<QString> names;
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        // Looked up before it is inserted, since a set would swallow a duplicate silently.
        EXPECT_FALSE(names.contains(command->name));
        names.insert(command->name);
        EXPECT_NE(command->run, nullptr);
        EXPECT_TRUE(command->takeArguments);
    }
    // Sets are compared, so order does not matter here; the usage line test below holds the order.
    // The two words of "records check" make one name, distinct from "check". A command added to
    // the program must be added here too.
    EXPECT_EQ(names, (QSet<QString>{"session", "read", "write", "verify", "show", "set", "diff",
                                    "apply", "ports", "doctor", "restore", "history",
                                    "records check", "units", "check", "plot", "report"}));
}

// Every command's usage line as it is printed in its help and in the program's.
TEST(CommandRegistryTest, EveryUsageLineIsMadeFromItsCommandsFacts) {
    // The rows follow the order of allCommands(). In a usage line brackets mark what may be left
    // out, parentheses a choice that must be made, a bar the alternatives and dots what may be
    // repeated. Long lines are split into adjacent literals, which the language joins again, so
    // the splits mean nothing.
    const struct {
        const char* command;
        const char* usage;
    } cases[] = {
        {"session",
         "--port PORT [--limits LIMITS] [--repeat] [--quiet] --unit ID [--operator NAME] [--bench "
         "NAME] "
         "[--records URL] [--no-records] [--records-required]"},
        {"read",
         "--port PORT [--force] [--json] [--trace TRACE] [--quiet] [--unit ID] [--operator NAME] "
         "[--bench NAME] [--records URL] [--no-records] [--records-required] FILE"},
        {"write",
         "--port PORT [--no-backup] [--force] [--limits LIMITS] [--json] [--trace TRACE] [--quiet] "
         "[--unit ID] [--operator NAME] [--bench NAME] [--records URL] [--no-records] "
         "[--records-required] FILE"},
        {"verify",
         "--port PORT [--json] [--trace TRACE] [--quiet] [--unit ID] [--operator NAME] [--bench "
         "NAME] "
         "[--records URL] [--no-records] [--records-required] FILE"},
        {"show", "[--json] FILE"},
        {"set", "FILE NAME=VALUE..."},
        {"diff", "[--json] A B"},
        {"apply",
         "--port PORT [--fields LIST] [--force] [--limits LIMITS] [--json] [--trace TRACE] "
         "[--quiet] "
         "[--unit ID] [--operator NAME] [--bench NAME] [--records URL] [--no-records] "
         "[--records-required] "
         "TEMPLATE"},
        {"ports", "[--json | --names]"},
        {"doctor", "--port PORT [--json]"},
        {"restore",
         "--port PORT --unit ID (--record N | --first) [--force] [--limits LIMITS] [--json] "
         "[--trace TRACE] [--quiet] [--operator NAME] [--bench NAME] [--records URL] "
         "[--no-records] "
         "[--records-required]"},
        {"history",
         "[--json | --csv] [--records URL] [UNIT] | UNIT --record N --out FILE [--force] "
         "[--records URL]"},
        {"records check", "[--head N:SHA256] [--json] [--records URL]"},
        {"units", "[--records URL]"},
        {"check",
         "--limits LIMITS [--json] [--operator NAME] [--bench NAME] [--records URL] [--no-records] "
         "[--records-required] (FILE | "
         "--port PORT [--trace TRACE] [--quiet] | --unit ID)"},
        {"plot",
         "--out PICTURE [--fleet] [--limits LIMITS] [--records URL] (FILE... | --unit ID...)"},
        {"report",
         "--out REPORT [--limits LIMITS] [--records URL] (--unit ID | --batch (--unit ID... | "
         "--from TIME --to TIME))"},
    };
    // Ends the test on a difference in length, as the loop below uses one index for both lists and
    // a command without a row would otherwise go unchecked.
    ASSERT_EQ(std::size(cases), allCommands().size());
    const QString main = parse({"--help"}).output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const CliCommand& command = *allCommands().at(i);
        SCOPED_TRACE(command.name.toStdString());
        // Checked before the usage, so a row out of order shows up as a wrong name and not just as
        // a puzzling usage line.
        EXPECT_EQ(command.name, QLatin1String(cases[i].command));
        EXPECT_EQ(usageLine(command), QLatin1String(cases[i].usage));
        // A name of two words must reach the parser as two arguments: "records check" becomes
        // records, check, --help.
        const QString help = parse(command.name.split(QLatin1Char(' ')) << "--help").output;
        EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: tavrel-cli %1 %2\n")
                                        .arg(command.name, QLatin1String(cases[i].usage))))
            << help.toStdString();
        // Matched from line break to line break, so the line must be whole and not wrapped, and
        // the entry of "check" cannot be found inside that of "records check".
        EXPECT_TRUE(main.contains(
            QStringLiteral("\n  %1 %2\n").arg(command.name, QLatin1String(cases[i].usage))));
    }
}

// The names a usage line's terms give, by kind.
void collectNames(const UsageTerm& term, QSet<QString>& options, QSet<QString>& arguments) {
    // Options and arguments are the leaves. An option of either kind counts the same, and a name
    // shown in two alternatives, such as UNIT of history, is kept once because the results are
    // sets.
    switch (term.kind) {
        case UsageTerm::Kind::Option:
        case UsageTerm::Kind::OptionOnce:
            options.insert(term.name);
            break;
        case UsageTerm::Kind::Argument:
            arguments.insert(term.name);
            break;
        // The other kinds group further terms, so the walk goes down into them; a group without
        // terms adds nothing.
        default:
            for (const UsageTerm& inner : term.terms) {
                collectNames(inner, options, arguments);
            }
    }
}

// Every option and argument a command takes is in its usage line, and the line names nothing
// the command does not take.
TEST(CommandRegistryTest, EveryUsageLineShowsEveryOptionOfItsCommandAndNoOther) {
    for (const CliCommand* command : withNewCommand()) {
        SCOPED_TRACE(command->name.toStdString());
        QSet<QString> shownOptions;
        QSet<QString> shownArguments;
        collectNames(usageOf(*command), shownOptions, shownArguments);
        QSet<QString> takenOptions;
        for (const CliOption& option : command->options) {
            takenOptions.insert(longName(option.option));
        }
        QSet<QString> takenArguments;
        for (const CliArgument& argument : command->arguments) {
            takenArguments.insert(argument.name);
        }
        // Equal sets check both directions at once: an option left out of the line and one shown
        // but not taken both fail.
        EXPECT_EQ(shownOptions, takenOptions);
        EXPECT_EQ(shownArguments, takenArguments);
    }
}

// A shortest command line for each command, of what its usage line shows unbracketed (the
// first of each group of alternatives). It is a whole command line, so nothing in brackets is
// needed; without any one option that the line shows bare outside every group, it is refused.
TEST(CommandRegistryTest, EveryUsageLineTellsWhatItsCommandNeeds) {
    // The words that follow each command's name, in list order with the new command last. For
    // restore the choice (--record N | --first) is met by its first alternative, --record 2; an
    // empty row means the command's name is enough.
    const std::pair<const char*, QStringList> shortest[] = {
        {"session", {"--port", "COM1", "--unit", "4711"}},
        {"read", {"--port", "COM1", "a.bin"}},
        {"write", {"--port", "COM1", "a.bin"}},
        {"verify", {"--port", "COM1", "a.bin"}},
        {"show", {"a.bin"}},
        {"set", {"a.bin", "BandLow=400"}},
        {"diff", {"a.bin", "b.bin"}},
        {"apply", {"--port", "COM1", "t.bin"}},
        {"ports", {}},
        {"doctor", {"--port", "COM1"}},
        {"restore", {"--port", "COM1", "--unit", "4711", "--record", "2"}},
        {"history", {}},
        {"records check", {}},
        {"units", {}},
        {"check", {"--limits", "l.limits", "a.bin"}},
        {"plot", {"--out", "c.svg", "a.bin"}},
        {"report", {"--out", "r.pdf", "--unit", "4711"}},
        {"records tally", {"--port", "COM1", "r.db"}},
    };
    ASSERT_EQ(std::size(shortest), withNewCommand().size());
    for (std::size_t i = 0; i < std::size(shortest); ++i) {
        // The list is a temporary that ends with this statement, but the reference is to the
        // command its pointer leads to, which lives on.
        const CliCommand& command = *withNewCommand().at(i);
        SCOPED_TRACE(command.name.toStdString());
        ASSERT_EQ(command.name, QLatin1String(shortest[i].first));
        const QStringList words = command.name.split(QLatin1Char(' '));
        const QStringList& line = shortest[i].second;
        const ParsedCommandLine whole = parse(words + line);
        EXPECT_TRUE(whole.request) << whole.error.toStdString();
        for (const CliOption& option : command.options) {
            if (!option.required) {
                continue;
            }
            const QString name = QStringLiteral("--") + longName(option.option);
            // Empty for a flag, which takes no value; this decides both how many words are removed
            // and how the error names the option.
            const QString value = option.option.valueName();
            SCOPED_TRACE(name.toStdString());
            const qsizetype at = line.indexOf(name);
            ASSERT_GE(at, 0) << "the shortest line lacks an option the usage shows bare";
            // A fresh copy for each option, so exactly one is lacking at a time and the error can
            // only be about that one.
            QStringList without = line;
            // An option with a value takes two words, a flag one. For read, --port at 0 goes
            // together with COM1 and leaves a.bin.
            without.remove(at, value.isEmpty() ? 1 : 2);
            const ParsedCommandLine refused = parse(words + without);
            EXPECT_FALSE(refused.request);
            EXPECT_EQ(refused.code, ExitCode::Usage);
            // Builds "--port PORT" for an option with a value and the bare name for a flag, the
            // form in which the parser reports it as missing.
            const QString missing = name + (value.isEmpty() ? QString() : QLatin1Char(' ') + value);
            EXPECT_TRUE(refused.error.startsWith(missing + QStringLiteral(" is missing")))
                << refused.error.toStdString();
        }
    }
}

}  // namespace
}  // namespace tavrel::cli

// The command line: what each argument list asks for, and the usage errors that stop it.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "CliCommand.h"
#include "CommandLine.h"
#include "CommandList.h"
#include "PortMapping.h"

namespace tavrel::cli {
namespace {

// Checks how an argument list becomes a request, a help text or a usage error, without running a
// command or opening a port. Most tests pass their words through this helper, which puts the
// program's name in front, since the parser is given the list as a program receives it. A result
// is read in three ways: a request to carry out, an output with status Ok for help, or an error
// with status Usage. Tests that walk the command list itself check rules that hold from one
// command to the next, so a newly listed command comes under them too. No test depends on another
// having run.
ParsedCommandLine parse(const QStringList& arguments) {
    return parseCommandLine(QStringList{QStringLiteral("tavrel-cli")} + arguments);
}

// Each row states the whole expected request, including what was not asked for, so an option that
// sets a second flag by mistake fails here as well.
TEST(CommandLineTest, EachCommandWithItsOptions) {
    struct Case {
        QStringList arguments;
        const char* command;
        QString file;
        QString device;  // empty for a port number
        int number;
        bool force, noBackup, json;
    };
    // The rows vary the spelling as well as the command: lower case "com64", the long and short
    // names of an option, a value joined by "=", and options after the file. A device path leaves
    // the number at 1, as does a command that takes no port, so "--port=/dev/ttyUSB0" expects both
    // the path and 1.
    const Case cases[] = {
        {{"read", "--port", "COM3", "a.bin"}, "read", "a.bin", "", 3, false, false, false},
        {{"read", "-p", "com64", "--force", "a.bin"}, "read", "a.bin", "", 64, true, false, false},
        {{"read", "a.bin", "--port=/dev/ttyUSB0", "-f"},
         "read",
         "a.bin",
         "/dev/ttyUSB0",
         1,
         true,
         false,
         false},
        {{"write", "--no-backup", "--port", "./pty", "b.bin"},
         "write",
         "b.bin",
         "./pty",
         1,
         false,
         true,
         false},
        {{"write", "--port", "COM99", "b.bin"}, "write", "b.bin", "", 99, false, false, false},
        {{"verify", "--port", "COM1", "c.bin"}, "verify", "c.bin", "", 1, false, false, false},
        {{"show", "--json", "d.bin"}, "show", "d.bin", "", 1, false, false, true},
        {{"show", "d.bin"}, "show", "d.bin", "", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine parsed = parse(c.arguments);
        // The request is dereferenced below, so a missing one has to stop the test here. ASSERT
        // leaves the whole test function, which means the rows after a failing one are not tried.
        ASSERT_TRUE(parsed.request.has_value()) << parsed.error.toStdString();
        EXPECT_EQ(parsed.request->command->name, QLatin1String(c.command));
        EXPECT_EQ(parsed.request->file, c.file);
        // Checked together with the number, this tells the two kinds of port apart: for "COM3" the
        // path must be empty and the number 3, for "./pty" the path is kept as typed.
        EXPECT_EQ(parsed.request->port.devicePath, c.device);
        EXPECT_EQ(parsed.request->port.number, c.number);
        EXPECT_EQ(parsed.request->force, c.force);
        EXPECT_EQ(parsed.request->noBackup, c.noBackup);
        EXPECT_EQ(parsed.request->json, c.json);
    }
}

TEST(CommandLineTest, TraceNamesItsFileForTheTransferCommandsOnly) {
    for (const char* command : {"read", "write", "verify", "apply"}) {
        SCOPED_TRACE(command);
        // The trace file and the transferred file are both plain names, so both are checked:
        // "run.trace" must be consumed as the option's value and "a.bin" left over as FILE.
        const ParsedCommandLine parsed =
            parse({command, "--port", "COM2", "--trace", "run.trace", "a.bin"});
        ASSERT_TRUE(parsed.request.has_value()) << parsed.error.toStdString();
        EXPECT_EQ(parsed.request->trace, QStringLiteral("run.trace"));
        EXPECT_EQ(parsed.request->file, QStringLiteral("a.bin"));
        // Without the option the trace name is empty, which is how a request says that no trace is
        // wanted.
        EXPECT_TRUE(parse({command, "--port", "COM2", "a.bin"}).request->trace.isEmpty());
    }
    // The option stands last on purpose. An option that takes a value takes the next word, so
    // "--trace a.bin" would make a.bin the trace file and the complaint would be about FILE
    // instead.
    EXPECT_TRUE(parse({"read", "--port", "COM2", "a.bin", "--trace"})
                    .error.contains(QStringLiteral("--trace is given without TRACE")));
    // Options belong to a command: the same --trace that read accepts is unknown to show, which
    // talks to no port.
    EXPECT_TRUE(parse({"show", "--trace", "t", "a.bin"})
                    .error.contains(QStringLiteral("unknown option \"--trace\"")));
}

TEST(CommandLineTest, MistakesAreUsageErrorsThatSayWhatIsWrong) {
    struct Case {
        QStringList arguments;
        const char* message;
    };
    // The rows also fix which mistake is told when there are several: "set" alone lacks both its
    // file and its assignments and is told about FILE, and "--frob" without a command is told
    // about the option. COM0 and COM100 lie just outside the range 1 to 99. The identity
    // "47\x1b[2J11" carries an escape character, which a terminal would act on if it were printed.
    const Case cases[] = {
        {{}, "no command given"},
        {{"erase", "x.bin"}, "unknown command \"erase\""},
        {{"read", "x.bin"}, "--port PORT is missing"},
        {{"read", "--port", "COM3"}, "FILE is missing"},
        {{"read", "--port", "COM3", "a", "b"}, "one FILE only"},
        {{"read", "--port", "COM0", "x.bin"}, "the number must be 1 to 99"},
        {{"read", "--port", "COM100", "x.bin"}, "the number must be 1 to 99"},
        {{"read", "--port", "ttyUSB0", "x.bin"}, "neither COM1..COM99 nor a device path"},
        {{"read", "--port", "COM1", "--port", "COM2", "x.bin"}, "--port is given 2 times"},
        {{"read", "--port"}, "--port is given without PORT"},
        {{"verify", "--force", "--port", "COM1", "x.bin"}, "unknown option \"--force\""},
        {{"set", "x.bin"}, "NAME=VALUE is missing"},
        {{"set"}, "FILE is missing"},
        {{"set", "--port", "COM1", "x.bin", "BandLow=400"}, "unknown option \"--port\""},
        {{"diff", "a.bin"}, "two files, A and B"},
        {{"diff", "a.bin", "b.bin", "c.bin"}, "two files, A and B"},
        {{"apply", "t.bin"}, "--port PORT is missing"},
        {{"apply", "--port", "COM1", "--fields", ",", "t.bin"}, "--fields names no field"},
        {{"show", "--port", "COM1", "x.bin"}, "unknown option \"--port\""},
        {{"--frob"}, "unknown option \"--frob\""},
        {{"read", "--port", "COM1", "--unit", " ", "x.bin"}, "the unit's identity is empty"},
        {{"read", "--port", "COM1", "--unit", "47\x1b[2J11", "x.bin"},
         "the unit's identity holds a control character"},
        {{"read", "--port", "COM1", "--unit", "a", "--unit", "b", "x.bin"},
         "--unit is given 2 times"},
        {{"write", "--port", "COM1", "--operator", "", "x.bin"}, "--operator: the name is empty"},
        {{"read", "--port", "COM1", "--no-records", "--records-required", "x.bin"},
         "contradict each other"},
        {{"check", "--limits", "l.limits", "--port", "COM1", "--no-records", "--records-required"},
         "contradict each other"},
        {{"verify", "--port", "COM1", "--records", "", "x.bin"}, "--records URL is empty"},
        {{"restore", "--port", "COM1", "--unit", "4711"}, "--record N or --first is missing"},
        {{"restore", "--port", "COM1", "--unit", "4711", "--record", "2", "--first"},
         "--record N or --first, not both"},
        {{"restore", "--port", "COM1", "--unit", "4711", "--record", "0"},
         "--record takes one record number"},
        {{"restore", "--port", "COM1", "--first", "x.bin"}, "restore takes no FILE"},
        {{"history", "a", "b"}, "one UNIT only"},
        {{"records", "check", "--unit", "4711"}, "unknown option \"--unit\""},
        {{"-V"}, "unknown option \"-V\""},
        {{"show", "-V", "x.bin"}, "unknown option \"-V\""},
        {{"show", "--json=yes", "x.bin"}, "--json takes no value: --json=yes"},
        {{"read", "-p"}, "-p is given without PORT"},
        {{"help", "nosuch"}, "unknown command \"nosuch\""},
        {{"help", "show", "x.bin"}, "help takes one COMMAND only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine parsed = parse(c.arguments);
        // A usage error leaves nothing to run: no request, and no output that could pass for a
        // result. The text is in the error alone.
        EXPECT_FALSE(parsed.request.has_value());
        EXPECT_EQ(parsed.code, ExitCode::Usage);
        // The message is looked for inside the error, not compared with all of it, because the
        // same text must also point to --help.
        EXPECT_TRUE(parsed.error.contains(QLatin1String(c.message))) << parsed.error.toStdString();
        EXPECT_TRUE(parsed.error.contains(QStringLiteral("--help")));
        EXPECT_TRUE(parsed.output.isEmpty());
    }
}

TEST(CommandLineTest, HelpForTheProgramAndEveryCommandListsTheExitStatus) {
    // Neighbouring string literals are joined by the compiler, so a usage line broken after
    // "[--trace " and continued with "TRACE]" is one text with a single space. When an option is
    // added to a command, the order here has to follow the order its help prints.
    const struct {
        QStringList arguments;
        const char* usage;
    } cases[] = {
        {{"--help"}, "Usage: tavrel-cli COMMAND"},
        {{"read", "--help"},
         "Usage: tavrel-cli read --port PORT [--force] [--json] [--trace TRACE] [--quiet] "
         "[--unit ID] "
         "[--operator NAME] [--bench NAME] [--records URL] [--no-records] [--records-required] "
         "FILE"},
        {{"write", "-h"},
         "Usage: tavrel-cli write --port PORT [--no-backup] [--force] [--limits LIMITS] [--json] "
         "[--trace "
         "TRACE] [--quiet] [--unit ID] [--operator NAME] [--bench NAME] [--records URL] "
         "[--no-records] "
         "[--records-required] FILE"},
        {{"verify", "--help"},
         "Usage: tavrel-cli verify --port PORT [--json] [--trace TRACE] [--quiet] [--unit ID] "
         "[--operator NAME] [--bench NAME] [--records URL] [--no-records] [--records-required] "
         "FILE"},
        {{"set", "--help"}, "Usage: tavrel-cli set FILE NAME=VALUE..."},
        {{"diff", "--help"}, "Usage: tavrel-cli diff [--json] A B"},
        {{"apply", "--help"},
         "Usage: tavrel-cli apply --port PORT [--fields LIST] [--force] [--limits LIMITS] [--json] "
         "[--trace "
         "TRACE] [--quiet] [--unit ID] [--operator NAME] [--bench NAME] [--records URL] "
         "[--no-records] "
         "[--records-required] TEMPLATE"},
        {{"check", "--help"},
         "Usage: tavrel-cli check --limits LIMITS [--json] [--operator NAME] [--bench NAME] "
         "[--records URL] "
         "[--no-records] [--records-required] (FILE | --port PORT [--trace TRACE] [--quiet] | "
         "--unit ID)"},
        {{"show", "--help"}, "Usage: tavrel-cli show [--json] FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        const ParsedCommandLine parsed = parse(c.arguments);
        // Help is an answer, not a command to carry out: the status is Ok but there is no request.
        // It also comes before the check for required arguments, as "read --help" names neither a
        // port nor a file.
        EXPECT_FALSE(parsed.request.has_value());
        EXPECT_EQ(parsed.code, ExitCode::Ok);
        // Only the start is compared, so the explanations below the usage line can be reworded
        // without touching the table.
        EXPECT_TRUE(parsed.output.startsWith(QLatin1String(c.usage)))
            << parsed.output.toStdString();
    }
    EXPECT_TRUE(parse({"write", "--help"}).output.contains(QStringLiteral("--no-backup")));
    EXPECT_TRUE(parse({"show", "--help"}).output.contains(QStringLiteral("--json")));
}

// Each help lists the exit statuses its command can give, and only those.
TEST(CommandLineTest, EachHelpListsTheExitStatusesOfItsCommand) {
    // The index is the exit status itself: statuses[6] is the line for 6. The two spaces between
    // number and word match the help's table layout, so a changed column width fails the test as
    // surely as a missing status.
    const char* const statuses[] = {"0  success",  "1  internal", "2  usage",
                                    "3  file",     "4  port",     "5  radio",
                                    "6  mismatch", "7  refused",  "8  out of limits"};
    // Each list follows from what the command touches. diff compares two files, so it can end in a
    // mismatch (6) but not on a port (4) or a radio (5); verify compares with a radio and can end
    // in all three.
    const struct {
        QStringList arguments;
        std::vector<int> given;
    } cases[] = {
        {{"--help"}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{"read", "--help"}, {0, 1, 2, 3, 4, 5}},
        {{"write", "--help"}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{"verify", "--help"}, {0, 1, 2, 3, 4, 5, 6}},
        {{"apply", "--help"}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {{"show", "--help"}, {0, 1, 2, 3}},
        {{"set", "--help"}, {0, 1, 2, 3}},
        {{"diff", "--help"}, {0, 1, 2, 3, 6}},
        {{"ports", "--help"}, {0, 1, 2, 3}},
        // The doctor ends on the port or the cable (4) or on the radio (5).
        {{"doctor", "--help"}, {0, 1, 2, 3, 4, 5}},
        // check reads a radio for --port, and says whether the block is inside the limits.
        {{"check", "--help"}, {0, 1, 2, 3, 4, 5, 8}},
        {{"plot", "--help"}, {0, 1, 2, 3}},
        {{"report", "--help"}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const QString help = parse(c.arguments).output;
        // Runs over every status, not just the expected ones, so a superfluous line fails too. For
        // diff, 6 must be found and 4 must not. A further status needs an entry in the array and a
        // higher bound here.
        for (int status = 0; status <= 8; ++status) {
            const bool listed = help.contains(QLatin1String(statuses[status]));
            EXPECT_EQ(listed, std::find(c.given.begin(), c.given.end(), status) != c.given.end())
                << statuses[status] << "\n"
                << help.toStdString();
        }
    }
    // No echo at all is the port or the cable; an echo without an answer is the radio.
    const QString help = parse({"read", "--help"}).output;
    EXPECT_TRUE(help.contains(QStringLiteral("not even the echo"))) << help.toStdString();
}

// "tavrel-cli help COMMAND" is the command's own help, and "help" alone the program's.
TEST(CommandLineTest, TheHelpCommandPrintsWhatHelpPrints) {
    const ParsedCommandLine top = parse({"help"});
    EXPECT_EQ(top.code, ExitCode::Ok);
    EXPECT_EQ(top.output, parse({"--help"}).output);
    // Taken from the program's own list, so a command added there is tested with no change here.
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        // A command's name may be several words, and each is an argument of its own on a command
        // line: "records check" has to be passed as two.
        const QStringList words = command->name.split(QLatin1Char(' '));
        const ParsedCommandLine asked = parse(QStringList{QStringLiteral("help")} + words);
        EXPECT_FALSE(asked.request);
        EXPECT_EQ(asked.code, ExitCode::Ok);
        EXPECT_TRUE(asked.error.isEmpty()) << asked.error.toStdString();
        // Comparing the two outputs with each other keeps this test free of the help's wording;
        // only a difference between the two ways of asking fails it.
        EXPECT_EQ(asked.output, parse(words + QStringList{QStringLiteral("--help")}).output);
    }
    // An unknown name must not fall back to the program's help: the output stays empty and the
    // status is Usage.
    const ParsedCommandLine wrong = parse({"help", "nosuch"});
    EXPECT_EQ(wrong.code, ExitCode::Usage);
    EXPECT_TRUE(wrong.output.isEmpty());
}

// Every usage error is worded in the program's own words: lower case, names in quotes as they
// were typed, never the parser's library's own sentences.
TEST(CommandLineTest, UsageErrorsAreWordedOneWay) {
    // The lines reach different kinds of mistake: unknown long and short options, a missing value,
    // a value where none is taken, an unknown command, and short options written together.
    const QStringList lines[] = {
        {"-V"},
        {"--frob"},
        {"show", "--frob", "a.bin"},
        {"show", "-x", "a.bin"},
        {"read", "--port"},
        {"show", "--json=1", "a.bin"},
        {"--help=1"},
        {"erase"},
        {"help", "erase"},
        {"read", "--port", "COM1", "-fz", "a.bin"},
    };
    for (const QStringList& line : lines) {
        SCOPED_TRACE(line.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine parsed = parse(line);
        ASSERT_EQ(parsed.code, ExitCode::Usage);
        // The wording rules apply to the first line of the error alone, which is the text before
        // the first line break.
        const QString first = parsed.error.section(QLatin1Char('\n'), 0, 0);
        EXPECT_FALSE(first.isEmpty());
        // Not upper case is all that is asked, so a message may also begin with a dash, as in
        // "--port is given without PORT".
        EXPECT_FALSE(first.at(0).isUpper()) << first.toStdString();
        // This bars every apostrophe, not just quotation marks. A message such as "the unit's
        // identity is empty" would fail it, so a line that leads to one can't join the list above.
        EXPECT_FALSE(first.contains(QLatin1Char('\''))) << first.toStdString();
        EXPECT_FALSE(first.endsWith(QLatin1Char('.'))) << first.toStdString();
    }
    // Letters after one dash are separate options: read knows -f, so of "-fz" only "-z" is
    // reported.
    EXPECT_TRUE(parse({"read", "--port", "COM1", "-fz", "a.bin"})
                    .error.startsWith(QStringLiteral("unknown option \"-z\"")));
    // Several unknown options are told in one message, in the order typed, so a user can correct
    // them in one go.
    EXPECT_TRUE(parse({"show", "--frob", "-y", "a.bin"})
                    .error.startsWith(QStringLiteral("unknown options \"--frob\", \"-y\"")));
}

// A command's exit statuses speak of what that command takes: no option it does not take, no
// other command's case ("set: ...").
TEST(CommandLineTest, EachCommandsExitStatusesSpeakOfItsOwnOptionsOnly) {
    // Captures the name without its dashes, the form findOption takes: "--no-backup" gives
    // "no-backup".
    static const QRegularExpression optionWord(QStringLiteral("--([a-z][a-z-]*)"));
    for (const CliCommand* command : allCommands()) {
        SCOPED_TRACE(command->name.toStdString());
        const QString help = commandHelp(*command);
        // The section runs from its heading to the end of the help, so any text placed after the
        // statuses is held to the same rules.
        const QString statuses = help.mid(help.indexOf(QStringLiteral("\nExit status:\n")));
        ASSERT_FALSE(statuses.isEmpty());
        QRegularExpressionMatchIterator it = optionWord.globalMatch(statuses);
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            // A null result means the command does not take the option. EXPECT lets the loop go
            // on, so one run shows each wrong name.
            EXPECT_NE(findOption(*command, name), nullptr) << name.toStdString();
        }
        for (const CliCommand* other : allCommands()) {
            if (other != command) {
                // A plain substring search: in the help of "records check", the words "records
                // check:" would also count as "check:" and fail.
                EXPECT_FALSE(statuses.contains(other->name + QLatin1Char(':')))
                    << other->name.toStdString();
            }
        }
    }
}

TEST(CommandLineTest, HelpTextsKeepTheirArrows) {
    // The arrow is one character but three bytes in UTF-8. Help text converted byte by byte would
    // hold three wrong characters in its place, and this search would not find it.
    EXPECT_TRUE(parse({"diff", "--help"}).output.contains(QString::fromUtf8("480 \u2192 470")))
        << parse({"diff", "--help"}).output.toStdString();
}

TEST(CommandLineTest, SetDiffAndApplyTakeTheirFilesAndOptions) {
    // The first word after the command is the file and the rest are assignments. "BandHigh=" has
    // an empty value and still counts as one; whether a value suits its field is not judged while
    // parsing.
    const ParsedCommandLine set =
        parse({"set", "a.bin", "Sensitivity[3]=40", "BandHigh=", "RxAgcEnable=on"});
    ASSERT_TRUE(set.request) << set.error.toStdString();
    EXPECT_EQ(set.request->command->name, QStringLiteral("set"));
    EXPECT_EQ(set.request->file, QStringLiteral("a.bin"));
    EXPECT_EQ(set.request->assignments,
              (QStringList{"Sensitivity[3]=40", "BandHigh=", "RxAgcEnable=on"}));

    const ParsedCommandLine diff = parse({"diff", "--json", "a.bin", "b.bin"});
    ASSERT_TRUE(diff.request) << diff.error.toStdString();
    EXPECT_EQ(diff.request->command->name, QStringLiteral("diff"));
    EXPECT_EQ(diff.request->file, QStringLiteral("a.bin"));
    EXPECT_EQ(diff.request->otherFile, QStringLiteral("b.bin"));
    EXPECT_TRUE(diff.request->json);

    // Unlike --port, --fields may be repeated, and its lists add up. "BandLow, BandHigh" is split
    // at the comma and loses its space, then "NoiseWidth" follows, which makes three names in the
    // order given.
    const ParsedCommandLine apply = parse({"apply", "--port", "COM2", "--fields",
                                           "BandLow, BandHigh", "--fields", "NoiseWidth", "t.bin"});
    ASSERT_TRUE(apply.request) << apply.error.toStdString();
    EXPECT_EQ(apply.request->command->name, QStringLiteral("apply"));
    EXPECT_EQ(apply.request->file, QStringLiteral("t.bin"));
    EXPECT_EQ(apply.request->port.number, 2);
    EXPECT_EQ(apply.request->fields, (QStringList{"BandLow", "BandHigh", "NoiseWidth"}));
    EXPECT_FALSE(apply.request->force);

    const ParsedCommandLine write = parse({"write", "--force", "--port", "COM1", "x.bin"});
    ASSERT_TRUE(write.request);
    EXPECT_TRUE(write.request->force);
    const ParsedCommandLine verify = parse({"verify", "--json", "--port", "COM1", "x.bin"});
    ASSERT_TRUE(verify.request);
    EXPECT_TRUE(verify.request->json);
}

TEST(PortArgumentTest, PortNumberNamesTheWindowsDevice) {
    QString error;
    const std::optional<PortArgument> port = parsePortArgument(QStringLiteral("COM33"), error);
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->isDevicePath());
    // The expected name comes from portDeviceName, so this checks that the argument uses that
    // mapping and leaves the form of the name to it.
    EXPECT_EQ(port->device(), portDeviceName(33));
    EXPECT_EQ(port->describe(), QStringLiteral("COM33 (%1)").arg(portDeviceName(33)));

    const std::optional<PortArgument> path = parsePortArgument(QStringLiteral("/dev/pts/7"), error);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->device(), QStringLiteral("/dev/pts/7"));
    // A path is its own description, while a number is shown with the device it stands for, as the
    // two differ.
    EXPECT_EQ(path->describe(), QStringLiteral("/dev/pts/7"));
}

TEST(CommandLineTest, DoctorTakesAPortAndNoFile) {
    const ParsedCommandLine byNumber = parse({"doctor", "--port", "COM33"});
    ASSERT_TRUE(byNumber.request) << byNumber.error.toStdString();
    EXPECT_EQ(byNumber.request->command->name, QStringLiteral("doctor"));
    EXPECT_EQ(byNumber.request->port.number, 33);
    EXPECT_FALSE(byNumber.request->json);
    const ParsedCommandLine json = parse({"doctor", "--json", "-p", "/dev/ttyUSB0"});
    ASSERT_TRUE(json.request) << json.error.toStdString();
    EXPECT_EQ(json.request->port.devicePath, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(json.request->json);

    // One row has to spell out the pair's type, because bare braces give the loop nothing to
    // deduce it from; the other rows are converted to it.
    for (const auto& [arguments, message] :
         {std::pair<QStringList, const char*>{{"doctor"}, "--port PORT is missing"},
          {{"doctor", "--port", "COM1", "x.bin"}, "doctor takes no FILE: x.bin"},
          {{"doctor", "--port", "COM100"}, "the number must be 1 to 99"}}) {
        const ParsedCommandLine parsed = parse(arguments);
        EXPECT_FALSE(parsed.request);
        EXPECT_EQ(parsed.code, ExitCode::Usage);
        EXPECT_TRUE(parsed.error.contains(QLatin1String(message))) << parsed.error.toStdString();
    }

    const QString help = parse({"doctor", "--help"}).output;
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: tavrel-cli doctor --port PORT [--json]")));
    // The help makes a promise about the radio's memory, and its exact words are held here so that
    // rewording it is a deliberate step.
    EXPECT_TRUE(help.contains(
        QStringLiteral("never writes to the radio's memory and never reads its block")))
        << help.toStdString();
    EXPECT_TRUE(parse({"--help"}).output.contains(QStringLiteral("  doctor --port PORT [--json]")));
}

}  // namespace
}  // namespace tavrel::cli

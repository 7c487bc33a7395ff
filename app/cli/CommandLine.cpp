#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "CommandList.h"
#include "CommonOptions.h"
#include "HelpText.h"
#include "Version.h"

namespace tavrel::cli {

namespace {

// The command whose name the arguments begin with, the longest where names of a group share
// their first word; null for none.
const CliCommand* findCommand(const QStringList& arguments,
                              const std::vector<const CliCommand*>& commands) {
    const CliCommand* found = nullptr;
    qsizetype foundWords = 0;
    for (const CliCommand* command : commands) {
        const QStringList words = command->name.split(QLatin1Char(' '));
        // Comparing whole words keeps a name from matching part of a longer word. With names "a"
        // and "a b", the arguments "a b x" first match one word, then two, and the longer name
        // wins whatever the list's order. When fewer arguments are given than the name has words,
        // mid returns a shorter list and the comparison fails.
        if (words.size() > foundWords && arguments.mid(0, words.size()) == words) {
            found = command;
            foundWords = words.size();
        }
    }
    return found;
}

// "read, write, verify, show or ports": every command, in the order of the list.
QString commandList(const std::vector<const CliCommand*>& commands) {
    QStringList names;
    for (const CliCommand* command : commands) {
        names << command->name;
    }
    // takeLast needs at least one name, so commands must not be empty.
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The message ends with a pointer to the help that fits: the program's own while no command is
// known, the command's after that.
ParsedCommandLine usageError(const QString& message, const QString& helpCommand) {
    ParsedCommandLine parsed;
    parsed.code = ExitCode::Usage;
    parsed.error =
        message + QStringLiteral("\nSee \"") + helpCommand + QStringLiteral(" --help\".\n");
    return parsed;
}

// "-V" or "--frob": an option's name as it is typed.
QString typed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

const QCommandLineOption* optionNamed(const QList<QCommandLineOption>& options,
                                      const QString& name) {
    for (const QCommandLineOption& option : options) {
        if (option.names().contains(name)) {
            return &option;
        }
    }
    return nullptr;
}

// What is wrong with arguments (the program's or the command's name first), which the parser
// of options refused, in the program's own words; the parser's library has words of its own
// ("Unknown option 'V'."). until: the first positional argument ends the options.
QString parseError(const QCommandLineParser& parser, const QStringList& arguments,
                   const QList<QCommandLineOption>& options, bool untilPositional) {
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        QStringList quoted;
        for (const QString& name : unknown) {
            quoted << QLatin1Char('"') + typed(name) + QLatin1Char('"');
        }
        return (quoted.size() == 1 ? QStringLiteral("unknown option ")
                                   : QStringLiteral("unknown options ")) +
               quoted.join(QStringLiteral(", "));
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            break;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() == 1) {
            if (untilPositional) {
                break;
            }
            continue;
        }
        // "--name[=value]", or "-abc": short options together, a value after the first that
        // takes one.
        const bool isLong = argument.startsWith(QLatin1String("--"));
        const QStringList names = isLong
                                      ? QStringList{argument.mid(2).section(QLatin1Char('='), 0, 0)}
                                      : QStringList{argument.mid(1, 1)};
        const QCommandLineOption* option = optionNamed(options, names.first());
        if (option == nullptr) {
            continue;
        }
        const bool inline_ = isLong ? argument.contains(QLatin1Char('=')) : argument.size() > 2;
        if (option->valueName().isEmpty()) {
            if (isLong && inline_) {
                return QStringLiteral("%1 takes no value: %2").arg(typed(names.first()), argument);
            }
            continue;
        }
        if (!inline_) {
            if (i + 1 == arguments.size()) {
                return QStringLiteral("%1 is given without %2")
                    .arg(typed(names.first()), option->valueName());
            }
            ++i;
        }
    }
    // Every refusal of the parser is one of the above; its own words only if it finds another.
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text.isEmpty() ? text : text.at(0).toLower() + text.mid(1);
}

// The options the command's parser knows: --help and the command's own.
QList<QCommandLineOption> parserOptions(const CliCommand& command) {
    QList<QCommandLineOption> options{helpOption()};
    for (const CliOption& option : command.options) {
        options << option.option;
    }
    return options;
}

// The exit status keeps its default, Ok, as help and version are successes.
ParsedCommandLine printed(const QString& text) {
    ParsedCommandLine parsed;
    parsed.output = text;
    return parsed;
}

ParsedCommandLine unknownCommand(const QString& name,
                                 const std::vector<const CliCommand*>& commands) {
    return usageError(QStringLiteral("unknown command \"%1\": %2").arg(name, commandList(commands)),
                      QLatin1String(kProgram));
}

// "help", "help COMMAND": the help the program or the command prints for --help.
ParsedCommandLine helpOf(const QStringList& words, const std::vector<const CliCommand*>& commands) {
    if (words.isEmpty()) {
        return printed(mainHelp(commands));
    }
    const CliCommand* command = findCommand(words, commands);
    if (command == nullptr) {
        return unknownCommand(words.first(), commands);
    }
    if (words.size() != command->name.count(QLatin1Char(' ')) + 1) {
        return usageError(QStringLiteral("%1 takes one COMMAND only: %2")
                              .arg(QLatin1String(kHelpCommand), words.join(QLatin1Char(' '))),
                          QLatin1String(kProgram));
    }
    return printed(commandHelp(*command));
}

}  // namespace

QString mainHelp(const std::vector<const CliCommand*>& commands) {
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options] [FILE]\n\n").arg(QLatin1String(kProgram));
    text += wrapped(programDescription()) + QStringLiteral("\n\nCommands:\n");
    for (const CliCommand* command : commands) {
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(command->name, usageLine(*command), command->summary);
    }
    text += QLatin1Char('\n') + portText() + QLatin1Char('\n');
    text += QStringLiteral(
                "\"%1 COMMAND --help\" or \"%1 %2 COMMAND\" tells more about each command.\n\n")
                .arg(QLatin1String(kProgram), QLatin1String(kHelpCommand));
    text += QStringLiteral(
        "Options:\n"
        "  -h, --help     Shows this help.\n"
        "  -v, --version  Shows the version.\n\n");
    return text + exitStatusText();
}

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    return parseCommandLine(arguments, allCommands());
}

ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::vector<const CliCommand*>& commands) {
    const QString program = QLatin1String(kProgram);
    QCommandLineParser top;
    // Everything from the command on is the command's own.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version."));
    top.addOption(help);
    top.addOption(version);
    top.addPositionalArgument(QStringLiteral("COMMAND"), commandList(commands));
    if (!top.parse(arguments)) {
        return usageError(parseError(top, arguments, {help, version}, true), program);
    }
    if (top.isSet(help)) {
        return printed(mainHelp(commands));
    }
    if (top.isSet(version)) {
        return printed(QStringLiteral("%1 %2.%3.%4\n")
                           .arg(program)
                           .arg(version::kMajor)
                           .arg(version::kMinor)
                           .arg(version::kRevision));
    }
    QStringList rest = top.positionalArguments();
    if (rest.isEmpty()) {
        return usageError(QStringLiteral("no command given: ") + commandList(commands), program);
    }
    if (rest.first() == QLatin1String(kHelpCommand)) {
        return helpOf(rest.mid(1), commands);
    }
    const CliCommand* command = findCommand(rest, commands);
    if (command == nullptr) {
        return unknownCommand(rest.first(), commands);
    }
    const QString helpCommand = program + QLatin1Char(' ') + command->name;
    // The command's parser takes its name as the program's name.
    rest = QStringList{helpCommand} + rest.mid(command->name.count(QLatin1Char(' ')) + 1);

    QCommandLineParser parser;
    setUpParser(parser, *command);
    if (!parser.parse(rest)) {
        return usageError(parseError(parser, rest, parserOptions(*command), false), helpCommand);
    }
    if (parser.isSet(helpOption())) {
        return printed(commandHelp(*command));
    }
    CliRequest request;
    if (const std::optional<QString> error = takeRequest(*command, parser, request)) {
        return usageError(*error, helpCommand);
    }
    ParsedCommandLine parsed;
    parsed.request = request;
    return parsed;
}

}  // namespace tavrel::cli

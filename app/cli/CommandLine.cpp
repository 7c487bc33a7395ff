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
    const QString last = names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

ParsedCommandLine usageError(const QString& message, const QString& helpCommand) {
    ParsedCommandLine parsed;
    parsed.code = ExitCode::Usage;
    parsed.error =
        message + QStringLiteral("\nSee \"") + helpCommand + QStringLiteral(" --help\".\n");
    return parsed;
}

ParsedCommandLine printed(const QString& text) {
    ParsedCommandLine parsed;
    parsed.output = text;
    return parsed;
}

}  // namespace

QString mainHelp(const std::vector<const CliCommand*>& commands) {
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options] [FILE]\n\n").arg(QLatin1String(kProgram));
    text += QStringLiteral(
        "Reads, writes, verifies and shows the radio's 256-byte tuning block (0x0700-0x07FF)\n"
        "over the programming cable, the companion of the Tavrel window for backups and\n"
        "restores; edits and compares saved blocks, applies a template's settings, lists\n"
        "the serial ports and tells the port, the cable and the radio apart. Every radio\n"
        "command is recorded with the unit it touched (--unit), so \"history\" tells what a\n"
        "unit held and what changed, and \"restore\" puts any recorded block back.\n\n"
        "Commands:\n");
    for (const CliCommand* command : commands) {
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(command->name, usageLine(*command), command->summary);
    }
    text += QLatin1Char('\n') + portText() + QLatin1Char('\n');
    text += QStringLiteral("\"%1 COMMAND --help\" tells more about each command.\n\n")
                .arg(QLatin1String(kProgram));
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
        return usageError(top.errorText(), program);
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
    const CliCommand* command = findCommand(rest, commands);
    if (command == nullptr) {
        return usageError(
            QStringLiteral("unknown command \"%1\": %2").arg(rest.first(), commandList(commands)),
            program);
    }
    const QString helpCommand = program + QLatin1Char(' ') + command->name;
    // The command's parser takes its name as the program's name.
    rest = QStringList{helpCommand} + rest.mid(command->name.count(QLatin1Char(' ')) + 1);

    QCommandLineParser parser;
    setUpParser(parser, *command);
    if (!parser.parse(rest)) {
        return usageError(parser.errorText(), helpCommand);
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

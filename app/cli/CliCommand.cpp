/*
 * Serves any command from its CliCommand facts: setUpParser declares its options and arguments,
 * takeRequest moves the parsed values into a CliRequest, and commandHelp builds the help text. The
 * parser must have been set up and have parsed the line before takeRequest is called.
 */
#include "CliCommand.h"

#include "HelpText.h"

namespace tavrel::cli {

namespace {

// The parser's own help without its first line, whose program name is whatever started us.
QString optionsHelp(const QCommandLineParser& parser) {
    const QString text = parser.helpText();
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    // Text without a line break is the dropped first line alone, so nothing is left.
    return firstBreak < 0 ? QString() : text.mid(firstBreak + 1);
}

}  // namespace

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
}

void setUpParser(QCommandLineParser& parser, const CliCommand& command) {
    parser.addOption(helpOption());
    for (const CliOption& option : command.options) {
        parser.addOption(option.option);
    }
    for (const CliArgument& argument : command.arguments) {
        parser.addPositionalArgument(argument.name, argument.description);
    }
}

std::optional<QString> takeRequest(const CliCommand& command, const QCommandLineParser& parser,
                                   CliRequest& request) {
    // Only the address is kept, so the command must outlive the request.
    request.command = &command;
    if (command.takeArguments) {
        if (std::optional<QString> error =
                command.takeArguments(parser.positionalArguments(), request)) {
            return error;
        }
    }
    // The first error ends the loop, leaving the request partly filled; the caller must then drop
    // it. An option without a take is left for others to read, if at all.
    for (const CliOption& option : command.options) {
        if (option.take) {
            if (std::optional<QString> error = option.take(parser, request)) {
                return error;
            }
        }
    }
    return std::nullopt;
}

// Sets up a parser of its own just to have Qt lay out the options; no command line is needed.
QString commandHelp(const CliCommand& command) {
    QCommandLineParser parser;
    setUpParser(parser, command);
    QString text = QStringLiteral("Usage: %1 %2 %3\n\n")
                       .arg(QLatin1String(kProgram), command.name, command.usage);
    text += command.description + QLatin1Char('\n');
    text += optionsHelp(parser);
    for (const CliOption& option : command.options) {
        if (option.paragraph) {
            text += QLatin1Char('\n') + option.paragraph();
        }
    }
    return text + QLatin1Char('\n') + exitStatusText(command.statuses);
}

}  // namespace tavrel::cli

/*
 * Turns the declaration of a command into its parser, its request and its help. A command line
 * passes through setUpParser and, once parsed, through takeRequest, which fills the request or
 * returns the message of the first usage error. commandHelp sets up a parser of its own from the
 * same declaration and adds the usage line, the description and the exit statuses. The usage line
 * is a tree of UsageTerm pieces, printed by termText, sequenceText and alternativesText calling
 * one another.
 */
#include "CliCommand.h"

#include <algorithm>
#include <utility>

#include "HelpText.h"

namespace tavrel::cli {

namespace {

// The parser's own help without its first line, whose program name is whatever started us.
QString optionsHelp(const QCommandLineParser& parser) {
    const QString text = parser.helpText();
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    // A text without a line break has nothing after its first line, so the result is empty.
    return firstBreak < 0 ? QString() : text.mid(firstBreak + 1);
}

// "--port PORT", "--unit ID...": the option as the usage line writes it.
QString optionText(const CliCommand& command, const QString& name, bool once) {
    QString text = QStringLiteral("--") + name;
    const CliOption* option = findOption(command, name);
    // A name the command does not declare is printed bare, without a value, and is not treated as
    // an error.
    if (option == nullptr) {
        return text;
    }
    // An option without a value name is a plain switch and gets nothing after its name.
    if (const QString value = option->option.valueName(); !value.isEmpty()) {
        text += QLatin1Char(' ') + value;
    }
    return option->repeats && !once ? text + QStringLiteral("...") : text;
}

// Declared ahead because the two functions below call it and it calls them.
QString termText(const CliCommand& command, const UsageTerm& term, bool grouped);

QString sequenceText(const CliCommand& command, const std::vector<UsageTerm>& terms, bool grouped) {
    QStringList parts;
    for (const UsageTerm& term : terms) {
        // Passes grouped on unchanged: a sequence prints no brackets of its own, so its options
        // are still bracketed when nothing around it groups them.
        parts << termText(command, term, grouped);
    }
    return parts.join(QLatin1Char(' '));
}

QString alternativesText(const CliCommand& command, const std::vector<UsageTerm>& terms) {
    QStringList parts;
    for (const UsageTerm& term : terms) {
        // An alternative counts as grouped, so its options appear without brackets: "(FILE |
        // --unit ID)", not "(FILE | [--unit ID])".
        parts << termText(command, term, true);
    }
    return parts.join(QStringLiteral(" | "));
}

// grouped: inside brackets or alternatives, where the group says whether a piece is needed.
QString termText(const CliCommand& command, const UsageTerm& term, bool grouped) {
    using Kind = UsageTerm::Kind;
    switch (term.kind) {
        case Kind::Option:
        case Kind::OptionOnce: {
            const QString text = optionText(command, term.name, term.kind == Kind::OptionOnce);
            const CliOption* option = findOption(command, term.name);
            const bool required = option != nullptr && option->required;
            // Outside a group, an option that is not required gets brackets; one the command does
            // not declare counts as not required.
            return grouped || required ? text : QLatin1Char('[') + text + QLatin1Char(']');
        }
        case Kind::Argument: {
            for (const CliArgument& argument : command.arguments) {
                if (argument.name == term.name && argument.repeats) {
                    return term.name + QStringLiteral("...");
                }
            }
            // An argument gets no brackets even outside a group; one that may be left out has to
            // be wrapped in an optional term.
            return term.name;
        }
        case Kind::Sequence:
            return sequenceText(command, term.terms, grouped);
        case Kind::Optional: {
            // "[--json | --csv]": alternatives alone in brackets need no parentheses.
            const bool choiceAlone =
                term.terms.size() == 1 && term.terms.front().kind == Kind::Choice;
            // The contents are printed as grouped, since these brackets already say that they may
            // be left out; otherwise an option would come out as "[[--json]]".
            return QLatin1Char('[') +
                   (choiceAlone ? alternativesText(command, term.terms.front().terms)
                                : sequenceText(command, term.terms, true)) +
                   QLatin1Char(']');
        }
        case Kind::Choice:
            return QLatin1Char('(') + alternativesText(command, term.terms) + QLatin1Char(')');
    }
    // Every Kind returns from the switch, so this is reached only by a value that is not one of
    // them.
    return {};
}

}  // namespace

namespace usage {

UsageTerm option(const QString& longName) { return {UsageTerm::Kind::Option, longName, {}}; }

UsageTerm optionOnce(const QString& longName) {
    return {UsageTerm::Kind::OptionOnce, longName, {}};
}

UsageTerm argument(const QString& name) { return {UsageTerm::Kind::Argument, name, {}}; }

UsageTerm sequence(std::vector<UsageTerm> terms) {
    return {UsageTerm::Kind::Sequence, {}, std::move(terms)};
}

UsageTerm optional(std::vector<UsageTerm> terms) {
    return {UsageTerm::Kind::Optional, {}, std::move(terms)};
}

UsageTerm choice(std::vector<UsageTerm> alternatives) {
    return {UsageTerm::Kind::Choice, {}, std::move(alternatives)};
}

}  // namespace usage

// Takes the first name of more than one character: "h", "help" gives "help". With short names
// only, the first is used, and value(0) gives an empty string for an empty list.
QString longName(const QCommandLineOption& option) {
    for (const QString& name : option.names()) {
        if (name.size() > 1) {
            return name;
        }
    }
    return option.names().value(0);
}

// Any of an option's names matches, the short one too. The pointer leads into command.options, so
// it holds only as long as that vector is left unchanged.
const CliOption* findOption(const CliCommand& command, const QString& name) {
    for (const CliOption& option : command.options) {
        if (option.option.names().contains(name)) {
            return &option;
        }
    }
    return nullptr;
}

// A command's own usage replaces the default entirely, so an option left out of it is missing from
// the usage line, though the parser still takes it.
UsageTerm usageOf(const CliCommand& command) {
    if (!command.usage.empty()) {
        return usage::sequence(command.usage);
    }
    std::vector<UsageTerm> terms;
    for (const CliOption& option : command.options) {
        terms.push_back(usage::option(longName(option.option)));
    }
    for (const CliArgument& argument : command.arguments) {
        terms.push_back(usage::argument(argument.name));
    }
    return usage::sequence(std::move(terms));
}

QString usageLine(const CliCommand& command) {
    // Kept in a local because the code below refers to terms inside it.
    const UsageTerm line = usageOf(command);
    // A usage of alternative forms alone is written without parentheses.
    if (line.terms.size() == 1 && line.terms.front().kind == UsageTerm::Kind::Choice) {
        return alternativesText(command, line.terms.front().terms);
    }
    return termText(command, line, false);
}

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
}

void setUpParser(QCommandLineParser& parser, const CliCommand& command) {
    // --help is not among command.options, so takeRequest does not look at it; the caller has to
    // check for it.
    parser.addOption(helpOption());
    for (const CliOption& option : command.options) {
        parser.addOption(option.option);
    }
    for (const CliArgument& argument : command.arguments) {
        parser.addPositionalArgument(argument.name, argument.description);
    }
}

// The parser must have parsed the command line already. The first error ends the work and leaves
// the request partly filled, so it must not be used then.
std::optional<QString> takeRequest(const CliCommand& command, const QCommandLineParser& parser,
                                   CliRequest& request) {
    request.command = &command;
    if (command.takeArguments) {
        if (std::optional<QString> error =
                command.takeArguments(parser.positionalArguments(), request)) {
            return error;
        }
    }
    for (const CliOption& option : command.options) {
        // Checked option by option along with the takes, so an error in an earlier option's value
        // is reported before a later option that is missing.
        if (option.required && !parser.isSet(option.option)) {
            const QString value = option.option.valueName();
            // A value's name brings its own leading space: "--port PORT is missing", but "--name
            // is missing" for an option without one.
            return QStringLiteral("--%1%2 is missing")
                .arg(longName(option.option),
                     value.isEmpty() ? QString() : QLatin1Char(' ') + value);
        }
        if (option.take) {
            if (std::optional<QString> error = option.take(parser, request)) {
                return error;
            }
        }
    }
    return std::nullopt;
}

std::vector<ExitCode> statusesOf(const CliCommand& command) {
    std::vector<ExitCode> statuses;
    // Walking the full list gives the statuses its order, whatever order the command declares them
    // in, and lists a status once even if the command repeats a general one.
    for (const ExitCode status : allStatuses()) {
        if (everyCommandGives(status) || std::find(command.statuses.begin(), command.statuses.end(),
                                                   status) != command.statuses.end()) {
            statuses.push_back(status);
        }
    }
    return statuses;
}

QString statusWordsOf(const CliCommand& command, ExitCode status) {
    // Stays empty when the command has no words of its own, which commandStatusWords can tell from
    // an empty text. If a status is listed twice, the last entry counts.
    std::optional<QString> own;
    for (const StatusWords& words : command.statusWords) {
        if (words.code == status) {
            own = words.text;
        }
    }
    QStringList added;
    for (const CliOption& option : command.options) {
        for (const StatusWords& words : option.statusWords) {
            // Several options may add the same words to a status; they are kept once.
            if (words.code == status && !added.contains(words.text)) {
                added << words.text;
            }
        }
    }
    return commandStatusWords(status, own, added);
}

QString commandHelp(const CliCommand& command) {
    // This parser only supplies the help text; no command line is parsed with it.
    QCommandLineParser parser;
    setUpParser(parser, command);
    QString text = QStringLiteral("Usage: %1 %2 %3\n\n")
                       .arg(QLatin1String(kProgram), command.name, usageLine(command));
    text += command.description + QLatin1Char('\n');
    text += optionsHelp(parser);
    for (const CliOption& option : command.options) {
        // The paragraph is a function, called only when help is asked for, and null for most needs
        // no text.
        if (option.paragraph) {
            text += QLatin1Char('\n') + option.paragraph();
        }
    }
    text += QStringLiteral("\nExit status:\n");
    for (const ExitCode status : statusesOf(command)) {
        text += exitStatusLine(status, statusWordsOf(command, status));
    }
    return text;
}

}  // namespace tavrel::cli

#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "CliRequest.h"
#include "Console.h"
#include "ExitCode.h"

// The facts of one command of tavrel-cli, declared in the command's own file and read by the
// parser, the help and the dispatcher alike (CommandList.h lists the commands).
namespace tavrel::cli {

/**
 * What an option's value or an argument is, so the shell's completion offers the right
 * words: files (of the suffixes given), the serial ports that exist, the units the records
 * know; or nothing, for a number, a name or a time.
 */
enum class ValueKind { None, File, Port, Unit };

/** Puts what the command line gave into the request; a usage error's message, or nothing. */
using OptionTake = std::function<std::optional<QString>(const QCommandLineParser&, CliRequest&)>;
using ArgumentTake = std::function<std::optional<QString>(const QStringList&, CliRequest&)>;
using CommandRun = ExitCode (*)(const CliRequest&, Console&, const RunSettings&);

/**
 * What an exit status means for one command, or what one of its options adds to that: the
 * help, the manual page and the README's table word the same status so.
 */
struct StatusWords {
    ExitCode code;
    QString text;
};

/** An option as a command takes it: the parser's option and where its value goes. */
struct CliOption {
    QCommandLineOption option;
    OptionTake take;
    /** A paragraph the command's help adds after its options; null for none. */
    std::function<QString()> paragraph;
    /**
     * The command cannot run without it: the parser refuses a command line that lacks it
     * ("--port PORT is missing") and the usage line shows it without brackets.
     */
    bool required = false;
    /** It may be given more than once; the usage line shows "--unit ID...". */
    bool repeats = false;
    /**
     * What the option adds to the words of a status of every command that takes it
     * ("TRACE names FILE"), after the command's own.
     */
    std::vector<StatusWords> statusWords = {};
    /** The kind of value it takes, for the shell's completion. */
    ValueKind valueKind = ValueKind::None;
    /** For a file: the suffixes its name takes (".bin"); empty for any file. */
    QStringList suffixes = {};
};

/** A positional argument, for the help and the usage line. */
struct CliArgument {
    QString name;
    QString description;
    /** It may be given more than once; the usage line shows "FILE...". */
    bool repeats = false;
    /** The kind of value it is, for the shell's completion. */
    ValueKind valueKind = ValueKind::None;
    /** For a file: the suffixes its name takes (".bin"); empty for any file. */
    QStringList suffixes = {};
};

/**
 * A piece of a command's usage line. It names options and arguments of the command, whose
 * own facts give what is printed (the option's name, its value's name, whether it repeats);
 * the piece adds only how they group: "[...]" around what may be left out, "(A | B)" around
 * alternatives.
 */
struct UsageTerm {
    enum class Kind {
        /** An option by its long name; outside brackets and alternatives, bracketed unless
            it is required. */
        Option,
        /** The same option where it is given once, though it may repeat elsewhere. */
        OptionOnce,
        /** A positional argument by its name. */
        Argument,
        /** Its terms, one after another. */
        Sequence,
        /** Its terms, which may be left out: "[...]". */
        Optional,
        /** One of its terms: "(A | B)". */
        Choice,
    };
    Kind kind = Kind::Sequence;
    QString name;
    std::vector<UsageTerm> terms = {};
};

/** The usage line's pieces, to spell a command's usage where its options alone do not. */
namespace usage {
UsageTerm option(const QString& longName);
UsageTerm optionOnce(const QString& longName);
UsageTerm argument(const QString& name);
UsageTerm sequence(std::vector<UsageTerm> terms);
UsageTerm optional(std::vector<UsageTerm> terms);
UsageTerm choice(std::vector<UsageTerm> alternatives);
}  // namespace usage

/** Everything tavrel-cli knows of a command. */
struct CliCommand {
    /** What is typed after "tavrel-cli"; words of a group are separated by a space. */
    QString name;
    /**
     * How the synopsis after "tavrel-cli NAME" groups the options and arguments; empty for
     * every option in the order of the help, then every argument (see usageLine()).
     */
    std::vector<UsageTerm> usage = {};
    /** One line, for the list of commands. */
    QString summary;
    /** The paragraphs of the command's help, before its options. */
    QString description;
    /** In the order of the help; each one's take runs in this order too. */
    std::vector<CliOption> options;
    std::vector<CliArgument> arguments;
    /** Checks the positional arguments and stores them; runs before the options' takes. */
    ArgumentTake takeArguments;
    /** The exit statuses it can give beyond those every command gives (0 to 3). */
    std::vector<ExitCode> statuses;
    /**
     * Its own words for a status, where the general words (HelpText.h) do not fit it; the
     * words its options add follow them.
     */
    std::vector<StatusWords> statusWords = {};
    /**
     * It draws pictures or lays out text, which takes Qt Gui's fonts: tavrel-cli then starts
     * with the offscreen platform, so it still needs no display.
     */
    bool paints = false;
    CommandRun run = nullptr;
};

/** -h, --help, which every command takes. */
QCommandLineOption helpOption();

/** The parser of command: --help, its options and its positional arguments. */
void setUpParser(QCommandLineParser& parser, const CliCommand& command);

/** The request of a parsed command line; a usage error's message when something is wrong. */
std::optional<QString> takeRequest(const CliCommand& command, const QCommandLineParser& parser,
                                   CliRequest& request);

/** The long name of option, "port" for -p, --port. */
QString longName(const QCommandLineOption& option);

/** The option of command whose long name is name; null when it takes none such. */
const CliOption* findOption(const CliCommand& command, const QString& name);

/** The usage terms of command: its own, or every option then every argument. */
UsageTerm usageOf(const CliCommand& command);

/** The synopsis after "tavrel-cli NAME", made from the command's usage terms and options. */
QString usageLine(const CliCommand& command);

/** Every status command can give, in order: those of every command, then its own. */
std::vector<ExitCode> statusesOf(const CliCommand& command);

/** What status means for command: its own words or the general ones, then its options'. */
QString statusWordsOf(const CliCommand& command, ExitCode status);

/** The text of "tavrel-cli NAME --help". */
QString commandHelp(const CliCommand& command);

}  // namespace tavrel::cli

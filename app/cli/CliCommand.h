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

/** Puts what the command line gave into the request; a usage error's message, or nothing. */
using OptionTake = std::function<std::optional<QString>(const QCommandLineParser&, CliRequest&)>;
using ArgumentTake = std::function<std::optional<QString>(const QStringList&, CliRequest&)>;
using CommandRun = ExitCode (*)(const CliRequest&, Console&, const RunSettings&);

/** An option as a command takes it: the parser's option and where its value goes. */
struct CliOption {
    QCommandLineOption option;
    OptionTake take;
    /** A paragraph the command's help adds after its options; null for none. */
    std::function<QString()> paragraph;
};

/** A positional argument, for the help. */
struct CliArgument {
    QString name;
    QString description;
};

/** Everything tavrel-cli knows of a command. */
struct CliCommand {
    /** What is typed after "tavrel-cli"; words of a group are separated by a space. */
    QString name;
    /** The synopsis after "tavrel-cli NAME". */
    QString usage;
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

/** The text of "tavrel-cli NAME --help". */
QString commandHelp(const CliCommand& command);

}  // namespace tavrel::cli

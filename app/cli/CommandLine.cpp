#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "PortMapping.h"
#include "Version.h"

namespace tavrel::cli {

namespace {

const char kProgram[] = "tavrel-cli";

struct CommandInfo {
    Command command;
    const char* name;
    const char* usage;    // after "tavrel-cli NAME"
    const char* summary;  // one line, for the command list
    const char* description;
};

const CommandInfo kCommands[] = {
    {Command::Read, "read", "--port PORT [--force] [--trace TRACE] FILE",
     "read the radio's tuning block into FILE",
     "Reads the radio's tuning block (0x0700-0x07FF) and saves its 256 bytes, raw, in FILE.\n"
     "FILE appears whole or not at all; an existing FILE is left alone unless --force."},
    {Command::Write, "write", "--port PORT [--no-backup] [--trace TRACE] FILE",
     "write FILE into the radio, with a backup before and a read-back after",
     "Writes the 256-byte tuning block in FILE into the radio. First it reads the radio and\n"
     "saves that block beside FILE as STEM.backup-YYYYMMDD-HHMMSS.bin (never over an\n"
     "existing file; --no-backup skips it). After the write it reads the block back and\n"
     "compares it byte for byte; a difference is an error that lists the addresses."},
    {Command::Verify, "verify", "--port PORT [--trace TRACE] FILE",
     "compare the radio's tuning block with FILE",
     "Reads the radio's tuning block and compares it with the 256 bytes in FILE, byte for\n"
     "byte, without writing anything. A difference is an error that lists the addresses."},
    {Command::Show, "show", "[--json] FILE", "show the fields of a saved block",
     "Decodes the fields of the tuning block in FILE as the window shows them: band limits,\n"
     "the two sensitivity rows by frequency point, deviations, squelch, mic gains, test bytes\n"
     "and flag bits. No radio is needed."},
};

const CommandInfo* findCommand(const QString& name) {
    for (const CommandInfo& info : kCommands) {
        if (name == QLatin1String(info.name)) {
            return &info;
        }
    }
    return nullptr;
}

const CommandInfo& infoFor(Command command) {
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return info;
        }
    }
    return kCommands[0];
}

// Fills lines of at most width characters, breaking at spaces.
QString wrapped(const QString& text, qsizetype width) {
    QString result;
    qsizetype lineLength = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            result += QLatin1Char('\n');
            lineLength = 0;
        } else if (lineLength > 0) {
            result += QLatin1Char(' ');
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

QString portText() {
    constexpr qsizetype kWidth = 86;
    QString text = QStringLiteral(
                       "PORT is %1..%2, numbered as in the Tavrel window, or a serial device "
                       "path such as /dev/ttyUSB0.")
                       .arg(portName(kFirstPort), portName(kLastPort));
    if (const QString mapping = portMappingSummary(); !mapping.isEmpty()) {
        text += QLatin1Char(' ') + mapping + QLatin1Char('.');
    }
    return wrapped(text, kWidth) + QLatin1Char('\n');
}

QString exitStatusText() {
    return QStringLiteral(
        "Exit status:\n"
        "  0  success\n"
        "  1  internal error of tavrel-cli\n"
        "  2  usage: unknown command or option, missing or malformed argument\n"
        "  3  file: FILE cannot be read or written, is not 256 bytes, or exists (read);\n"
        "     or the output of show cannot be written\n"
        "  4  port: the serial port cannot be opened, or went away during a transfer\n"
        "  5  radio: no answer, or a wrong answer, after the silent restarts; or the\n"
        "     transfer was stopped by Ctrl+C or SIGTERM\n"
        "  6  mismatch: the radio's block differs from FILE (verify, or read-back of write)\n");
}

QCommandLineOption helpOption() {
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
}

QCommandLineOption portOption() {
    return QCommandLineOption({QStringLiteral("p"), QStringLiteral("port")},
                              QStringLiteral("The serial port: %1..%2 or a device path.")
                                  .arg(portName(kFirstPort), portName(kLastPort)),
                              QStringLiteral("PORT"));
}

QCommandLineOption forceOption() {
    return QCommandLineOption({QStringLiteral("f"), QStringLiteral("force")},
                              QStringLiteral("Replace FILE if it exists."));
}

QCommandLineOption noBackupOption() {
    return QCommandLineOption(QStringLiteral("no-backup"),
                              QStringLiteral("Do not read and save the radio's block first."));
}

QCommandLineOption traceOption() {
    return QCommandLineOption(
        QStringLiteral("trace"),
        QStringLiteral("Write a trace of the transfers into TRACE, for support: every frame and "
                       "every answer with its time in milliseconds, the echo apart."),
        QStringLiteral("TRACE"));
}

QCommandLineOption jsonOption() {
    return QCommandLineOption(QStringLiteral("json"),
                              QStringLiteral("Print the fields as JSON, for programs."));
}

// The parser of one command: its options and its FILE argument.
void setUp(QCommandLineParser& parser, Command command) {
    parser.addOption(helpOption());
    switch (command) {
        case Command::Read:
            parser.addOption(portOption());
            parser.addOption(forceOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to create."));
            break;
        case Command::Write:
            parser.addOption(portOption());
            parser.addOption(noBackupOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to write (256 bytes)."));
            break;
        case Command::Verify:
            parser.addOption(portOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to compare (256 bytes)."));
            break;
        case Command::Show:
            parser.addOption(jsonOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to show (256 bytes)."));
            break;
    }
}

// The parser's own help without its first line, whose program name is whatever started us.
QString optionsHelp(const QCommandLineParser& parser) {
    const QString text = parser.helpText();
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    return firstBreak < 0 ? QString() : text.mid(firstBreak + 1);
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

QString mainHelp() {
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options] FILE\n\n").arg(QLatin1String(kProgram));
    text += QStringLiteral(
        "Reads, writes, verifies and shows the radio's 256-byte tuning block (0x0700-0x07FF)\n"
        "over the programming cable, the companion of the Tavrel window for backups and\n"
        "restores.\n\nCommands:\n");
    for (const CommandInfo& info : kCommands) {
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(info.name), QLatin1String(info.usage),
                         QLatin1String(info.summary));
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

QString commandHelp(Command command) {
    const CommandInfo& info = infoFor(command);
    QCommandLineParser parser;
    setUp(parser, command);
    QString text =
        QStringLiteral("Usage: %1 %2 %3\n\n")
            .arg(QLatin1String(kProgram), QLatin1String(info.name), QLatin1String(info.usage));
    text += QLatin1String(info.description) + QLatin1Char('\n');
    text += optionsHelp(parser);
    if (command != Command::Show) {
        text += QLatin1Char('\n') + portText();
    }
    return text + QLatin1Char('\n') + exitStatusText();
}

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
    const QString program = QLatin1String(kProgram);
    QCommandLineParser top;
    // Everything from the command on is the command's own.
    top.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = helpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version."));
    top.addOption(help);
    top.addOption(version);
    top.addPositionalArgument(QStringLiteral("COMMAND"),
                              QStringLiteral("read, write, verify or show"));
    if (!top.parse(arguments)) {
        return usageError(top.errorText(), program);
    }
    if (top.isSet(help)) {
        return printed(mainHelp());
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
        return usageError(QStringLiteral("no command given: read, write, verify or show"), program);
    }
    const CommandInfo* info = findCommand(rest.first());
    if (info == nullptr) {
        return usageError(
            QStringLiteral("unknown command \"%1\": read, write, verify or show").arg(rest.first()),
            program);
    }
    const QString helpCommand = program + QLatin1Char(' ') + QLatin1String(info->name);
    rest.first() = helpCommand;  // the command's parser takes it as the program's name

    QCommandLineParser parser;
    setUp(parser, info->command);
    if (!parser.parse(rest)) {
        return usageError(parser.errorText(), helpCommand);
    }
    if (parser.isSet(helpOption())) {
        return printed(commandHelp(info->command));
    }

    CliRequest request;
    request.command = info->command;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        return usageError(files.isEmpty() ? QStringLiteral("FILE is missing")
                                          : QStringLiteral("one FILE only, not %1: %2")
                                                .arg(files.size())
                                                .arg(files.join(QLatin1Char(' '))),
                          helpCommand);
    }
    request.file = files.first();
    if (request.file.isEmpty()) {
        return usageError(QStringLiteral("FILE is empty"), helpCommand);
    }

    if (info->command != Command::Show) {
        const QStringList ports = parser.values(portOption());
        if (ports.isEmpty()) {
            return usageError(QStringLiteral("--port PORT is missing"), helpCommand);
        }
        if (ports.size() > 1) {
            return usageError(QStringLiteral("--port is given %1 times").arg(ports.size()),
                              helpCommand);
        }
        QString error;
        const std::optional<PortArgument> port = parsePortArgument(ports.first(), error);
        if (!port) {
            return usageError(error, helpCommand);
        }
        request.port = *port;
        request.trace = parser.value(traceOption());
    }
    request.force = info->command == Command::Read && parser.isSet(forceOption());
    request.noBackup = info->command == Command::Write && parser.isSet(noBackupOption());
    request.json = info->command == Command::Show && parser.isSet(jsonOption());

    ParsedCommandLine parsed;
    parsed.request = request;
    return parsed;
}

}  // namespace tavrel::cli

#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "BlockEdit.h"
#include "FieldModel.h"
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
    {Command::Write, "write", "--port PORT [--no-backup] [--force] [--trace TRACE] FILE",
     "write FILE into the radio, with a backup before and a read-back after",
     "Writes the 256-byte tuning block in FILE into the radio. First it checks FILE: a block\n"
     "whose every byte is 00 or FF (erased or blank), band-limit bytes that are not packed\n"
     "decimal, or a BandLow not below BandHigh is refused, naming each finding, unless\n"
     "--force is given or the radio already holds those same bytes (so a block read from a\n"
     "radio can always go back into it). Values outside the window's ranges are warnings.\n"
     "Then it reads the radio and saves that block beside FILE as\n"
     "STEM.backup-YYYYMMDD-HHMMSS.bin (never over an existing file; --no-backup skips it,\n"
     "and with it the radio's say in the checks). After the write it reads the block back\n"
     "and compares it; a difference is an error that lists the fields and bytes."},
    {Command::Verify, "verify", "--port PORT [--json] [--trace TRACE] FILE",
     "compare the radio's tuning block with FILE",
     "Reads the radio's tuning block and compares it with the 256 bytes in FILE, without\n"
     "writing anything. A difference is an error that lists it as diff does: field by field\n"
     "(FILE's value, then the radio's), then any other bytes by address."},
    {Command::Show, "show", "[--json] FILE", "show the fields of a saved block",
     "Decodes the fields of the tuning block in FILE as the window shows them: band limits,\n"
     "the two sensitivity rows by frequency point, deviations, squelch, mic gains, test bytes\n"
     "and flag bits, then the checks write makes before sending it. No radio is needed."},
    {Command::Set, "set", "FILE NAME=VALUE...", "change fields of a saved block",
     "Changes fields of the block in FILE with exactly the window's rules, in the order\n"
     "given, and prints what it stored. NAME is a field as show prints it; a sensitivity\n"
     "point is named by its row and point: Sensitivity[3]=40, SensitivityNarrow[16]=12.\n"
     "VALUE is a whole number: above the field's range it is replaced as the window replaces\n"
     "it (TxDeviationTotal=%1 stores %2); empty, it takes the window's default for an\n"
     "emptied field (BandHigh= stores %3; an emptied sensitivity point keeps its value).\n"
     "A BandLow at or above BandHigh raises BandHigh to BandLow + 1, and a band change\n"
     "runs the window's refresh (a %4 byte above %5 becomes %6). The flags\n"
     "RxAgcEnable and LnaHighGain take 0, 1, off or on; they, PaValue and MicThr are set\n"
     "although the window does not show them. An unknown name, a VALUE that is no number\n"
     "or longer than the window's field takes, or a sensitivity point at or above BandHigh\n"
     "(grey in the window) is refused and FILE is left as it was; FILE is replaced whole\n"
     "through a temporary file."},
    {Command::Diff, "diff", "[--json] A B", "compare two saved blocks field by field",
     "Compares the blocks in files A and B: each field that differs, as \"BandHigh  480 → 470\"\n"
     "(a sensitivity point by its row and point, Sensitivity[3]), then any other bytes that\n"
     "differ by address. The exit status is 0 when they are the same, 6 when they differ."},
    {Command::Apply, "apply", "--port PORT [--fields LIST] [--force] [--trace TRACE] TEMPLATE",
     "write a template's settings into a radio, keeping its own calibration",
     "Reads the radio and saves its block as write does (beside TEMPLATE), takes the listed\n"
     "fields from the block in TEMPLATE and the rest from the radio, checks and writes the\n"
     "result, reads it back and compares. LIST is field names separated by commas; by\n"
     "default every field but Sensitivity and SensitivityNarrow, which are each radio's\n"
     "own. The fields taken are printed with the radio's value and the template's."},
    {Command::Ports, "ports", "[--json]", "list the serial ports and whether each opens now",
     "Lists the devices that the COM numbers stand for: whether each can be opened now and if\n"
     "not why (no permission and how to get it, busy and by which process where the system\n"
     "tells), the USB identity of adapters (maker, product, serial number, VID:PID) and the\n"
     "stable names under /dev/serial/by-id and by-path that lead to them, which PORT also\n"
     "takes. Nothing is changed on any port."},
    {Command::Doctor, "doctor", "--port PORT [--json]",
     "tell the PC, the adapter, the cable and the radio apart, before reading or writing",
     "Tests the way to the radio step by step, printing each step as it runs, and stops at\n"
     "the first that fails:\n"
     "  1. the port: its device, USB identity and kernel driver, whether it opens and if\n"
     "     not why;\n"
     "  2. the line: the settings in effect after setting 19200 8N1 raw, read back from the\n"
     "     driver; the low-latency request; the adapter's latency timer; the modem lines;\n"
     "  3. the quiet line: bytes that come in with nothing sent;\n"
     "  4. the cable's echo: 16 bytes that mean nothing to the radio, sent one at a time:\n"
     "     whether each comes back unchanged, and its round trip;\n"
     "  5. the radio: the handshake a read begins with, then the end byte.\n"
     "A verdict line says what is at fault and what to do. The doctor\n"
     "never writes to the radio's memory and never reads its block.\n"
     "Exit status 0 when the radio answered, 4 when the port or the cable is at fault, 5\n"
     "when the cable is good and the radio is not. --json prints every measurement."},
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

// "read, write, verify, show or ports": every command, in the order of the list.
QString commandList() {
    QStringList names;
    for (const CommandInfo& info : kCommands) {
        names << QLatin1String(info.name);
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString portText() {
    constexpr qsizetype kWidth = 86;
    QString text = QStringLiteral(
                       "PORT is %1..%2, numbered as in the Tavrel window, or a serial device "
                       "path such as /dev/ttyUSB0 or a stable name under /dev/serial/by-id or "
                       "by-path (by-id/NAME for "
                       "short); \"tavrel-cli ports\" lists them.")
                       .arg(portName(kFirstPort), portName(kLastPort));
    if (const QString mapping = portMappingSummary(); !mapping.isEmpty()) {
        text += QLatin1Char(' ') + mapping + QLatin1Char('.');
    }
    return wrapped(text, kWidth) + QLatin1Char('\n');
}

// The exit statuses, each with the commands that can give it.
struct ExitStatusLine {
    ExitCode code;
    std::initializer_list<Command> commands;  // empty: every command
    const char* text;
};

const ExitStatusLine kExitStatusLines[] = {
    {ExitCode::Ok, {}, "  0  success\n"},
    {ExitCode::Internal, {}, "  1  internal error of tavrel-cli\n"},
    {ExitCode::Usage,
     {},
     "  2  usage: unknown command or option, missing or malformed argument; set: an\n"
     "     unknown field or a value that is no number; --trace naming FILE or a backup\n"},
    {ExitCode::File,
     {},
     "  3  file: a file cannot be read or written (the system's reason follows), is not\n"
     "     a regular file of 256 bytes, or exists (read, --trace); or the output cannot\n"
     "     be written\n"},
    {ExitCode::Port,
     {Command::Read, Command::Write, Command::Verify, Command::Apply},
     "  4  port: the serial port cannot be opened, went away during a transfer, or\n"
     "     nothing came back, not even the echo (the port or the cable)\n"},
    {ExitCode::Radio,
     {Command::Read, Command::Write, Command::Verify, Command::Apply},
     "  5  radio: the cable echoed but the radio did not answer, or answered wrongly,\n"
     "     after the silent restarts; or the transfer was stopped by Ctrl+C or SIGTERM\n"},
    {ExitCode::Mismatch,
     {Command::Write, Command::Verify, Command::Apply, Command::Diff},
     "  6  mismatch: the radio's block differs from FILE (verify, or read-back of write\n"
     "     and apply); diff: A and B differ\n"},
    {ExitCode::Refused,
     {Command::Write, Command::Apply},
     "  7  refused: the checks before a write refused the block (write, apply); nothing\n"
     "     was written\n"},
};

// The statuses command can give; without a command, all of them.
QString exitStatusText(std::optional<Command> command = std::nullopt) {
    QString text = QStringLiteral("Exit status:\n");
    for (const ExitStatusLine& line : kExitStatusLines) {
        const bool given =
            !command || line.commands.size() == 0 ||
            std::find(line.commands.begin(), line.commands.end(), *command) != line.commands.end();
        if (given) {
            text += QString::fromUtf8(line.text);
        }
    }
    return text;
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

QCommandLineOption checkForceOption() {
    return QCommandLineOption({QStringLiteral("f"), QStringLiteral("force")},
                              QStringLiteral("Write even what the checks refuse."));
}

QCommandLineOption fieldsOption() {
    return QCommandLineOption(
        QStringLiteral("fields"),
        QStringLiteral("The fields to take from TEMPLATE, separated by commas."),
        QStringLiteral("LIST"));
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
            parser.addOption(checkForceOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to write (256 bytes)."));
            break;
        case Command::Verify:
            parser.addOption(portOption());
            parser.addOption(jsonOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to compare (256 bytes)."));
            break;
        case Command::Show:
            parser.addOption(jsonOption());
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to show (256 bytes)."));
            break;
        case Command::Set:
            parser.addPositionalArgument(QStringLiteral("FILE"),
                                         QStringLiteral("The block file to change (256 bytes)."));
            parser.addPositionalArgument(QStringLiteral("NAME=VALUE"),
                                         QStringLiteral("A field and its new value."));
            break;
        case Command::Diff:
            parser.addOption(jsonOption());
            parser.addPositionalArgument(QStringLiteral("A"), QStringLiteral("A block file."));
            parser.addPositionalArgument(QStringLiteral("B"),
                                         QStringLiteral("The block file to compare it with."));
            break;
        case Command::Apply:
            parser.addOption(portOption());
            parser.addOption(fieldsOption());
            parser.addOption(checkForceOption());
            parser.addOption(traceOption());
            parser.addPositionalArgument(
                QStringLiteral("TEMPLATE"),
                QStringLiteral("The block file whose fields are taken (256 bytes)."));
            break;
        case Command::Ports:
            parser.addOption(QCommandLineOption(
                QStringLiteral("json"), QStringLiteral("Print the list as JSON, for programs.")));
            break;
        case Command::Doctor:
            parser.addOption(portOption());
            parser.addOption(QCommandLineOption(
                QStringLiteral("json"),
                QStringLiteral("Print every measurement as JSON, for programs.")));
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

/** The one --port of a command into port; the usage error when there is none, or more. */
ParsedCommandLine portFrom(const QCommandLineParser& parser, const QString& helpCommand,
                           std::optional<PortArgument>& port) {
    const QStringList ports = parser.values(portOption());
    if (ports.isEmpty()) {
        return usageError(QStringLiteral("--port PORT is missing"), helpCommand);
    }
    if (ports.size() > 1) {
        return usageError(QStringLiteral("--port is given %1 times").arg(ports.size()),
                          helpCommand);
    }
    QString error;
    port = parsePortArgument(ports.first(), error);
    return port ? ParsedCommandLine{} : usageError(error, helpCommand);
}

ParsedCommandLine printed(const QString& text) {
    ParsedCommandLine parsed;
    parsed.output = text;
    return parsed;
}

}  // namespace

QString mainHelp() {
    QString text =
        QStringLiteral("Usage: %1 COMMAND [options] [FILE]\n\n").arg(QLatin1String(kProgram));
    text += QStringLiteral(
        "Reads, writes, verifies and shows the radio's 256-byte tuning block (0x0700-0x07FF)\n"
        "over the programming cable, the companion of the Tavrel window for backups and\n"
        "restores; edits and compares saved blocks, applies a template's settings, lists\n"
        "the serial ports and tells the port, the cable and the radio apart.\n\n"
        "Commands:\n");
    for (const CommandInfo& info : kCommands) {
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(info.name), QLatin1String(info.usage),
                         QString::fromUtf8(info.summary));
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

/** The field a refresh resets when it shows no value, as the table has it. */
struct RefreshReset {
    const fields::Field* field = nullptr;
    int lastShownByte = 0;  // the highest byte the window shows a value for
    int storedByte = 0;     // what the refresh stores above it
};

RefreshReset refreshReset() {
    RefreshReset reset;
    for (const fields::Field& f : fields::kFields) {
        if (f.refreshResetsAboveRange) {
            reset.field = &f;
            break;
        }
    }
    TuneImage image;
    int byte = 0;
    while (byte < 255) {
        image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
        if (!fields::shownValue(image, *reset.field)) {
            break;
        }
        ++byte;
    }
    reset.lastShownByte = byte;
    image.set(reset.field->address, static_cast<std::uint8_t>(byte + 1));
    fields::refresh(image, fields::storedBandTexts(image));
    reset.storedByte = image.at(reset.field->address);
    return reset;
}

QString commandHelp(Command command) {
    const CommandInfo& info = infoFor(command);
    QCommandLineParser parser;
    setUp(parser, command);
    QString text =
        QStringLiteral("Usage: %1 %2 %3\n\n")
            .arg(QLatin1String(kProgram), QLatin1String(info.name), QLatin1String(info.usage));
    QString description = QString::fromUtf8(info.description);
    if (command == Command::Set) {
        // The examples' numbers are the table's, so the help cannot drift from the rules.
        const fields::Field& deviation = fields::field(fields::FieldId::TxDeviationTotal);
        description = description.arg(deviation.commitBound + 1)
                          .arg(QString::fromLatin1(deviation.replacement))
                          .arg(fields::field(fields::FieldId::BandHigh).emptyValue.value_or(0));
        const RefreshReset reset = refreshReset();
        description = description.arg(QString::fromLatin1(reset.field->name))
                          .arg(reset.lastShownByte)
                          .arg(reset.storedByte);
    }
    text += description + QLatin1Char('\n');
    if (command == Command::Set || command == Command::Apply) {
        text += QLatin1Char('\n') +
                wrapped(QStringLiteral("The fields: ") + assignableNames(command == Command::Set) +
                            QLatin1Char('.'),
                        86) +
                QLatin1Char('\n');
    }
    text += optionsHelp(parser);
    if (command != Command::Show && command != Command::Set && command != Command::Diff &&
        command != Command::Ports) {
        text += QLatin1Char('\n') + portText();
    }
    return text + QLatin1Char('\n') + exitStatusText(command);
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
    top.addPositionalArgument(QStringLiteral("COMMAND"), commandList());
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
        return usageError(QStringLiteral("no command given: ") + commandList(), program);
    }
    const CommandInfo* info = findCommand(rest.first());
    if (info == nullptr) {
        return usageError(
            QStringLiteral("unknown command \"%1\": %2").arg(rest.first(), commandList()), program);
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
    if (info->command == Command::Ports) {
        if (!parser.positionalArguments().isEmpty()) {
            return usageError(QStringLiteral("ports takes no FILE: %1")
                                  .arg(parser.positionalArguments().join(QLatin1Char(' '))),
                              helpCommand);
        }
        request.json = parser.isSet(QStringLiteral("json"));
        ParsedCommandLine parsed;
        parsed.request = request;
        return parsed;
    }
    if (info->command == Command::Doctor) {
        if (!parser.positionalArguments().isEmpty()) {
            return usageError(QStringLiteral("doctor takes no FILE: %1")
                                  .arg(parser.positionalArguments().join(QLatin1Char(' '))),
                              helpCommand);
        }
        std::optional<PortArgument> port;
        if (ParsedCommandLine error = portFrom(parser, helpCommand, port); !port) {
            return error;
        }
        request.port = *port;
        request.json = parser.isSet(QStringLiteral("json"));
        ParsedCommandLine parsed;
        parsed.request = request;
        return parsed;
    }
    const QStringList files = parser.positionalArguments();
    // How many files each command takes, and what follows them.
    const bool takesPort = info->command != Command::Show && info->command != Command::Set &&
                           info->command != Command::Diff;
    const qsizetype fileCount = info->command == Command::Diff ? 2 : 1;
    if (info->command == Command::Set) {
        if (files.isEmpty()) {
            return usageError(QStringLiteral("FILE is missing"), helpCommand);
        }
        if (files.size() == 1) {
            return usageError(QStringLiteral("NAME=VALUE is missing"), helpCommand);
        }
        request.assignments = files.mid(1);
    } else if (files.size() != fileCount) {
        const QString wanted =
            fileCount == 2 ? QStringLiteral("two files, A and B") : QStringLiteral("one FILE only");
        return usageError(files.isEmpty() ? QStringLiteral("FILE is missing")
                                          : QStringLiteral("%1, not %2: %3")
                                                .arg(wanted)
                                                .arg(files.size())
                                                .arg(files.join(QLatin1Char(' '))),
                          helpCommand);
    }
    request.file = files.first();
    if (fileCount == 2) {
        request.otherFile = files.at(1);
    }
    if (request.file.isEmpty() || (fileCount == 2 && request.otherFile.isEmpty())) {
        return usageError(QStringLiteral("FILE is empty"), helpCommand);
    }

    if (takesPort) {
        std::optional<PortArgument> port;
        if (ParsedCommandLine error = portFrom(parser, helpCommand, port); !port) {
            return error;
        }
        request.port = *port;
        request.trace = parser.value(traceOption());
    }
    request.force = (info->command == Command::Read && parser.isSet(forceOption())) ||
                    ((info->command == Command::Write || info->command == Command::Apply) &&
                     parser.isSet(checkForceOption()));
    request.noBackup = info->command == Command::Write && parser.isSet(noBackupOption());
    request.json = (info->command == Command::Show || info->command == Command::Diff ||
                    info->command == Command::Verify) &&
                   parser.isSet(jsonOption());
    if (info->command == Command::Apply && parser.isSet(fieldsOption())) {
        for (const QString& list : parser.values(fieldsOption())) {
            for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                request.fields << name.trimmed();
            }
        }
        if (request.fields.isEmpty()) {
            return usageError(QStringLiteral("--fields names no field"), helpCommand);
        }
    }

    ParsedCommandLine parsed;
    parsed.request = request;
    return parsed;
}

}  // namespace tavrel::cli

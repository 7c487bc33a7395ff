/*
 * Assembles the text of the manual page as one roff string, section by section, from the command
 * descriptions it is given and from fixed prose. manualPage() appends the sections in reading
 * order and walks the commands twice, once for the synopsis and once for the detailed sections.
 * The pieces that paragraphs(), item(), synopsis() and commandSection() return end with a newline,
 * so the next request starts on a line of its own, as roff needs. Plain text passes through roff()
 * once; a piece that already carries font escapes must not, or its backslashes would be printed.
 */
#include "ManualPage.h"

#include <QStringList>

#include "HelpText.h"
#include "PortMapping.h"
#include "UnitRecords.h"
#include "Version.h"

namespace tavrel::cli {

namespace {

// Text as roff takes it: a backslash and a minus escaped, a line never starting a request.
QString roff(const QString& text) {
    // The backslash has to go first: the minus step adds backslashes of its own, which would
    // otherwise be escaped again. So a-b\c becomes a\-b\ec, and running roff() over its own result
    // would spoil it.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    escaped.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // Beyond ASCII by its code point, which every roff reader takes with or without preconv.
    QString ascii;
    // Goes by code points, not UTF-16 units, so a character beyond U+FFFF gives one escape and not
    // two surrogate halves. The padding fills up to four digits and never shortens: U+00E4 becomes
    // \[u00E4], U+1F600 becomes \[u1F600].
    for (const char32_t c : escaped.toUcs4()) {
        ascii += c < 0x80
                     ? QString(QChar(static_cast<char16_t>(c)))
                     : QStringLiteral("\\[u%1]").arg(
                           QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    // Done after the escaping, since the backslash of \& must reach the page as it is. \& prints
    // nothing but takes the first place on the line, so a text that begins with .svg is printed
    // and not read as a request.
    QStringList lines = ascii.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''))) {
            line.prepend(QStringLiteral("\\&"));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// A paragraph of the helps, whose lines are broken for a terminal: one paragraph per blank
// line, refilled by the reader of the page.
QString paragraphs(const QString& text) {
    // "a\nb\n\nc" comes out as "a b", a .PP line and "c". There is no .PP before the first or
    // after the last paragraph, so a caller that joins two such texts puts one between them.
    QStringList parts;
    for (const QString& part : text.trimmed().split(QStringLiteral("\n\n"))) {
        // simplified() turns the line breaks within a paragraph into spaces before roff() sees it,
        // so only the paragraph's very start can need the guard against a request.
        parts << roff(part.simplified());
    }
    return parts.join(QStringLiteral("\n.PP\n")) + QLatin1Char('\n');
}

// "-p, --port PORT" in bold with its value in italics.
QString optionTerm(const CliOption& option) {
    // One letter gets one dash, a longer name two. With names p and port and the value PORT the
    // term is \fB\-p\fR, \fB\-\-port\fR \fIPORT\fR, each name switching the font back so that the
    // commas stay plain.
    QStringList names;
    for (const QString& name : option.option.names()) {
        names << QStringLiteral("\\fB") +
                     roff(name.size() == 1 ? QStringLiteral("-") + name
                                           : QStringLiteral("--") + name) +
                     QStringLiteral("\\fR");
    }
    QString term = names.join(QStringLiteral(", "));
    // An option without a value has an empty value name and ends after its names.
    if (const QString value = option.option.valueName(); !value.isEmpty()) {
        term += QStringLiteral(" \\fI") + roff(value) + QStringLiteral("\\fR");
    }
    return term;
}

// A tagged paragraph: .TP takes the next line as the tag and what follows as its indented text.
// The term must therefore be a single line; it goes in as it is because it carries font escapes,
// while the text is refilled and escaped here.
QString item(const QString& term, const QString& text) {
    return QStringLiteral(".TP\n") + term + QLatin1Char('\n') + roff(text.simplified()) +
           QLatin1Char('\n');
}

// The .br ends the output line after each command; without it roff would run the whole synopsis
// together into one filled paragraph. Both values are put in by one arg() call, so a percent sign
// and digit inside the first are not taken for a place to fill.
QString synopsis(const CliCommand& command) {
    return QStringLiteral(".B tavrel\\-cli %1\n%2\n.br\n")
        .arg(roff(command.name), roff(usageLine(command)));
}

QString commandSection(const CliCommand& command) {
    QString text = QStringLiteral(".SS \"%1\"\n").arg(roff(command.name));
    text += QStringLiteral(".B tavrel\\-cli %1\n%2\n.PP\n")
                .arg(roff(command.name), roff(usageLine(command)));
    text += paragraphs(command.description);
    // Options and arguments get a heading only when the command has some; the exit statuses below
    // are listed without such a check.
    if (!command.options.empty()) {
        text += QStringLiteral(".PP\nOptions:\n.RS\n");
        for (const CliOption& option : command.options) {
            text += item(optionTerm(option), option.option.description());
        }
        text += QStringLiteral(".RE\n");
    }
    if (!command.arguments.empty()) {
        text += QStringLiteral(".PP\nArguments:\n.RS\n");
        for (const CliArgument& argument : command.arguments) {
            text += item(QStringLiteral("\\fI") + roff(argument.name) + QStringLiteral("\\fR"),
                         argument.description);
        }
        text += QStringLiteral(".RE\n");
    }
    text += QStringLiteral(".PP\nExit status:\n.RS\n");
    // A status is told as its name, followed by a colon and the command's words only where there
    // are words, so no entry ends in a bare colon.
    for (const ExitCode status : statusesOf(command)) {
        const QString words = statusWordsOf(command, status);
        text += item(QStringLiteral("\\fB%1\\fR").arg(toInt(status)),
                     words.isEmpty() ? statusName(status)
                                     : statusName(status) + QStringLiteral(": ") + words);
    }
    return text + QStringLiteral(".RE\n");
}

}  // namespace

// The pointers are followed without a check, so none may be null. The order of the vector is the
// order of the commands in both the synopsis and the COMMANDS section.
QString manualPage(const std::vector<const CliCommand*>& commands) {
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(version::kMajor)
                                .arg(version::kMinor)
                                .arg(version::kRevision);
    // The title line has an empty date field, so the page carries no build date. .TH comes before
    // the first .SH, as man(7) requires; only a roff comment stands ahead of it.
    QString page = QStringLiteral(
                       ".\\\" Made by the build from tavrel-cli's own command facts; not edited.\n"
                       ".TH TAVREL\\-CLI 1 \"\" \"Tavrel %1\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "tavrel\\-cli \\- read, write, verify and show a UHF radio's tuning block\n"
                       ".SH SYNOPSIS\n")
                       .arg(version);
    for (const CliCommand* command : commands) {
        page += synopsis(*command);
    }
    // The help command and the bare program's options are written out by hand after the loop's
    // entries. The text is roff already and does not pass through roff().
    page += QStringLiteral(
        ".B tavrel\\-cli help\n[\\fICOMMAND\\fR]\n.br\n"
        ".B tavrel\\-cli\n[\\fB\\-h\\fR | \\fB\\-\\-help\\fR | \\fB\\-v\\fR | "
        "\\fB\\-\\-version\\fR]\n");
    page += QStringLiteral(".SH DESCRIPTION\n") + paragraphs(programDescription());
    // The port names and the mapping summary are filled in before paragraphs() runs, so their
    // characters are escaped with the rest of the text. The .PP in front is needed because
    // paragraphs() puts none at its ends.
    page +=
        QStringLiteral(".PP\n") +
        paragraphs(QStringLiteral(
                       "PORT is %1..%2, numbered as in the Tavrel window, or a serial device "
                       "path such as /dev/ttyUSB0, or a stable name under /dev/serial/by-id "
                       "or by-path (by-id/NAME for short); \"tavrel-cli ports\" lists them. %3.")
                       .arg(portName(kFirstPort), portName(kLastPort), portMappingSummary()));
    page += QStringLiteral(".PP\n") +
            paragraphs(QStringLiteral(
                "Every file tavrel-cli writes (blocks, backups, traces, pictures, reports) is "
                "written beside its name, synced and only then renamed into place: on any "
                "failure the old file keeps every byte. Each command has its own help: "
                "\"tavrel-cli COMMAND --help\", or \"tavrel-cli help COMMAND\", prints what this "
                "page tells of it."));
    page += QStringLiteral(".SH COMMANDS\n");
    for (const CliCommand* command : commands) {
        page += commandSection(*command);
    }
    page += QStringLiteral(
        ".SH OPTIONS\n"
        "Before the command:\n"
        ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrints the help of the program; after a "
        "command, the help of that command.\n"
        ".TP\n\\fB\\-v\\fR, \\fB\\-\\-version\\fR\nPrints the version.\n");
    // The .RS at the end opens the indent for the list that follows, and the .RE after the loop
    // closes it. Here the statuses have their general words; commandSection() gives each command's
    // own.
    page += QStringLiteral(".SH \"EXIT STATUS\"\n") +
            paragraphs(QStringLiteral("Every command gives 0 to 3; each command's own statuses "
                                      "are told under COMMANDS in its own words.")) +
            QStringLiteral(".RS\n");
    for (const ExitCode status : allStatuses()) {
        const QString words = generalStatusWords(status);
        page += item(QStringLiteral("\\fB%1\\fR").arg(toInt(status)),
                     words.isEmpty() ? statusName(status)
                                     : statusName(status) + QStringLiteral(": ") + words);
    }
    page += QStringLiteral(".RE\n");
    // One constant names the variable both here and under FILES, so the page follows the code if
    // it is renamed. It goes into the term below without roff(), so it must hold no backslash or
    // minus.
    const QString records = QString::fromLatin1(bench::kRecordsVariable);
    page += QStringLiteral(".SH ENVIRONMENT\n");
    page += item(QStringLiteral("\\fB%1\\fR").arg(records),
                 QStringLiteral("The unit records where --records names none: a SQLite file, or "
                                "postgresql://USER@HOST[:PORT]/DB. Unset or empty, the bench's "
                                "own SQLite file (see FILES)."));
    page += item(QStringLiteral("\\fBTAVREL_BENCH\\fR"),
                 QStringLiteral("The bench's name in its records; default the host name."));
    page += item(QStringLiteral("\\fBTAVREL_PORT_DEVICES\\fR"),
                 QStringLiteral("Comma-separated COMn=PATH entries that give port numbers to "
                                "other devices, such as COM5=/dev/serial/by-id/NAME."));
    page += item(QStringLiteral("\\fBXDG_DATA_HOME\\fR"),
                 QStringLiteral("Where the bench's own records file lies: "
                                "$XDG_DATA_HOME/tavrel/records.sqlite; unset, "
                                "~/.local/share/tavrel/records.sqlite."));
    page += item(QStringLiteral("\\fBPGPASSFILE\\fR, \\fBPGPASSWORD\\fR"),
                 QStringLiteral("The password of PostgreSQL records, which a URL never carries; "
                                "else the server's peer authentication or ~/.pgpass."));
    page += item(QStringLiteral("\\fBTERM\\fR"),
                 QStringLiteral("Empty or dumb: the radio commands' progress is one line a phase "
                                "instead of a bar redrawn in place."));
    page += QStringLiteral(".SH FILES\n");
    // The variable's name is filled in before item() escapes the text; the dollar sign in front of
    // the mark is printed as it stands.
    page += item(QStringLiteral("\\fI~/.local/share/tavrel/records.sqlite\\fR"),
                 QStringLiteral("The bench's own unit records, where neither --records nor "
                                "$%1 names others (below $XDG_DATA_HOME where it is set).")
                     .arg(records));
    page += item(QStringLiteral("\\fISTEM.backup-YYYYMMDD-HHMMSS.bin\\fR"),
                 QStringLiteral("The radio's block as write and apply found it, beside FILE."));
    page += item(QStringLiteral("\\fI/var/lock\\fR, \\fI/run/lock\\fR"),
                 QStringLiteral("The lock folder: a port another program holds by a LCK..DEVICE "
                                "file there (or by a flock on the device) is not opened, and "
                                "the holder is named."));
    page += item(QStringLiteral("\\fI/usr/lib/udev/rules.d/70-tavrel-cables.rules\\fR"),
                 QStringLiteral("Lets the user at the seat open the USB serial bridges of "
                                "programming cables and keeps ModemManager from probing them."));
    page += QStringLiteral(".SH EXAMPLES\n");
    // Each pair holds the command first and its explanation second, though the page prints the
    // explanation first. Both are read as UTF-8 and escaped in the loop, so they are written here
    // as plain text, not roff.
    const std::pair<const char*, const char*> examples[] = {
        {"tavrel-cli read --port COM33 --unit 4711 radio-before.bin",
         "Saves what the radio on /dev/ttyUSB0 holds, recorded for unit 4711."},
        {"tavrel-cli set radio.bin BandLow=435 \"Sensitivity[3]=40\"",
         "Changes two fields of a saved block with the window's rules."},
        {"tavrel-cli write --port COM33 --unit 4711 --limits line2.limits radio.bin",
         "Writes a block after a backup, unless it is outside the line's limits, and reads it "
         "back."},
        {"tavrel-cli history 4711", "Tells what unit 4711 held and what each command changed."},
        {"tavrel-cli restore --port COM33 --unit 4711 --first",
         "Puts back the block the unit came to the bench with."},
        {"tavrel-cli doctor --port COM33", "Tells the port, the cable and the radio apart."},
        {"tavrel-cli plot --out line.svg --fleet --unit 4711",
         "Draws the unit's curves over the line's band."},
    };
    // .nf stops the filling, so a long command is not wrapped or respaced and can be copied as one
    // line; .fi turns filling on again before the indent ends. The minus signs come from roff() as
    // \-, which prints a real minus and not a hyphen.
    for (const auto& [command, what] : examples) {
        page += QStringLiteral(".PP\n") + roff(QString::fromUtf8(what)) +
                QStringLiteral("\n.PP\n.RS\n.nf\n") + roff(QString::fromUtf8(command)) +
                QStringLiteral("\n.fi\n.RE\n");
    }
    page += QStringLiteral(".SH \"SEE ALSO\"\n.BR tavrel (1)\n");
    return page;
}

}  // namespace tavrel::cli

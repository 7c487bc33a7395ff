/*
 * Builds the options and file checks that commands share. Each option builder returns a CliOption
 * whose take function reads the parsed command line, stores what it found in the CliRequest and
 * returns an error text, or nothing when the value is good; the ArgumentTake functions do the same
 * for the files. All of them fill one request, so their order matters: portOrFileOption() looks at
 * the file and the unit that earlier takes have stored. The lambdas capture their option and texts
 * by copy, because they are called after the builder has returned.
 */
#include "CommonOptions.h"

#include "HelpText.h"
#include "OutsideText.h"
#include "PortMapping.h"
#include "UnitRecords.h"

namespace tavrel::cli {

namespace {

// The files of a command that takes wanted of them ("one FILE only"): given must hold count.
std::optional<QString> fileCountError(const QStringList& given, qsizetype count,
                                      const QString& wanted) {
    // Tested before the count, so that no file at all reads as "FILE is missing" and not as "two
    // files, A and B, not 0: ".
    if (given.isEmpty()) {
        return QStringLiteral("FILE is missing");
    }
    if (given.size() != count) {
        // With count 1 and the files a b c this gives "one FILE only, not 3: a b c". The names are
        // put in last, so a "%1" inside a file name is not taken for a placeholder.
        return QStringLiteral("%1, not %2: %3")
            .arg(wanted)
            .arg(given.size())
            .arg(given.join(QLatin1Char(' ')));
    }
    return std::nullopt;
}

}  // namespace

CliOption portOption() {
    const QCommandLineOption option({QStringLiteral("p"), QStringLiteral("port")},
                                    QStringLiteral("The serial port: %1..%2 or a device path.")
                                        .arg(portName(kFirstPort), portName(kLastPort)),
                                    QStringLiteral("PORT"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        const QStringList ports = parser.values(option);
        // A second --port is refused rather than one of the two picked silently.
        if (ports.size() > 1) {
            return QStringLiteral("--port is given %1 times").arg(ports.size());
        }
        QString error;
        // first() needs at least one value, so this take may run only when --port is given;
        // portOrFileOption() tests isSet() before it calls it.
        const std::optional<PortArgument> port = parsePortArgument(ports.first(), error);
        if (!port) {
            return error;
        }
        request.port = *port;
        return std::nullopt;
    };
    // portText is passed as a function, so the paragraph is put together when the help asks for
    // it, not when the option is built.
    return {.option = option,
            .take = take,
            .paragraph = portText,
            .required = true,
            .valueKind = ValueKind::Port};
}

CliOption jsonOption(const QString& help) {
    return flagOption(QCommandLineOption(QStringLiteral("json"), help), &CliRequest::json);
}

CliOption forceOption(const QString& help) {
    return flagOption(QCommandLineOption({QStringLiteral("f"), QStringLiteral("force")}, help),
                      &CliRequest::force);
}

CliOption traceOption() {
    const QCommandLineOption option(
        QStringLiteral("trace"),
        QStringLiteral("Write a trace of the transfers into TRACE, for support: every frame and "
                       "every answer with its time in milliseconds, the echo apart."),
        QStringLiteral("TRACE"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        // Without --trace value() is empty, and request.trace with it.
        request.trace = parser.value(option);
        return std::nullopt;
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .statusWords = {{ExitCode::Usage, QStringLiteral("TRACE names FILE, a backup or a "
                                                             "block file")},
                            {ExitCode::File, QStringLiteral("TRACE cannot be written, or exists")}},
            .valueKind = ValueKind::File};
}

CliOption quietOption() {
    return flagOption(
        QCommandLineOption({QStringLiteral("q"), QStringLiteral("quiet")},
                           QStringLiteral("Show no progress of the transfers; errors, warnings "
                                          "and results are still printed.")),
        &CliRequest::quiet);
}

// The caller's required is used twice: the take captures it to choose its answer when LIMITS is
// missing, and the option carries it as a fact of its own.
CliOption limitsOption(const QString& help, bool required) {
    const QCommandLineOption option(QStringLiteral("limits"), help, QStringLiteral("LIMITS"));
    const auto take = [option, required](const QCommandLineParser& parser,
                                         CliRequest& request) -> std::optional<QString> {
        const QStringList given = parser.values(option);
        if (given.size() > 1) {
            return QStringLiteral("--limits is given %1 times").arg(given.size());
        }
        // isEmpty() comes first because first() may not be called on an empty list. Where the file
        // is required, an empty value gets the same error as a missing option; an optional
        // --limits that is not given leaves request.limits as it was.
        if (given.isEmpty() || given.first().isEmpty()) {
            return required ? std::optional<QString>(QStringLiteral("--limits LIMITS is missing"))
                            : std::nullopt;
        }
        request.limits = given.first();
        return std::nullopt;
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .required = required,
            .statusWords = {{ExitCode::Usage, QStringLiteral("a line of LIMITS that is no rule "
                                                             "(its number is told)")},
                            {ExitCode::File, QStringLiteral("LIMITS cannot be read")}},
            .valueKind = ValueKind::File,
            .suffixes = {QStringLiteral(".limits")}};
}

// Wraps portOption(): the new take first counts the sources of the data and leaves the reading of
// PORT to the original take.
CliOption portOrFileOption() {
    CliOption port = portOption();
    // Needed or not with the others: its take decides.
    port.required = false;
    const QCommandLineOption option = port.option;
    // Copied before port.take is replaced below; the new take needs the old one to read the port.
    const OptionTake takePort = port.take;
    port.take = [option, takePort](const QCommandLineParser& parser,
                                   CliRequest& request) -> std::optional<QString> {
        // The arguments and --unit are taken first, so both are known here.
        const int sources = (request.file.isEmpty() ? 0 : 1) + (parser.isSet(option) ? 1 : 0) +
                            (request.records.unit.isEmpty() ? 0 : 1);
        // FILE and the unit count when their fields are not empty, --port when it is set, since
        // request.port is not filled in yet. FILE together with --port gives 2 and is refused. A
        // repeated --port counts once here, and takePort then refuses it.
        if (sources == 0) {
            return QStringLiteral("FILE, --port PORT or --unit ID is missing");
        }
        if (sources > 1) {
            return QStringLiteral("one of FILE, --port PORT and --unit ID, not %1").arg(sources);
        }
        // takePort runs only with --port set, because it reads the first of the option's values.
        // With a FILE or a unit as the source request.port stays untouched.
        return parser.isSet(option) ? takePort(parser, request) : std::nullopt;
    };
    return port;
}

CliOption recordsOption() {
    const QCommandLineOption option(
        QStringLiteral("records"),
        QStringLiteral("The unit records: a SQLite file, or postgresql://USER@HOST[:PORT]/DB."),
        QStringLiteral("URL"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        if (parser.values(option).size() > 1) {
            return QStringLiteral("--records is given %1 times").arg(parser.values(option).size());
        }
        request.records.location = parser.value(option);
        // isSet() tells an explicit --records "" from an absent option: the first is an error, the
        // second leaves the location empty and the choice to recordsLocation().
        if (parser.isSet(option) && request.records.location.isEmpty()) {
            return QStringLiteral("--records URL is empty");
        }
        // A location that names no usable database is a typing mistake, told before anything
        // is done; with --no-records nothing is recorded, so where does not matter.
        if (parser.optionNames().contains(QLatin1String("no-records"))) {
            // optionNames() lists the options found on the command line, so the test also works
            // for a command that does not declare --no-records; isSet() with an undeclared name
            // would make Qt print a warning.
            return std::nullopt;
        }
        // Resolved only to find a mistake early. The result is dropped, and the request keeps the
        // location as it was typed.
        records::RecordsResult<records::RecordsLocation> location =
            bench::recordsLocation(request.records);
        if (!location.ok()) {
            // The option is named only when it was given; otherwise the bad location came from
            // elsewhere, and "--records: " would point the user to something never typed.
            return parser.isSet(option) ? QStringLiteral("--records: ") + location.error().message
                                        : location.error().message;
        }
        return std::nullopt;
    };
    // The default path is looked up when the paragraph is asked for, not when the option is built.
    const auto paragraph = [] {
        return wrapped(
                   QStringLiteral(
                       "The records are, unless --records names them, in $%1, else in the bench's "
                       "own SQLite file %2. A PostgreSQL URL carries no password (one is "
                       "refused): the server's peer authentication, ~/.pgpass, the file "
                       "$PGPASSFILE names or $PGPASSWORD give it.")
                       .arg(QString::fromLatin1(bench::kRecordsVariable),
                            records::defaultRecordsLocation().path)) +
               QLatin1Char('\n');
    };
    return {.option = option, .take = take, .paragraph = paragraph, .valueKind = ValueKind::File};
}

// what is the subject of the sentence, and the callers put their option before it: a blank --unit
// ends as "--unit: the unit's identity is empty".
std::optional<QString> nameError(const QString& name, const QString& what) {
    // A name goes into every history printed on a terminal, where a control character would
    // be a command to the terminal; and into an index of the store, whose rows have a limit.
    switch (records::nameFault(name)) {
        case records::NameFault::None:
            return std::nullopt;
        case records::NameFault::Empty:
            return what + QStringLiteral(" is empty");
        case records::NameFault::TooLong:
            return what +
                   QStringLiteral(" is longer than %1 characters").arg(records::kNameLengthLimit);
        case records::NameFault::ControlCharacter:
            return what + QStringLiteral(
                              " holds a control character (a line break, tab, escape or a "
                              "mark that turns the text's direction)");
    }
    // Reached only by a NameFault that no case names, and it accepts the name; a new fault needs
    // its own case above.
    return std::nullopt;
}

std::optional<QString> unitError(const QString& unit) {
    return nameError(unit, QStringLiteral("the unit's identity"));
}

// given is taken by value, extended and returned. The caller's options keep their places at the
// front, with --unit the first of those added.
std::vector<CliOption> withRecording(std::vector<CliOption> given, UnitNeed unitNeed) {
    const QCommandLineOption unit(
        QStringLiteral("unit"),
        QStringLiteral("The unit's identity, for its record; \"-\" reads one line from standard "
                       "input, as a barcode scanner types it."),
        QStringLiteral("ID"));
    // The fields are set by position here: after the take come no paragraph, whether it is
    // required, no repeats, no status words and the kind of value. A change to the order of
    // CliOption's fields must be followed here.
    given.push_back(
        {unit,
         [unit](const QCommandLineParser& parser, CliRequest& request) -> std::optional<QString> {
             // Leaves before the checks below: an absent --unit would read as an empty identity
             // and be refused even where it is optional.
             if (!parser.isSet(unit)) {
                 return std::nullopt;
             }
             if (parser.values(unit).size() > 1) {
                 return QStringLiteral("--unit is given %1 times").arg(parser.values(unit).size());
             }
             // Spaces around the identity are dropped before it is checked and stored, so " A17 "
             // is kept as "A17" and a value of spaces alone counts as empty.
             request.records.unit = parser.value(unit).trimmed();
             // The "-" stays in the request as the mark that the identity is still to be read from
             // standard input. What is typed there is not known yet, so this take cannot check it.
             if (request.records.unit == QLatin1String("-")) {
                 return std::nullopt;
             }
             if (auto error = unitError(request.records.unit)) {
                 return QStringLiteral("--unit: ") + *error;
             }
             return std::nullopt;
         },
         nullptr,
         unitNeed == UnitNeed::Required,
         false,
         {},
         ValueKind::Unit});
    given.push_back(operatorOption());
    given.push_back(recordsOption());
    given.push_back(noRecordsOption());
    given.push_back(recordsRequiredOption());
    return given;
}

CliOption operatorOption() {
    const QCommandLineOption operatorName(
        QStringLiteral("operator"),
        QStringLiteral("Who works on the unit, for its record; by default the login name."),
        QStringLiteral("NAME"));
    return {
        operatorName,
        [operatorName](const QCommandLineParser& parser,
                       CliRequest& request) -> std::optional<QString> {
            // Stored before the isSet() test, so without --operator the name is empty, which
            // stands for the login name. A blank name that was given also trims to empty, but goes
            // on to nameError() and is refused.
            request.records.operatorName = parser.value(operatorName).trimmed();
            if (!parser.isSet(operatorName)) {
                return std::nullopt;
            }
            if (auto error = nameError(request.records.operatorName, QStringLiteral("the name"))) {
                return QStringLiteral("--operator: ") + *error;
            }
            return std::nullopt;
        },
        nullptr};
}

CliOption recordNumberOption(const QString& help) {
    const QCommandLineOption option(QStringLiteral("record"), help, QStringLiteral("N"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        bool ok = false;
        // toLongLong() clears ok for text that is no number and for one too large for 64 bits, and
        // returns 0 then.
        request.record = parser.value(option).toLongLong(&ok);
        // Refuses "abc", "0" and "-4", and also a repeated option, of which value() would give
        // just the last. The message lists every value: --record 3 --record 4 ends in "3 4".
        if (!ok || request.record <= 0 || parser.values(option).size() > 1) {
            return QStringLiteral("--record takes one record number, 1 or more: %1")
                .arg(parser.values(option).join(QLatin1Char(' ')));
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

CliOption noRecordsOption() {
    const QCommandLineOption option(QStringLiteral("no-records"),
                                    QStringLiteral("Record nothing of this command."));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        // The option switches a field off, so flagOption(), which stores isSet() as it is, does
        // not fit: without --no-records enabled becomes true.
        request.records.enabled = !parser.isSet(option);
        return std::nullopt;
    };
    return {option, take, nullptr};
}

CliOption recordsRequiredOption() {
    const QCommandLineOption option(
        QStringLiteral("records-required"),
        QStringLiteral("Touch no radio unless the command can be recorded (exit 3)."));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        request.records.required = parser.isSet(option);
        // Asks the parser and not request.records.enabled, so the result does not depend on which
        // of the two options is taken first. The name must be declared, so a command that lists
        // this option lists noRecordsOption() too, as withRecording() does.
        if (request.records.required && parser.isSet(QStringLiteral("no-records"))) {
            return QStringLiteral("--no-records and --records-required contradict each other");
        }
        return std::nullopt;
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .statusWords = {{ExitCode::File,
                             QStringLiteral("with --records-required, the unit records cannot be "
                                            "used (before the radio is touched)")}}};
}

// The plain form of --unit, for looking up a unit: unlike the one in withRecording(), it gives "-"
// no special meaning and checks it like any other identity.
CliOption unitOption(const QString& help) {
    const QCommandLineOption option(QStringLiteral("unit"), help, QStringLiteral("ID"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        if (parser.values(option).size() > 1) {
            return QStringLiteral("--unit is given %1 times").arg(parser.values(option).size());
        }
        // Trimmed as in withRecording(), so an identity typed with spaces around it is looked up
        // under the same text it was recorded with.
        request.records.unit = parser.value(option).trimmed();
        if (auto error = unitError(request.records.unit)) {
            return QStringLiteral("--unit: ") + *error;
        }
        return std::nullopt;
    };
    return {.option = option, .take = take, .paragraph = nullptr, .valueKind = ValueKind::Unit};
}

CliOption unitsOption(const QString& help) {
    const QCommandLineOption option(QStringLiteral("unit"), help, QStringLiteral("ID"));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        // Without --unit the loop does not run and request.units gets nothing. Each identity is
        // trimmed and checked on its own, and the first bad one ends the take, with the good ones
        // before it already appended. The order is kept, and so are duplicates.
        for (const QString& given : parser.values(option)) {
            const QString unit = given.trimmed();
            if (auto error = unitError(unit)) {
                return QStringLiteral("--unit: ") + *error;
            }
            request.units << unit;
        }
        return std::nullopt;
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .repeats = true,
            .valueKind = ValueKind::Unit};
}

// suffixes serves both the take, which refuses other names, and the option's own field, so the
// check and the declared suffixes cannot drift apart.
CliOption outOption(const QString& help, const QStringList& suffixes, const QString& what) {
    const QCommandLineOption option({QStringLiteral("o"), QStringLiteral("out")}, help, what);
    const auto take = [option, suffixes, what](const QCommandLineParser& parser,
                                               CliRequest& request) -> std::optional<QString> {
        const QStringList given = parser.values(option);
        // An empty value is treated like a missing one, with what in the error: "--out PICTURE is
        // missing".
        if (given.isEmpty() || given.first().isEmpty()) {
            return QStringLiteral("--out %1 is missing").arg(what);
        }
        if (given.size() > 1) {
            return QStringLiteral("--out is given %1 times").arg(given.size());
        }
        const QString& out = given.first();
        for (const QString& suffix : suffixes) {
            // Letter case is ignored, so "plan.SVG" passes for ".svg", and the name is stored as
            // typed. One matching suffix is enough; an empty list of suffixes would let no name
            // through.
            if (out.endsWith(suffix, Qt::CaseInsensitive)) {
                request.out = out;
                return std::nullopt;
            }
        }
        // With what "PICTURE" and the suffixes .svg and .png, plan.txt gives "--out plan.txt:
        // PICTURE is .svg or .png".
        return QStringLiteral("--out %1: %2 is %3")
            .arg(out, what, suffixes.join(QStringLiteral(" or ")));
    };
    return {.option = option,
            .take = take,
            .paragraph = nullptr,
            .required = true,
            .valueKind = ValueKind::File,
            .suffixes = suffixes};
}

// member is a pointer to a bool field of CliRequest, so one take serves --json, --force and
// --quiet alike.
CliOption flagOption(const QCommandLineOption& option, bool CliRequest::*member) {
    const auto take = [option, member](const QCommandLineParser& parser,
                                       CliRequest& request) -> std::optional<QString> {
        // Written in both cases: an absent flag sets the field to false, whatever it held.
        request.*member = parser.isSet(option);
        return std::nullopt;
    };
    return {option, take, nullptr};
}

QString portText() {
    QString text = QStringLiteral(
                       "PORT is %1..%2, numbered as in the Tavrel window, or a serial device "
                       "path such as /dev/ttyUSB0 or a stable name under /dev/serial/by-id or "
                       "by-path (by-id/NAME for "
                       "short); \"tavrel-cli ports\" lists them.")
                       .arg(portName(kFirstPort), portName(kLastPort));
    // The mapping is added only when there is one, else the text would end in a stray " .". It
    // goes in before wrapped(), so the lines are broken over the whole paragraph.
    if (const QString mapping = portMappingSummary(); !mapping.isEmpty()) {
        text += QLatin1Char(' ') + mapping + QLatin1Char('.');
    }
    return wrapped(text) + QLatin1Char('\n');
}

CliArgument blockFileArgument(const QString& name, const QString& description, bool repeats) {
    return {.name = name,
            .description = description,
            .repeats = repeats,
            .valueKind = ValueKind::File,
            .suffixes = {QStringLiteral(".bin")}};
}

ArgumentTake oneFile() {
    return [](const QStringList& given, CliRequest& request) -> std::optional<QString> {
        if (auto error = fileCountError(given, 1, QStringLiteral("one FILE only"))) {
            return error;
        }
        // There is exactly one entry here, as fileCountError() has returned for any other number.
        request.file = given.first();
        // An empty argument, such as a quoted shell variable that is not set, still counts as one
        // file, so the count alone does not catch it.
        if (request.file.isEmpty()) {
            return QStringLiteral("FILE is empty");
        }
        return std::nullopt;
    };
}

ArgumentTake twoFiles() {
    return [](const QStringList& given, CliRequest& request) -> std::optional<QString> {
        if (auto error = fileCountError(given, 2, QStringLiteral("two files, A and B"))) {
            return error;
        }
        // The order on the command line decides: the first file is A, in file, the second is B, in
        // otherFile.
        request.file = given.at(0);
        request.otherFile = given.at(1);
        if (request.file.isEmpty() || request.otherFile.isEmpty()) {
            return QStringLiteral("FILE is empty");
        }
        return std::nullopt;
    };
}

ArgumentTake atMostOneFile() {
    return [](const QStringList& given, CliRequest& request) -> std::optional<QString> {
        // fileCountError() does not fit here, since it takes an empty list for an error and no
        // FILE is allowed.
        if (given.size() > 1) {
            return QStringLiteral("one FILE only, not %1: %2")
                .arg(given.size())
                .arg(given.join(QLatin1Char(' ')));
        }
        if (!given.isEmpty()) {
            // An empty name is refused here because portOrFileOption() reads an empty request.file
            // as no FILE given. With no argument the field stays as it was.
            if (given.first().isEmpty()) {
                return QStringLiteral("FILE is empty");
            }
            request.file = given.first();
        }
        return std::nullopt;
    };
}

ArgumentTake noFile(const QString& command) {
    // The request is left unnamed because nothing is stored; the take only refuses.
    return [command](const QStringList& given, CliRequest&) -> std::optional<QString> {
        if (!given.isEmpty()) {
            return QStringLiteral("%1 takes no FILE: %2")
                .arg(command, given.join(QLatin1Char(' ')));
        }
        return std::nullopt;
    };
}

}  // namespace tavrel::cli

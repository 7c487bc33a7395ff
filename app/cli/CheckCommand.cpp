// tavrel-cli check: a block, from a file or read from the radio, judged against a limits file.

#include <QJsonObject>

#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "LimitsCheck.h"
#include "RadioOperations.h"
#include "RadioSession.h"
#include "RecordedUnits.h"

namespace tavrel::cli {

namespace {

// The help prints this text before the options. The statuses 0 and 8 are written out by hand, so
// they must be kept in step with ExitCode::Ok and ExitCode::OutOfLimits, and the account of what
// is recorded with runCheck.
const char kDescription[] =
    "Judges a tuning block against the rules of the limits file LIMITS: the block in FILE,\n"
    "the radio's block read from PORT (nothing is written), or the latest block the unit\n"
    "records hold of unit ID (its latest command that ended done). Every rule is printed\n"
    "with the value, its limits and pass or fail, a sensitivity row point by point; points\n"
    "at or above BandHigh, grey in the window, are not judged. The value judged is the one\n"
    "the block's bytes hold, also where the window shows a default in its place. The exit\n"
    "status is 0 when every rule passes, 8 when any fails; a wrong line of LIMITS is a\n"
    "usage error naming the line. A check of the radio or of a unit is recorded in the unit\n"
    "records (unless --no-records), with the unit or the port: done when it passed, failed\n"
    "naming each value outside otherwise.";

/** Where the block judged came from, as the verdict's heading names it. */
struct Judged {
    TuneBlock block{};
    QString source;
};

// Prints the verdict and turns it into the exit status; the file, unit and radio paths all end
// their judging here, so they word a verdict alike.
ExitCode report(const CliRequest& request, Console& console, const limits::Verdict& verdict,
                const QString& source) {
    // Built even when JSON is asked for, because keepVerdict below needs the text in either case.
    const QString text = QStringLiteral("%1 against %2\n").arg(source, shown(request.limits)) +
                         limits::formatVerdict(verdict);
    if (request.json) {
        QJsonObject json = limits::verdictToJson(verdict);
        // The verdict is all that verdictToJson is given, so where the block came from and which
        // limits judged it are added here.
        json.insert(QStringLiteral("source"), source);
        json.insert(QStringLiteral("limits"), nameValue(request.limits));
        printJson(console, json);
    } else {
        console.out << text;
    }
    // Output that is gone takes the report, not the verdict: its lines go to standard error
    // and a failed rule stays a failed rule.
    if (outputStatus(console) != ExitCode::Ok) {
        keepVerdict(console, text);
    }
    // The status depends on the verdict alone, whether or not the output could be written.
    return verdict.passed() ? ExitCode::Ok : ExitCode::OutOfLimits;
}

/**
 * The radio's block read and judged, in the command's record like every radio command's: the
 * block read, and the verdict, or how the read failed.
 */
ExitCode checkRadio(const CliRequest& request, Console& console, const RunSettings& settings,
                    const limits::RuleSet& rules) {
    // The face plays two parts: it supplies the link to the radio, and it is handed to the bench's
    // check as its last argument. It has to live until finish has been called.
    RadioFace face(request, console, settings);
    const bench::RadioCheck check =
        bench::checkRadio(face.link(), rules, nameValue(request.limits), face);
    // Without a verdict there is nothing to report, and the outcome of the read alone goes to
    // finish.
    if (!check.verdict) {
        return face.finish(check.outcome);
    }
    // The report comes before finish because its status, Ok or OutOfLimits, is passed on there. A
    // block that was read well but lies outside the limits therefore still ends in OutOfLimits.
    const ExitCode code = report(request, console, *check.verdict,
                                 QStringLiteral("the radio on %1").arg(request.port.describe()));
    return face.finish(check.outcome, {}, code);
}

// Picks the source of the block in a fixed order: a file if one is named, then a unit's records,
// otherwise the radio. Each of the first two branches returns, so reaching the end means that
// neither was given.
ExitCode runCheck(const CliRequest& request, Console& console, const RunSettings& settings) {
    limits::RuleSet rules;
    // The limits are loaded first, so a wrong line in them ends the command before a block file,
    // the records or the radio is touched.
    if (auto failed = loadLimits(console, request.limits, rules)) {
        return *failed;
    }
    if (!request.file.isEmpty()) {
        Judged judged{{}, shown(request.file)};
        // A file that does not hold exactly 256 bytes fails here, with the message loadBlock
        // gives.
        if (FileResult loaded = loadBlock(request.file, judged.block); !loaded.ok()) {
            return fail(console, ExitCode::File, loaded.error);
        }
        // Returns before any record store is opened, so the check of a file leaves no record.
        return report(request, console, judgeBlock(rules, judged.block), judged.source);
    }
    std::unique_ptr<records::RecordStore> store;
    if (!request.records.unit.isEmpty()) {
        // The store is opened whether or not recording is enabled, since the block to judge is
        // read from it. A failure here ends the command, unlike in a check of the radio.
        if (auto failed = openUnitRecords(console, request.records, store)) {
            return *failed;
        }
        Judged judged{{}, QStringLiteral("unit %1").arg(request.records.unit)};
        if (auto failed = recordedBlock(console, *store, request.records.unit, judged.block)) {
            return *failed;
        }
        const limits::Verdict verdict = judgeBlock(rules, judged.block);
        // Turning records off stops only the writing of this check; the block has already been
        // read from the store by now.
        if (request.records.enabled) {
            // The check is recorded before the report is printed, so output that fails cannot keep
            // it from the records. The time comes from settings and not straight from the system
            // clock.
            recordCheck(console, *store, request.records.unit, request.records.operatorName,
                        bench::benchName(request.records), judged.block, verdict,
                        nameValue(request.limits), settings.now());
        }
        return report(request, console, verdict, judged.source);
    }
    // Records that cannot be opened do not stop a check of the radio: it is told, not recorded.
    return runRecorded(request, console, settings,
                       [&rules](const CliRequest& given, Console& out, const RunSettings& with) {
                           // rules is held by reference and lives in runCheck, so this must run
                           // before runCheck returns. The request, console and settings used are
                           // the ones runRecorded passes in, not those of the enclosing function.
                           return checkRadio(given, out, with, rules);
                       });
}

}  // namespace

// Built on the first call and then kept until the program ends, so the pointer to the command that
// takeRequest stores in a request stays valid.
const CliCommand& checkCommand() {
    // The members must stay in the order CliCommand declares them, as designated initializers
    // require. The usage is spelled out because FILE, --port and --unit are alternatives, and
    // --trace and --quiet belong to --port alone; the default usage would list them side by side.
    // takeRequest runs the options' takes in the order listed here, so the one of --unit comes
    // before that of --port.
    static const CliCommand command{
        .name = QStringLiteral("check"),
        .usage = {usage::option(QStringLiteral("limits")), usage::option(QStringLiteral("json")),
                  usage::option(QStringLiteral("operator")), usage::option(QStringLiteral("bench")),
                  usage::option(QStringLiteral("records")),
                  usage::option(QStringLiteral("no-records")),
                  usage::option(QStringLiteral("records-required")),
                  usage::choice(
                      {usage::argument(QStringLiteral("FILE")),
                       usage::sequence({usage::option(QStringLiteral("port")),
                                        usage::optional({usage::option(QStringLiteral("trace"))}),
                                        usage::optional({usage::option(QStringLiteral("quiet"))})}),
                       usage::option(QStringLiteral("unit"))})},
        .summary = QStringLiteral("judge a block against a limits file: pass or fail per rule"),
        .description = QString::fromUtf8(kDescription),
        .options = {limitsOption(QStringLiteral("The limits file to judge the block by."), true),
                    unitOption(QStringLiteral("Judge the latest block the records hold of this "
                                              "unit.")),
                    portOrFileOption(), operatorOption(), benchOption(), recordsOption(),
                    noRecordsOption(), recordsRequiredOption(),
                    jsonOption(QStringLiteral("Print the verdict as JSON, for programs.")),
                    traceOption(), quietOption()},
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to judge (256 bytes); not "
                                                       "with --port."))},
        .takeArguments = atMostOneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::OutOfLimits},
        .statusWords =
            {
                {ExitCode::Ok, QStringLiteral("the block passes every rule of LIMITS")},
                {ExitCode::File,
                 QStringLiteral("FILE cannot be read (the system's reason follows) or is not a "
                                "regular file of 256 bytes; the unit records cannot be used, or "
                                "hold no block of the unit")},
                {ExitCode::OutOfLimits, QStringLiteral("the block is outside a rule of LIMITS")},
            },
        .run = runCheck,
    };
    return command;
}

}  // namespace tavrel::cli

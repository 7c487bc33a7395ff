// tavrel-cli check: a block, from a file or read from the radio, judged against a limits file.

#include <QJsonObject>

#include "BlockFile.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "LimitsCheck.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Judges a tuning block against the rules of the limits file LIMITS: the block in FILE,\n"
    "or the radio's block read from PORT (nothing is written). Every rule is printed with\n"
    "the value, its limits and pass or fail, a sensitivity row point by point; points at\n"
    "or above BandHigh, grey in the window, are not judged. The value judged is the one\n"
    "the block's bytes hold, also where the window shows a default in its place. The exit\n"
    "status is 0 when every rule passes, 8 when any fails; a wrong line of LIMITS is a\n"
    "usage error naming the line.";

ExitCode report(const CliRequest& request, Console& console, const limits::RuleSet& rules,
                const TuneBlock& block, const QString& source) {
    const limits::Verdict verdict = judgeBlock(rules, block);
    if (request.json) {
        QJsonObject json = limits::verdictToJson(verdict);
        json.insert(QStringLiteral("source"), source);
        json.insert(QStringLiteral("limits"), shown(request.limits));
        printJson(console, json);
    } else {
        console.out << QStringLiteral("%1 against %2\n").arg(source, shown(request.limits))
                    << limits::formatVerdict(verdict);
    }
    if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
        return written;
    }
    return verdict.passed() ? ExitCode::Ok : ExitCode::OutOfLimits;
}

ExitCode runCheck(const CliRequest& request, Console& console, const RunSettings& settings) {
    limits::RuleSet rules;
    if (auto failed = loadLimits(console, request.limits, rules)) {
        return *failed;
    }
    if (!request.file.isEmpty()) {
        TuneBlock block{};
        if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
            return fail(console, ExitCode::File, loaded.error);
        }
        return report(request, console, rules, block, shown(request.file));
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock block{};
        if (TransferOutcome read = radio.read(block, QStringLiteral("read")); !read.ok()) {
            return fail(console, radio, read, QStringLiteral("check failed: "));
        }
        return report(request, console, rules, block,
                      QStringLiteral("the radio on %1").arg(request.port.describe()));
    });
}

}  // namespace

const CliCommand& checkCommand() {
    static const CliCommand command{
        .name = QStringLiteral("check"),
        .usage = QStringLiteral("--limits LIMITS [--json] (FILE | --port PORT [--trace TRACE])"),
        .summary = QStringLiteral("judge a block against a limits file: pass or fail per rule"),
        .description = QString::fromUtf8(kDescription),
        .options = {limitsOption(QStringLiteral("The limits file to judge the block by."), true),
                    portOrFileOption(),
                    jsonOption(QStringLiteral("Print the verdict as JSON, for programs.")),
                    traceOption()},
        .arguments = {{QStringLiteral("FILE"),
                       QStringLiteral("The block file to judge (256 bytes); not with --port.")}},
        .takeArguments = atMostOneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::OutOfLimits},
        .run = runCheck,
    };
    return command;
}

}  // namespace tavrel::cli

#include "CommandRecord.h"

#include "BlockCompare.h"
#include "CliRequest.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"

namespace tavrel::cli {

QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after) {
    QList<records::ChangedField> fields;
    for (const BlockChange& change : blockChanges(before, after)) {
        fields.append({change.name, change.from, change.to});
    }
    return fields;
}

CommandRecord::CommandRecord(bench::RecordsOptions options, bench::Operation operation,
                             PortArgument port)
    : recorder_(std::move(options), {port.typed(), port.device()}, changedFields) {
    outcome_.operation = operation;
}

CommandRecord::~CommandRecord() = default;

namespace {

// Why the records cannot be used, told: the status that ends the command before the radio is
// touched, or a warning and the command goes on.
std::optional<ExitCode> refuseOrWarn(Console& console, const bench::RecordsOptions& options,
                                     const records::RecordsError& error) {
    if (error.kind == records::RecordsError::Kind::BadLocation) {
        // Not a passing outage but a place where no records can be kept (a folder, a device):
        // going on would leave the line believing this command recorded.
        return fail(console, ExitCode::File,
                    QStringLiteral("nothing done: the records cannot be kept there: %1")
                        .arg(error.message));
    }
    if (options.required) {
        return fail(console, ExitCode::File,
                    QStringLiteral("nothing done: --records-required and the records cannot be "
                                   "used: %1")
                        .arg(error.message));
    }
    console.err << "tavrel-cli: warning: this command is not recorded: " << error.message << '\n';
    console.err.flush();
    return std::nullopt;
}

}  // namespace

// The open goes on while the radio is read: an unreachable database that is not required is
// told when the record is appended.
std::optional<ExitCode> CommandRecord::open(Console& console) {
    if (const std::optional<records::RecordsError> error = recorder_.open()) {
        return refuseOrWarn(console, recorder_.options(), *error);
    }
    return std::nullopt;
}

std::optional<ExitCode> openRecords(Console& console, bench::Recorder& recorder) {
    std::optional<records::RecordsError> error = recorder.open();
    if (!error) {
        error = recorder.opened();
    }
    if (error) {
        return refuseOrWarn(console, recorder.options(), *error);
    }
    return std::nullopt;
}

void CommandRecord::holdStops(StopSignals* stop) {
    if (!heldStops_) {
        heldStops_.emplace(stop);
    }
}

void CommandRecord::note(bench::End end, const QString& told) {
    if (outcome_.done()) {
        outcome_.endWith(std::move(end));
        told_ = told;
    }
}

void CommandRecord::note(const bench::TransferResult& failed, const QString& told) {
    if (outcome_.done() && !failed.ok()) {
        outcome_.endWith(failed);
        told_ = told;
    }
}

void CommandRecord::note(const bench::Outcome& outcome, const QString& told) {
    for (auto [mine, theirs] :
         {std::pair{&outcome_.before, &outcome.before}, std::pair{&outcome_.after, &outcome.after},
          std::pair{&outcome_.written, &outcome.written}}) {
        if (!*mine) {
            *mine = *theirs;
        }
    }
    if (outcome_.backup.isEmpty()) {
        outcome_.backup = outcome.backup;
    }
    if (!outcome.done()) {
        note(outcome.end, told);
    }
}

ExitCode CommandRecord::finish(ExitCode code, Console& console) {
    bench::Outcome kept = outcome_;
    if (code == ExitCode::Ok) {
        kept.end = bench::Done{};
    } else if (kept.done()) {
        // Every failure of a radio command notes its value; one that did not is a fault here.
        kept.end = bench::Fault{};
    }
    const ExitCode status = recorder_.recording() ? append(kept, code, console) : code;
    if (report_) {
        report_(kept, told_);
    }
    return status;
}

ExitCode CommandRecord::append(bench::Outcome& kept, ExitCode code, Console& console) {
    records::RecordsResult<records::UnitRecord> stored = recorder_.append(kept, told_);
    if (stored.ok()) {
        outcome_.record = kept.record;
        return code;
    }
    if (recorder_.options().required) {
        const ExitCode failed = fail(console, ExitCode::File,
                                     QStringLiteral("--records-required and this command could "
                                                    "not be recorded: %1")
                                         .arg(stored.error().message));
        return code == ExitCode::Ok ? failed : code;
    }
    console.err << "tavrel-cli: warning: this command is not recorded: " << stored.error().message
                << '\n';
    console.err.flush();
    return code;
}

ExitCode fail(Console& console, CommandRecord* record, ExitCode code, bench::End end,
              const QString& message) {
    if (record != nullptr) {
        record->note(std::move(end), message);
    }
    return fail(console, code, message);
}

ExitCode runRecorded(
    const CliRequest& given, Console& console, const RunSettings& settings,
    const std::function<ExitCode(const CliRequest&, Console&, const RunSettings&)>& body) {
    CliRequest request = given;
    if (std::optional<QString> error = takeUnit(request.records, settings, console)) {
        return fail(console, ExitCode::Usage, *error);
    }
    CommandRecord record(
        request.records,
        bench::operationNamed(request.command->name).value_or(bench::Operation::Read),
        request.port);
    if (std::optional<ExitCode> refused = record.open(console)) {
        return *refused;
    }
    RunSettings recording = settings;
    recording.record = &record;
    const ExitCode code = record.finish(body(request, console, recording), console);
    // A signal that came once the radio was touched waited for the record; one that stopped
    // a transfer has been told and ends the command with its status.
    if (settings.stop != nullptr && settings.stop->requested() && !record.interruptionTold()) {
        finishOutput(console, code);
        settings.stop->endByRequestedSignal();
    }
    return code;
}

std::optional<QString> takeUnit(bench::RecordsOptions& options, const RunSettings& settings,
                                Console& console) {
    const bool fromInput =
        options.unit == QLatin1String("-") ||
        (options.unit.isEmpty() && options.enabled && options.required && settings.inputIsTerminal);
    if (!fromInput) {
        return std::nullopt;
    }
    if (settings.inputIsTerminal) {
        // The scanner types the code and Enter; a technician without one reads this.
        console.err << "unit: ";
        console.err.flush();
    }
    const std::optional<QString> line = settings.readInputLine();
    if (!line) {
        return QStringLiteral("--unit: no unit identity on standard input");
    }
    const QString unit = line->trimmed();
    if (std::optional<QString> error = unitError(unit)) {
        return QStringLiteral("--unit: on standard input: ") + *error;
    }
    options.unit = unit;
    return std::nullopt;
}

}  // namespace tavrel::cli

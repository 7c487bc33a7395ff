#include "CommandRecord.h"

#include <QDateTime>

#include "BenchIdentity.h"
#include "BlockCompare.h"
#include "CliRequest.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "PortInfo.h"
#include "Version.h"

namespace tavrel::cli {

using records::RecordOutcome;

namespace {

QString programVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(version::kMajor)
        .arg(version::kMinor)
        .arg(version::kRevision);
}

// The failure of a transfer as a short word a history can be sorted by.
QString causeWord(LinkFailure::Cause cause) {
    switch (cause) {
        case LinkFailure::Cause::NoEcho:
            return QStringLiteral("no echo");
        case LinkFailure::Cause::EchoOnly:
            return QStringLiteral("no answer");
        case LinkFailure::Cause::WrongAnswer:
            return QStringLiteral("wrong answer");
        case LinkFailure::Cause::PortLost:
            return QStringLiteral("port lost");
        case LinkFailure::Cause::PortUnavailable:
            return QStringLiteral("port unavailable");
        case LinkFailure::Cause::PortShared:
            return QStringLiteral("port in use");
        case LinkFailure::Cause::None:
            break;
    }
    return {};
}

QString exitWord(ExitCode code) {
    switch (code) {
        case ExitCode::Ok:
            return {};
        case ExitCode::Internal:
            return QStringLiteral("internal error");
        case ExitCode::Usage:
            return QStringLiteral("usage");
        case ExitCode::File:
            return QStringLiteral("file");
        case ExitCode::Port:
            return QStringLiteral("port");
        case ExitCode::Radio:
            return QStringLiteral("radio");
        case ExitCode::Mismatch:
            return QStringLiteral("mismatch");
        case ExitCode::Refused:
            return QStringLiteral("refused");
        case ExitCode::OutOfLimits:
            return QStringLiteral("out of limits");
        case ExitCode::NoRecords:
            return QStringLiteral("no records");
    }
    return QStringLiteral("exit %1").arg(toInt(code));
}

}  // namespace

QString failureWord(const TransferOutcome& outcome) {
    const QString word = causeWord(outcome.cause);
    return word.isEmpty() ? exitWord(outcome.code) : word;
}

QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after) {
    QList<records::ChangedField> fields;
    for (const BlockChange& change : blockChanges(before, after)) {
        fields.append({change.name, change.from, change.to});
    }
    return fields;
}

CommandRecord::CommandRecord(bench::RecordsOptions options, QString command, PortArgument port)
    : options_(std::move(options)), command_(std::move(command)), port_(std::move(port)) {}

CommandRecord::~CommandRecord() = default;

std::optional<ExitCode> CommandRecord::open(Console& console) {
    if (!options_.enabled) {
        return std::nullopt;
    }
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened = bench::openRecords(options_);
    if (opened.ok()) {
        store_ = std::move(opened.value());
        return std::nullopt;
    }
    if (opened.error().kind == records::RecordsError::Kind::BadLocation) {
        // Not a passing outage but a place where no records can be kept (a folder, a device):
        // going on would leave the line believing this command recorded.
        return fail(console, ExitCode::File,
                    QStringLiteral("nothing done: the records cannot be kept there: %1")
                        .arg(opened.error().message));
    }
    if (options_.required) {
        return fail(console, ExitCode::File,
                    QStringLiteral("nothing done: --records-required and the records cannot be "
                                   "used: %1")
                        .arg(opened.error().message));
    }
    console.err << "tavrel-cli: warning: this command is not recorded: " << opened.error().message
                << '\n';
    console.err.flush();
    return std::nullopt;
}

void CommandRecord::holdStops(StopSignals* stop) {
    if (!heldStops_) {
        heldStops_.emplace(stop);
    }
}

void CommandRecord::noteTransfer(const TransferOutcome& outcome, const TuneBlock& block) {
    if (!outcome.ok()) {
        return;
    }
    switch (outcome.phase) {
        case TransferPhase::Read:
        case TransferPhase::Verify:
        case TransferPhase::Backup:
            if (!before_) {
                before_ = block;
            }
            break;
        case TransferPhase::Write:
            written_ = block;
            break;
        case TransferPhase::ReadBack:
            after_ = block;
            break;
    }
}

void CommandRecord::note(RecordOutcome outcome) {
    if (!outcome_) {
        outcome_ = std::move(outcome);
    }
}

void CommandRecord::noteTransferFailure(const TransferOutcome& outcome, const QString& told) {
    if (outcome.interrupted) {
        note(RecordOutcome::interrupted(phaseName(outcome.phase), outcome.framesSent, told));
        return;
    }
    note({RecordOutcome::Kind::Failed, failureWord(outcome), told, {}, 0});
}

void CommandRecord::noteFailure(ExitCode code, const QString& told) {
    note({RecordOutcome::Kind::Failed, exitWord(code), told, {}, 0});
}

void CommandRecord::noteRefusal(const QStringList& findings) {
    note({RecordOutcome::Kind::Refused, {}, {}, findings, 0});
}

void CommandRecord::noteOutcome(const RecordOutcome& outcome) { note(outcome); }

bool CommandRecord::interruptionTold() const {
    return outcome_ && outcome_->kind == RecordOutcome::Kind::Interrupted;
}

records::UnitRecord CommandRecord::build(ExitCode code, const QString& told) const {
    records::UnitRecord record;
    record.time = QDateTime::currentDateTimeUtc();
    record.unit = options_.unit;
    record.operatorName =
        options_.operatorName.isEmpty() ? records::loginName() : options_.operatorName;
    record.host = records::hostName();
    record.programVersion = programVersion();
    record.command = command_;
    record.port = port_.typed();
    record.device = port_.device();
    if (code != ExitCode::Ok) {
        record.outcome =
            outcome_
                ? *outcome_
                : RecordOutcome{RecordOutcome::Kind::Failed, exitWord(code), told.trimmed(), {}, 0};
    }
    record.blockBefore = before_;
    // A write that went through and was not read back: the radio holds what it was sent, as
    // the command told ("the write went through"), unverified, as the outcome says.
    record.blockAfter = after_ ? after_ : written_;
    if (record.blockBefore && record.blockAfter) {
        record.changedFields = changedFields(*record.blockBefore, *record.blockAfter);
    }
    return record;
}

ExitCode CommandRecord::finish(ExitCode code, Console& console) {
    if (!store_) {
        return code;
    }
    records::UnitRecord record = build(code, console.firstFailure);
    const UsbIdentity usb = PortInventory::scan().usbIdentity(record.device);
    record.usbManufacturer = usb.manufacturer;
    record.usbProduct = usb.product;
    record.usbSerialNumber = usb.serialNumber;
    records::RecordsResult<records::UnitRecord> stored = store_->append(record);
    if (stored.ok()) {
        return code;
    }
    if (options_.required) {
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

ExitCode runRecorded(
    const CliRequest& given, Console& console, const RunSettings& settings,
    const std::function<ExitCode(const CliRequest&, Console&, const RunSettings&)>& body) {
    CliRequest request = given;
    if (std::optional<QString> error = takeUnit(request.records, settings, console)) {
        return fail(console, ExitCode::Usage, *error);
    }
    CommandRecord record(request.records, request.command->name, request.port);
    if (std::optional<ExitCode> refused = record.open(console)) {
        return *refused;
    }
    RunSettings recording = settings;
    recording.record = &record;
    console.firstFailure.clear();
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

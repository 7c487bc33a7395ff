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

RecordOutcome recordOutcome(ExitCode code, const QString& failure,
                            const std::optional<TransferOutcome>& transfer) {
    RecordOutcome outcome;
    if (code == ExitCode::Ok) {
        return outcome;
    }
    if (transfer && transfer->interrupted) {
        outcome.kind = RecordOutcome::Kind::Interrupted;
        outcome.frames = transfer->framesSent;
        return outcome;
    }
    if (code == ExitCode::Refused) {
        outcome.kind = RecordOutcome::Kind::Refused;
        const QString prefix = QStringLiteral("  refused: ");
        for (const QString& line : failure.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix)) {
                outcome.findings << line.mid(prefix.size());
            }
        }
        if (outcome.findings.isEmpty()) {
            outcome.findings << failure.trimmed();
        }
        return outcome;
    }
    outcome.kind = RecordOutcome::Kind::Failed;
    const QString word = transfer ? causeWord(transfer->cause) : QString();
    outcome.failure = word.isEmpty() ? exitWord(code) : word;
    outcome.cause = failure.trimmed();
    return outcome;
}

QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after) {
    QList<records::ChangedField> fields;
    for (const BlockChange& change : blockChanges(before, after)) {
        fields.append({change.name, change.from, change.to});
    }
    return fields;
}

CommandRecord::CommandRecord(RecordsOptions options, QString command, PortArgument port)
    : options_(std::move(options)), command_(std::move(command)), port_(std::move(port)) {}

CommandRecord::~CommandRecord() = default;

std::optional<ExitCode> CommandRecord::open(Console& console) {
    if (!options_.enabled) {
        return std::nullopt;
    }
    records::RecordsResult<std::unique_ptr<records::RecordStore>> opened = openRecords(options_);
    if (opened.ok()) {
        store_ = std::move(opened.value());
        return std::nullopt;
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

void CommandRecord::noteRead(const QString& phase, const TransferOutcome& outcome,
                             const TuneBlock& block) {
    if (!outcome.ok()) {
        failedTransfer_ = outcome;
        return;
    }
    // The first read is what the radio held before; a read after a write is its read-back.
    if (phase == QLatin1String("read-back")) {
        after_ = block;
    } else if (!before_) {
        before_ = block;
    }
}

void CommandRecord::noteWrite(const TransferOutcome& outcome) {
    if (!outcome.ok()) {
        failedTransfer_ = outcome;
    }
}

ExitCode CommandRecord::finish(ExitCode code, const QString& failure, Console& console) {
    if (!store_) {
        return code;
    }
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
    const UsbIdentity usb = PortInventory::scan().usbIdentity(record.device);
    record.usbManufacturer = usb.manufacturer;
    record.usbProduct = usb.product;
    record.usbSerialNumber = usb.serialNumber;
    record.outcome = recordOutcome(code, failure, failedTransfer_);
    record.blockBefore = before_;
    record.blockAfter = after_;
    if (before_ && after_) {
        record.changedFields = changedFields(*before_, *after_);
    }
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

ExitCode runRecorded(const CliRequest& given, Console& console, const RunSettings& settings,
                     CommandRun body) {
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
    console.lastFailure.clear();
    const ExitCode code = body(request, console, recording);
    return record.finish(code, console.lastFailure, console);
}

std::optional<QString> takeUnit(RecordsOptions& options, const RunSettings& settings,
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

// tavrel-cli report: a unit's page for the line's paperwork, from the unit records: who tuned
// it, where, what the last tuning changed, the limits and the curves; a batch's summary first.

#include <algorithm>
#include <memory>

#include "BlockCompare.h"
#include "BlockReport.h"
#include "BlockValues.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FieldModel.h"
#include "LimitsCheck.h"
#include "RecordedUnits.h"
#include "SafeFile.h"
#include "UnitReport.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Writes a report of each unit for the line's paperwork, one page a unit: its identity,\n"
    "the time of its last tuning (its latest write, apply or restore that ended done), the\n"
    "operator, the bench and the cable, each field the tuning changed as old -> new, with\n"
    "--limits pass or fail per rule for the block it left, and the sensitivity curves before\n"
    "and after. A unit never tuned gets its latest done block and no changes. --batch puts\n"
    "a first page with the batch's summary (how many passed, which failed and where) before\n"
    "the units given with --unit, or before every unit tuned from --from to --to (ISO 8601\n"
    "times, UTC unless they name a zone). REPORT is .pdf (A4) or .html.";

QString cableOf(const records::UnitRecord& r) {
    QStringList parts;
    if (!r.port.isEmpty()) {
        parts << (r.device.isEmpty() || r.device == r.port
                      ? r.port
                      : QStringLiteral("%1 (%2)").arg(r.port, r.device));
    }
    const QString usb = QStringList{r.usbManufacturer, r.usbProduct}.join(QLatin1Char(' '));
    if (!usb.trimmed().isEmpty()) {
        parts << usb.trimmed();
    }
    if (!r.usbSerialNumber.isEmpty()) {
        parts << QStringLiteral("serial %1").arg(r.usbSerialNumber);
    }
    return parts.join(QStringLiteral(", "));
}

QString captionOf(const BlockChange& change) {
    if (change.isByte) {
        return QStringLiteral("byte");
    }
    const QString name = change.name.section(QLatin1Char('['), 0, 0);
    const fields::Field* f = fields::find(name.toStdString());
    return f == nullptr ? QString() : QString::fromUtf8(fields::caption(*f)).simplified();
}

/** One unit's page from its record: a tuning (before and after), or a block it was left with. */
report::UnitSheet sheetOf(const records::UnitRecord& r, const limits::RuleSet& rules,
                          const QString& limitsFile) {
    report::UnitSheet sheet;
    sheet.unit = r.unit;
    sheet.time = r.time;
    sheet.operatorName = r.operatorName;
    sheet.bench = r.host;
    sheet.cable = cableOf(r);
    const TuneBlock after = toBlock(*r.blockHeld());
    curves::CurvesInput picture;
    picture.title = QStringLiteral("Unit %1").arg(r.unit);
    picture.series.append(curveSeries(presentBlock(after), QStringLiteral("after tuning")));
    if (isTuningCommand(r.command) && r.blockBefore && r.blockAfter) {
        const TuneBlock before = toBlock(*r.blockBefore);
        for (const BlockChange& change : blockChanges(before, after)) {
            sheet.changes.append({change.name, captionOf(change), change.from, change.to});
        }
        picture.series.append(curveSeries(presentBlock(before), QStringLiteral("before tuning")));
    }
    if (!limitsFile.isEmpty()) {
        sheet.verdict = judgeBlock(rules, after);
        sheet.limitsFile = limitsFile;
        picture.wideLimits = rowLimitsOf(rules, fields::FieldId::Sensitivity);
        picture.narrowLimits = rowLimitsOf(rules, fields::FieldId::SensitivityNarrow);
    }
    sheet.curves = picture;
    return sheet;
}

/** The unit's record a page is made from: its last tuning, else its latest done block. */
std::optional<ExitCode> unitRecord(Console& console, records::RecordStore& store,
                                   const QString& unit, records::UnitRecord& record) {
    if (auto tuning = lastTuning(store, unit); tuning.ok()) {
        record = tuning.value();
        return std::nullopt;
    } else if (tuning.error().kind != records::RecordsError::Kind::NotFound) {
        return fail(console, ExitCode::File, recordsErrorText(tuning.error()));
    }
    auto latest = latestDoneBlock(store, unit);
    if (!latest.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(latest.error()));
    }
    record = latest.value();
    return std::nullopt;
}

/** Every unit's newest tuning from `from` to `to`, oldest first. */
std::optional<ExitCode> tuningsBetween(Console& console, records::RecordStore& store,
                                       const QDateTime& from, const QDateTime& to,
                                       QList<records::UnitRecord>& found) {
    const auto latest = store.latestOfEveryUnit();
    if (!latest.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(latest.error()));
    }
    for (const records::UnitRecord& unit : latest.value()) {
        if (unit.unit.isEmpty()) {
            continue;
        }
        const auto history = store.unitHistory(unit.unit);
        if (!history.ok()) {
            return fail(console, ExitCode::File, recordsErrorText(history.error()));
        }
        for (const records::UnitRecord& r : history.value()) {  // newest first
            if (isTuningCommand(r.command) &&
                r.outcome.kind == records::RecordOutcome::Kind::Done && r.blockBefore &&
                r.blockAfter && r.time >= from && r.time <= to) {
                found.append(r);
                break;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    if (found.isEmpty()) {
        return fail(console, ExitCode::File,
                    QStringLiteral("records: no unit was tuned from %1 to %2")
                        .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
    }
    return std::nullopt;
}

ExitCode runReport(const CliRequest& request, Console& console, const RunSettings&) {
    limits::RuleSet rules;
    if (auto failed = loadLimits(console, request.limits, rules)) {
        return *failed;
    }
    std::unique_ptr<records::RecordStore> store;
    if (auto failed = openUnitRecords(console, request.records, store)) {
        return *failed;
    }
    QList<records::UnitRecord> chosen;
    if (request.units.isEmpty()) {
        if (auto failed = tuningsBetween(console, *store, request.from, request.to, chosen)) {
            return *failed;
        }
    }
    for (const QString& unit : request.units) {
        records::UnitRecord record;
        if (auto failed = unitRecord(console, *store, unit, record)) {
            return *failed;
        }
        chosen.append(record);
    }
    report::ReportInput input;
    // Read after the records it shows, so the head covers every one of them.
    const records::RecordsResult<records::ChainHead> head = store->head();
    if (!head.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(head.error()));
    }
    input.records = store->location().describe();
    input.recordsHead = head->text();
    input.batchSummary = request.batch;
    if (request.units.isEmpty()) {
        input.from = request.from;
        input.to = request.to;
    }
    for (const records::UnitRecord& record : chosen) {
        input.units.append(sheetOf(record, rules, shown(request.limits)));
    }
    const report::EncodedReport written = report::encodeReport(input, request.out);
    if (!written.ok()) {
        return fail(console, ExitCode::Internal, written.error);
    }
    if (FileResult saved = saveFile(request.out, written.bytes, Overwrite::Replace); !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("wrote the report of %1 in %2")
                     .arg(chosen.size() == 1 ? QStringLiteral("unit ") + chosen.first().unit
                                             : QStringLiteral("%1 units").arg(chosen.size()),
                          shown(request.out)));
    return outputStatus(console);
}

/** --from TIME or --to TIME: an ISO 8601 time, UTC unless it names a zone. */
CliOption timeOption(const QString& name, QDateTime CliRequest::*member, const QString& help) {
    const QCommandLineOption option(name, help, QStringLiteral("TIME"));
    const auto take = [option, name, member](const QCommandLineParser& parser,
                                             CliRequest& request) -> std::optional<QString> {
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        QDateTime time = QDateTime::fromString(parser.value(option), Qt::ISODateWithMs);
        if (!time.isValid()) {
            return QStringLiteral("--%1 %2 is no time such as 2026-05-04T09:00")
                .arg(name, parser.value(option));
        }
        if (time.timeSpec() == Qt::LocalTime) {
            time.setTimeSpec(Qt::UTC);
        }
        request.*member = time;
        return std::nullopt;
    };
    return {option, take, nullptr};
}

/** --batch, listed after --unit, --from and --to: it also checks which units are asked for. */
CliOption batchOption() {
    const QCommandLineOption option(QStringLiteral("batch"),
                                    QStringLiteral("Put a first page with the batch's summary."));
    const auto take = [option](const QCommandLineParser& parser,
                               CliRequest& request) -> std::optional<QString> {
        request.batch = parser.isSet(option);
        const bool span = request.from.isValid() || request.to.isValid();
        if (span && !(request.from.isValid() && request.to.isValid())) {
            return QStringLiteral("--from TIME and --to TIME go together");
        }
        if (span && !request.batch) {
            return QStringLiteral("--from and --to choose a batch: give --batch");
        }
        if (span && !request.units.isEmpty()) {
            return QStringLiteral("--unit ID or --from and --to, not both");
        }
        if (!span && request.units.isEmpty()) {
            return QStringLiteral("--unit ID is missing");
        }
        if (!request.batch && request.units.size() > 1) {
            return QStringLiteral("%1 units: give --batch").arg(request.units.size());
        }
        if (span && request.from > request.to) {
            return QStringLiteral("--from is after --to");
        }
        return std::nullopt;
    };
    return {option, take, nullptr};
}

}  // namespace

const CliCommand& reportCommand() {
    static const CliCommand command{
        .name = QStringLiteral("report"),
        .usage = QStringLiteral("--out REPORT [--limits LIMITS] [--records URL] (--unit ID | "
                                "--batch (--unit ID... | --from TIME --to TIME))"),
        .summary = QStringLiteral("print a unit's report, or a batch's, from the unit records"),
        .description = QString::fromUtf8(kDescription),
        .options = {outOption(QStringLiteral("The report to write: REPORT.pdf or REPORT.html."),
                              {QStringLiteral(".pdf"), QStringLiteral(".html")},
                              QStringLiteral("REPORT")),
                    limitsOption(QStringLiteral("Judge each unit's block by this limits file."),
                                 false),
                    unitsOption(QStringLiteral("The unit to report on; with --batch, give it once "
                                               "for each unit.")),
                    timeOption(QStringLiteral("from"), &CliRequest::from,
                               QStringLiteral("With --batch: every unit tuned from this time.")),
                    timeOption(QStringLiteral("to"), &CliRequest::to,
                               QStringLiteral("With --batch: every unit tuned up to this time.")),
                    batchOption(), recordsOption()},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("report")),
        .statuses = {},
        .paints = true,
        .run = runReport,
    };
    return command;
}

}  // namespace tavrel::cli

// tavrel-cli report: a unit's page for the line's paperwork, from the unit records: who tuned
// it, where, what the last tuning changed, the limits and the curves; a batch's summary first.

#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>

#include "BlockCompare.h"
#include "BlockReport.h"
#include "BlockValues.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FieldModel.h"
#include "HistoryReport.h"
#include "LimitsCheck.h"
#include "OutsideText.h"
#include "RecordedUnits.h"
#include "SafeFile.h"
#include "UnitReport.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Writes a report of each unit for the line's paperwork, one A4 page a unit: its identity,\n"
    "the time of its last tuning (its latest write, apply or restore that ended done, or its\n"
    "latest tuning session whose window wrote, from its start to its end, with the window's\n"
    "writes listed), the operator, the bench and the cable, each field the tuning changed as\n"
    "old -> new, with --limits pass or fail per rule for the block it left, and the\n"
    "sensitivity curves before and after. A tuning written with --no-backup has no block\n"
    "before it: what it changed is unknown, and the page says so. A unit never tuned gets its\n"
    "latest done block and no changes. A unit whose changes outgrow a page goes on over the\n"
    "next; every page names its unit at its foot. --batch puts a first page with the batch's\n"
    "summary (how many passed, which failed and where) before the units given with --unit\n"
    "(each once), or before every unit tuned from --from to --to (ISO 8601 times, UTC unless\n"
    "they name a zone). REPORT is .pdf (A4) or .html.";

// Builds one line from whichever parts the record has, joined by commas. A port "bench1" with
// device "/dev/ttyUSB0" and serial number "A12" gives "bench1 (/dev/ttyUSB0), serial A12"; when
// device equals port, or is empty, the port stands alone. A record with none of these gives an
// empty string.
QString cableOf(const records::UnitRecord& r) {
    QStringList parts;
    if (!r.port.isEmpty()) {
        parts << (r.device.isEmpty() || r.device == r.port
                      ? r.port
                      : QStringLiteral("%1 (%2)").arg(r.port, r.device));
    }
    // Joining two empty names still leaves one space, so the text is trimmed before it is tested.
    // The trim also removes the stray space when only the manufacturer or only the product is
    // known.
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
    // Cuts an element's index off before the lookup, since fields are found by their bare name:
    // "Name[3]" is looked up as "Name", and a name without a bracket passes unchanged. A name that
    // fields::find does not know gets an empty caption, not an error.
    const QString name = change.name.section(QLatin1Char('['), 0, 0);
    const fields::Field* f = fields::find(name.toStdString());
    return f == nullptr ? QString() : QString::fromUtf8(fields::caption(*f)).simplified();
}

/** The report's bytes into a SafeFile, for the painter that writes to a device. */
class SafeFileDevice : public QIODevice {
public:
    explicit SafeFileDevice(SafeFile& file) : file_(file) { open(QIODevice::WriteOnly); }
    /** True once a write failed: the file's commit then says why. */
    bool failed() const { return failed_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failed_ || !file_.write(QByteArray::fromRawData(data, static_cast<qsizetype>(size)))) {
            failed_ = true;
            return -1;
        }
        return size;
    }

private:
    SafeFile& file_;
    bool failed_ = false;
};

/** A change as the report shows it: a grid row's point by its row and number. */
report::FieldChange fieldChange(const BlockChange& change) {
    report::FieldChange shown{change.name, captionOf(change), change.from, change.to};
    if (const qsizetype open = change.name.indexOf(QLatin1Char('[')); !change.isByte && open > 0) {
        bool number = false;
        const int point = change.name.mid(open + 1).chopped(1).toInt(&number);
        if (number) {
            shown.name = change.name.left(open);
            shown.point = point;
        }
    }
    return shown;
}

/**
 * A session's end that read the block the unit left with after its window wrote: the session
 * is a tuning from its start to its end, whatever the limits said of it or however its window
 * ended.
 */
bool isSessionTuning(const records::UnitRecord& r) {
    return r.command == records::kSessionEndCommand && r.sessionEnd &&
           r.sessionEnd->windowWrites > 0 && r.blockAfter;
}

/**
 * A tuning that ended done and left its block: a write, apply or restore, with or without the
 * block before (none when written with --no-backup); or a session that wrote.
 */
bool isTuning(const records::UnitRecord& r) {
    return (bench::isTuningCommand(r.command) &&
            r.outcome.kind == records::RecordOutcome::Kind::Done && r.blockAfter) ||
           isSessionTuning(r);
}

/** The record a page is made from, and the session it ended when it is a session's end. */
struct Chosen {
    records::UnitRecord record;
    std::optional<report::SessionSheet> session;
};

/** The session that end ended, from the unit's history (newest first): its start, its writes. */
report::SessionSheet sessionOf(const QList<records::UnitRecord>& history,
                               const records::UnitRecord& end) {
    report::SessionSheet session;
    session.end = end.time;
    session.window = sessionEndText(*end.sessionEnd);
    for (const records::UnitRecord& r : history) {
        if (r.number == end.session) {
            session.start = r.time;
        } else if (r.session == end.session && r.command == records::kWindowWriteCommand) {
            report::WindowWrite write{r.time, outcomeText(r.outcome), {}};
            for (const records::ChangedField& field : r.changedFields) {
                write.changes << QStringLiteral("%1 %2 → %3")
                                     .arg(records::escapedText(field.name),
                                          records::escapedText(field.oldText),
                                          records::escapedText(field.newText));
            }
            session.writes.prepend(write);
        }
    }
    return session;
}

/** The unit's newest tuning in its history (newest first), from `from` to `to` when given. */
std::optional<Chosen> newestTuning(const QList<records::UnitRecord>& history,
                                   const QDateTime& from = {}, const QDateTime& to = {}) {
    for (const records::UnitRecord& r : history) {
        if (isTuning(r) && (!from.isValid() || (r.time >= from && r.time <= to))) {
            if (isSessionTuning(r)) {
                return Chosen{r, sessionOf(history, r)};
            }
            return Chosen{r, std::nullopt};
        }
    }
    return std::nullopt;
}

/** One unit's page from its record: a tuning (before and after), or a block it was left with. */
report::UnitSheet sheetOf(const Chosen& chosen, const limits::RuleSet& rules,
                          const QString& limitsFile) {
    const records::UnitRecord& r = chosen.record;
    report::UnitSheet sheet;
    sheet.session = chosen.session;
    // What a record names came from outside the program; a viewer is given no control
    // character of it.
    sheet.unit = records::escapedText(r.unit);
    sheet.time = r.time;
    sheet.operatorName = records::escapedText(r.operatorName);
    sheet.bench = records::escapedText(r.host);
    sheet.cable = records::escapedText(cableOf(r));
    const TuneBlock after = toBlock(*r.blockHeld());
    curves::CurvesInput picture;
    picture.title = QStringLiteral("Unit %1").arg(sheet.unit);
    picture.series.append(curveSeries(presentBlock(after), QStringLiteral("after tuning")));
    if (isTuning(r) && r.blockBefore) {
        const TuneBlock before = toBlock(*r.blockBefore);
        for (const BlockChange& change : blockChanges(before, after)) {
            sheet.changes.append(fieldChange(change));
        }
        picture.series.append(curveSeries(presentBlock(before), QStringLiteral("before tuning")));
    } else if (isTuning(r)) {
        sheet.beforeUnknown = true;  // written with --no-backup, or the session's start read failed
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
                                   const QString& unit, Chosen& record) {
    const auto history = store.unitHistory(unit);
    if (!history.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(history.error()));
    }
    if (auto tuning = newestTuning(history.value())) {
        record = *tuning;
        return std::nullopt;
    }
    auto latest = store.latestDoneBlock(unit);
    if (!latest.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(latest.error()));
    }
    record = {latest.value(), std::nullopt};
    return std::nullopt;
}

/** Every unit's newest tuning from `from` to `to`, oldest first. */
std::optional<ExitCode> tuningsBetween(Console& console, records::RecordStore& store,
                                       const QDateTime& from, const QDateTime& to,
                                       QList<Chosen>& found) {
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
        if (auto tuning = newestTuning(history.value(), from, to)) {
            found.append(*tuning);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.record.time < b.record.time; });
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
    QList<Chosen> chosen;
    if (request.units.isEmpty()) {
        if (auto failed = tuningsBetween(console, *store, request.from, request.to, chosen)) {
            return *failed;
        }
    }
    for (const QString& unit : request.units) {
        Chosen record;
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
    input.records = records::escapedText(store->location().describe());
    input.recordsHead = head->text();
    input.batchSummary = request.batch;
    if (request.units.isEmpty()) {
        input.from = request.from;
        input.to = request.to;
    }
    for (const Chosen& record : chosen) {
        input.units.append(sheetOf(record, rules, records::escapedText(nameValue(request.limits))));
    }
    const std::optional<report::ReportFormat> format = report::reportFormat(request.out);
    if (!format) {
        return fail(console, ExitCode::Internal,
                    QStringLiteral("%1: the report is .pdf or .html").arg(shown(request.out)));
    }
    // Written as it is made, so a day's production never sits in memory whole.
    SafeFile file(request.out, QStringLiteral("the report"));
    if (FileResult opened = file.open(); !opened.ok()) {
        return fail(console, ExitCode::File, opened.error);
    }
    SafeFileDevice device(file);
    const std::optional<QString> trouble = report::writeReport(input, *format, device);
    if (trouble && !device.failed()) {
        file.discard();
        return fail(console, ExitCode::Internal, *trouble);
    }
    // After a write that failed, the commit refuses and says why.
    if (FileResult saved = file.commit(Overwrite::Replace); !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("wrote the report of %1 in %2")
                     .arg(chosen.size() == 1 ? QStringLiteral("unit ") + chosen.first().record.unit
                                             : QStringLiteral("%1 units").arg(chosen.size()),
                          shown(request.out)));
    return outputStatus(console);
}

/** --from TIME or --to TIME: an ISO 8601 time, UTC unless it names a zone. */
CliOption timeOption(const QString& name, QDateTime CliRequest::*member, const QString& help) {
    const QCommandLineOption option(name, help, QStringLiteral("TIME"));
    // The lambda captures copies, because it is stored in the returned CliOption and runs after
    // this function's locals are gone.
    const auto take = [option, name, member](const QCommandLineParser& parser,
                                             CliRequest& request) -> std::optional<QString> {
        // Leaves the request's time invalid, which is how batchOption recognises that the option
        // was not given.
        if (!parser.isSet(option)) {
            return std::nullopt;
        }
        QDateTime time = QDateTime::fromString(parser.value(option), Qt::ISODateWithMs);
        if (!time.isValid()) {
            return QStringLiteral("--%1 %2 is no time such as 2026-05-04T09:00")
                .arg(name, parser.value(option));
        }
        // Qt reads a text without a zone as local time. setTimeSpec changes the label and not the
        // clock reading, so "2026-05-04T09:00" becomes 09:00 UTC on every bench, whereas toUTC()
        // would shift it by the bench's offset. A text ending in Z or +02:00 does not have this
        // spec and is left as it is.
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
        // A unit named twice is one unit on one page, and counted once.
        QSet<QString> seen;
        QStringList distinct;
        for (const QString& unit : std::as_const(request.units)) {
            if (!seen.contains(unit)) {
                seen.insert(unit);
                distinct << unit;
            }
        }
        request.units = distinct;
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
        .usage = {usage::option(QStringLiteral("out")), usage::option(QStringLiteral("limits")),
                  usage::option(QStringLiteral("records")),
                  usage::choice(
                      {usage::optionOnce(QStringLiteral("unit")),
                       usage::sequence(
                           {usage::option(QStringLiteral("batch")),
                            usage::choice(
                                {usage::option(QStringLiteral("unit")),
                                 usage::sequence({usage::option(QStringLiteral("from")),
                                                  usage::option(QStringLiteral("to"))})})})})},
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
        .statusWords =
            {
                {ExitCode::Internal,
                 QStringLiteral("a fault of tavrel-cli itself, or the report cannot be laid out")},
                {ExitCode::File,
                 QStringLiteral("the unit records cannot be used, or hold no record of a unit or "
                                "of the batch; REPORT cannot be written")},
            },
        .paints = true,
        .run = runReport,
    };
    return command;
}

}  // namespace tavrel::cli

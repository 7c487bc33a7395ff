#include "RecordedUnits.h"

#include <algorithm>

#include "BenchIdentity.h"
#include "ConsoleReport.h"
#include "UnitReport.h"
#include "Version.h"

namespace tavrel::cli {

using records::RecordsError;

QString recordsErrorText(const RecordsError& error) {
    return QStringLiteral("records: ") + error.message;
}

ExitCode recordsStatus(const RecordsError& error) {
    switch (error.kind) {
        case RecordsError::Kind::NoStore:
            return ExitCode::NoRecords;
        case RecordsError::Kind::Tampered:
            return ExitCode::Mismatch;
        default:
            return ExitCode::File;
    }
}


std::optional<ExitCode> openUnitRecords(Console& console, const bench::RecordsOptions& options,
                                        std::unique_ptr<records::RecordStore>& store) {
    auto opened = bench::openRecords(options);
    if (!opened.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(opened.error()));
    }
    store = std::move(opened).value();
    return std::nullopt;
}

std::optional<ExitCode> recordedBlock(Console& console, records::RecordStore& store,
                                      const QString& unit, TuneBlock& block) {
    // Through the summary, which a session's end moves as any done record that holds a block.
    const auto found = store.latestDoneBlock(unit);
    if (!found.ok()) {
        return fail(console, ExitCode::File, recordsErrorText(found.error()));
    }
    block = toBlock(*found.value().blockHeld());
    return std::nullopt;
}

TuneBlock toBlock(const records::RecordedBlock& recorded) {
    TuneBlock block{};
    // std::copy does not check the destination's length, so TuneBlock must be at least as long as
    // RecordedBlock; recordCheck copies the other way and needs the reverse, hence equal lengths.
    std::copy(recorded.begin(), recorded.end(), block.begin());
    return block;
}

records::RecordOutcome checkOutcome(const limits::Verdict& verdict, const QString& limitsFile) {
    records::RecordOutcome outcome;
    if (!verdict.passed()) {
        outcome.kind = records::RecordOutcome::Kind::Failed;
        outcome.failure = QStringLiteral("outside the limits of %1").arg(limitsFile);
        outcome.cause = report::failuresOf(verdict).join(QStringLiteral("; "));
    }
    return outcome;
}

void recordCheck(Console& console, records::RecordStore& store, const QString& unit,
                 const QString& operatorName, const TuneBlock& block,
                 const limits::Verdict& verdict, const QString& limitsFile, const QDateTime& now) {
    records::UnitRecord record;
    record.time = now.toUTC();
    record.unit = unit;
    record.operatorName = operatorName.isEmpty() ? records::loginName() : operatorName;
    record.host = records::hostName();
    record.programVersion = QStringLiteral("%1.%2.%3")
                                .arg(version::kMajor)
                                .arg(version::kMinor)
                                .arg(version::kRevision);
    record.command = QStringLiteral("check");
    records::RecordedBlock recorded{};
    std::copy(block.begin(), block.end(), recorded.begin());
    record.blockBefore = recorded;
    record.outcome = checkOutcome(verdict, limitsFile);
    if (const auto appended = store.append(record); !appended.ok()) {
        console.err << "tavrel-cli: warning: the check was not recorded: "
                    << recordsErrorText(appended.error()) << '\n';
        console.err.flush();
    }
}

}  // namespace tavrel::cli

#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "BlockFile.h"
#include "CliCommand.h"
#include "Commands.h"
#include "ExitCode.h"
#include "PortArgument.h"
#include "RecordStore.h"
#include "TransferDriver.h"
#include "UnitRecords.h"

// The record every radio command leaves, whatever its outcome.
namespace tavrel::cli {

/**
 * One radio command's record: the database is opened before the radio is touched, the radio
 * end notes the blocks its transfers read and wrote, the command notes how it ended as it
 * tells it (the failure of a transfer, the findings of a refusal, a mismatch), and finish()
 * appends one record built from those values. Without records (--no-records, or a database
 * that could not be reached and is not required) it appends nothing.
 */
class CommandRecord {
public:
    CommandRecord(bench::RecordsOptions options, QString command, PortArgument port);
    ~CommandRecord();
    CommandRecord(const CommandRecord&) = delete;
    CommandRecord& operator=(const CommandRecord&) = delete;

    /**
     * Opens the records before the radio is touched. A database that cannot be used is a
     * warning and the command goes on without records, unless they are required: then the
     * command ends here with ExitCode::File.
     */
    std::optional<ExitCode> open(Console& console);

    /** The store, when open; the commands that read records before they write use it. */
    records::RecordStore* store() { return store_.get(); }
    bool recording() const { return store_ != nullptr; }

    /**
     * From the first touch of the radio until the record is kept, a signal waits: the
     * radio's transfers stop at it, and a record is never lost to it.
     */
    void holdStops(StopSignals* stop);

    /**
     * A transfer that went through with block: the first read is what the radio held before,
     * the read-back what it holds after, and a write what it was sent (what it holds when no
     * read-back follows).
     */
    void noteTransfer(const TransferOutcome& outcome, const TuneBlock& block);

    /**
     * How the command ended, as it told it; the first note stands. A transfer that failed,
     * with the words told (a stop by a signal is recorded with its phase and frames); a
     * failure no transfer made (a mismatch); the findings that refused a block; an outcome
     * of the command's own (check's verdict).
     */
    void noteTransferFailure(const TransferOutcome& outcome, const QString& told);
    void noteFailure(ExitCode code, const QString& told);
    void noteRefusal(const QStringList& findings);
    void noteOutcome(const records::RecordOutcome& outcome);

    /** A transfer was stopped by a signal and the command told so. */
    bool interruptionTold() const;

    /**
     * Appends the record of the command that ended with code; the command's exit status. A
     * failure nothing noted is recorded with the first failure the command told (a file or
     * usage error). A record that cannot be appended is a warning, unless records are
     * required: then a command that succeeded ends with ExitCode::File, so no script takes an
     * unrecorded command for a recorded one.
     */
    ExitCode finish(ExitCode code, Console& console);

    /** The record finish() appends, for a command that ended with code after told. */
    records::UnitRecord build(ExitCode code, const QString& told) const;

private:
    void note(records::RecordOutcome outcome);

    bench::RecordsOptions options_;
    QString command_;
    PortArgument port_;
    std::unique_ptr<records::RecordStore> store_;
    std::optional<TuneBlock> before_;
    std::optional<TuneBlock> after_;
    std::optional<TuneBlock> written_;
    std::optional<records::RecordOutcome> outcome_;
    std::optional<StopSignals::Deferral> heldStops_;
};

/**
 * The unit of --unit as the command line gives it: "-" is one line read from standard input
 * (a barcode scanner types the code and Enter), and so is no --unit at all when records are
 * required and standard input is a terminal. A usage error's message when no identity comes.
 */
std::optional<QString> takeUnit(bench::RecordsOptions& options, const RunSettings& settings,
                                Console& console);

/**
 * Runs a radio command's body with its record: the unit read from standard input when asked,
 * the records opened before anything else (exit 3 here when they are required and cannot be
 * used), the body with settings.record set, then the one record appended. Ctrl+C and SIGTERM
 * stay deferred until the record is kept; one that came and stopped no transfer then ends
 * the program as it would have (a second one still ends it at once).
 */
ExitCode runRecorded(
    const CliRequest& request, Console& console, const RunSettings& settings,
    const std::function<ExitCode(const CliRequest&, Console&, const RunSettings&)>& body);

/** body as a command's handler that records itself: `.run = recorded<runRead>`. */
template <CommandRun body>
ExitCode recorded(const CliRequest& request, Console& console, const RunSettings& settings) {
    return runRecorded(request, console, settings, body);
}

/** The failure of a transfer as the records word it: "no answer", "port lost", ... */
QString failureWord(const TransferOutcome& outcome);

/** The fields that differ from before to after, named and worded as show and diff do. */
QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after);

}  // namespace tavrel::cli

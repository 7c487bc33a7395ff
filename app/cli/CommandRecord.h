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
 * end notes the blocks it read and the transfer that failed, and finish() appends one record
 * with the outcome the exit status and the failure told say. Without records (--no-records,
 * or a database that could not be reached and is not required) it notes nothing and appends
 * nothing.
 */
class CommandRecord {
public:
    CommandRecord(RecordsOptions options, QString command, PortArgument port);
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

    /** A transfer of phase ended with outcome; block is what a successful read gave. */
    void noteRead(const QString& phase, const TransferOutcome& outcome, const TuneBlock& block);
    void noteWrite(const TransferOutcome& outcome);

    /**
     * Appends the record of the command that ended with code, after failure (the last failure
     * told, empty for none); the command's exit status. A record that cannot be appended is
     * a warning, unless records are required: then a command that succeeded ends with
     * ExitCode::File, so no script takes an unrecorded command for a recorded one.
     */
    ExitCode finish(ExitCode code, const QString& failure, Console& console);

private:
    RecordsOptions options_;
    QString command_;
    PortArgument port_;
    std::unique_ptr<records::RecordStore> store_;
    std::optional<TuneBlock> before_;
    std::optional<TuneBlock> after_;
    std::optional<TransferOutcome> failedTransfer_;
};

/**
 * The unit of --unit as the command line gives it: "-" is one line read from standard input
 * (a barcode scanner types the code and Enter), and so is no --unit at all when records are
 * required and standard input is a terminal. A usage error's message when no identity comes.
 */
std::optional<QString> takeUnit(RecordsOptions& options, const RunSettings& settings,
                                Console& console);

/**
 * Runs a radio command's body with its record: the unit read from standard input when asked,
 * the records opened before anything else (exit 3 here when they are required and cannot be
 * used), the body with settings.record set, then the one record appended.
 */
ExitCode runRecorded(const CliRequest& request, Console& console, const RunSettings& settings,
                     CommandRun body);

/** body as a command's handler that records itself: `.run = recorded<runRead>`. */
template <CommandRun body>
ExitCode recorded(const CliRequest& request, Console& console, const RunSettings& settings) {
    return runRecorded(request, console, settings, body);
}

/** The outcome of a command that ended with code after failure, for its record. */
records::RecordOutcome recordOutcome(ExitCode code, const QString& failure,
                                     const std::optional<TransferOutcome>& transfer);

/** The fields that differ from before to after, named and worded as show and diff do. */
QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after);

}  // namespace tavrel::cli

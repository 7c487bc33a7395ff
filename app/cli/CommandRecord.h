#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "BlockFile.h"
#include "CliCommand.h"
#include "Commands.h"
#include "ExitCode.h"
#include "Outcome.h"
#include "PortArgument.h"
#include "RecordStore.h"
#include "Recorder.h"
#include "TransferDriver.h"
#include "UnitRecords.h"

// The record every radio command leaves, whatever its outcome.
namespace tavrel::cli {

/**
 * One radio command's record, as tavrel-cli keeps it: the records are opened while the radio
 * is read (bench::Recorder; required ones before it is touched), the radio end notes the blocks its
 * transfers read and wrote, the command notes how it ended as a value (the first end noted stands)
 * together with the words it told of it, and finish() appends the one record built from that
 * outcome. Without records (--no-records, or a database that could not be reached and is not
 * required) it appends nothing. This face tells the warnings and errors and maps them to exit
 * statuses.
 */
class CommandRecord {
public:
    CommandRecord(bench::RecordsOptions options, bench::Operation operation, PortArgument port);
    ~CommandRecord();
    CommandRecord(const CommandRecord&) = delete;
    CommandRecord& operator=(const CommandRecord&) = delete;

    /**
     * Starts opening the records, to go on while the radio is read. A location where none can
     * be kept ends the command here with ExitCode::File; so does a database that cannot be
     * used when records are required, waited for here before the radio is touched. One that
     * is not required is a warning when the record is appended, and the command goes on.
     */
    std::optional<ExitCode> open(Console& console);

    /**
     * The store, once open (waiting for the open); the commands that read records before they
     * write use it.
     */
    records::RecordStore* store() { return recorder_.store(); }
    bool recording() const { return recorder_.recording(); }

    /**
     * From the first touch of the radio until the record is kept, a signal waits: the
     * radio's transfers stop at it, and a record is never lost to it.
     */
    void holdStops(StopSignals* stop);

    /**
     * How the command ended, and told the words the command made of that same end; the first
     * end noted stands. A failed transfer is noted by its result.
     */
    void note(bench::End end, const QString& told = {});
    void note(const bench::TransferResult& failed, const QString& told);
    /**
     * A bench operation's outcome, its failure told as told: the blocks it read and wrote, the
     * backup it saved, and how it ended unless an end was noted before.
     */
    void note(const bench::Outcome& outcome, const QString& told);

    /** The outcome so far. */
    const bench::Outcome& outcome() const { return outcome_; }

    /**
     * What the command prints once its record is kept (--json): called by finish() with the
     * outcome as it was kept, its record's number appended (0 when not recorded), and the
     * words told of its failure.
     */
    using KeptReport = std::function<void(const bench::Outcome& kept, const QString& told)>;
    void whenKept(KeptReport report) { report_ = std::move(report); }

    /** A transfer was stopped by a signal and the command told so. */
    bool interruptionTold() const { return outcome_.stopped(); }

    /**
     * Appends the record of the command that ended with code; the command's exit status. A
     * record that cannot be appended is a warning, unless records are required: then a
     * command that succeeded ends with ExitCode::File, so no script takes an unrecorded
     * command for a recorded one. Then the report of whenKept(), if any.
     */
    ExitCode finish(ExitCode code, Console& console);

private:
    ExitCode append(bench::Outcome& kept, ExitCode code, Console& console);

    bench::Recorder recorder_;
    bench::Outcome outcome_;
    QString told_;
    KeptReport report_;
    std::optional<StopSignals::Deferral> heldStops_;
};

/**
 * Opens recorder's records and waits for them, for a caller that uses the store from the
 * start (a session): a warning, or the exit status that ends the command before the radio is
 * touched.
 */
std::optional<ExitCode> openRecords(Console& console, bench::Recorder& recorder);

/**
 * message told on standard error as fail() tells it, and end noted in record (may be null)
 * with those words; code.
 */
ExitCode fail(Console& console, CommandRecord* record, ExitCode code, bench::End end,
              const QString& message);

/**
 * The unit of --unit as the command line gives it: "-" is one line read from standard input
 * (a barcode scanner types the code and Enter), and so is no --unit at all when records are
 * required and standard input is a terminal. A usage error's message when no identity comes.
 */
std::optional<QString> takeUnit(bench::RecordsOptions& options, const RunSettings& settings,
                                Console& console);

/**
 * Runs a radio command's body with its record: the unit read from standard input when asked,
 * the records' open started before anything else (exit 3 here when they are required and
 * cannot be used), the body with settings.record set, then the one record appended. Ctrl+C and
 * SIGTERM stay deferred until the record is kept; one that came and stopped no transfer then ends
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

/** The fields that differ from before to after, named and worded as show and diff do. */
QList<records::ChangedField> changedFields(const TuneBlock& before, const TuneBlock& after);

}  // namespace tavrel::cli

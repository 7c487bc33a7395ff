#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockFile.h"
#include "CliRequest.h"
#include "Console.h"
#include "ExitCode.h"
#include "LimitRules.h"
#include "Progress.h"
#include "SafeFile.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"
#include "TransferProgress.h"
#include "TransferTrace.h"

// What the commands that talk to the radio share: the port and its transfers, the trace of
// --trace, the checks before a write, the backup and the read-back.
namespace tavrel::cli {

class CommandRecord;

/** Where --trace may write: never over FILE or a backup, over another file only with --force. */
struct TracePlace {
    QString path;
    PathState before;  // what was at path when the command began
    bool replaces = false;
};

/** The place of the request's --trace, a refusal noted in record (may be null); the refusal's exit
 * status when it may not be written. */
std::optional<ExitCode> checkTrace(const CliRequest& request, Console& console,
                                   CommandRecord* record, TracePlace& place);

/** The radio end of a command: the serial port, the transfers, their progress and trace. */
class Radio {
public:
    /** The radio on the request's port, its progress shown as the console and --quiet allow. */
    Radio(const CliRequest& request, Console& console, const RunSettings& settings);
    ~Radio();
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;

    /** Starts the trace of --trace, if one is asked for; a file error when it cannot be written. */
    std::optional<ExitCode> startTrace(const TracePlace& place, Console& console);

    /**
     * Puts the trace in place once the command is done: over the file that was there only if
     * it still is that file. A trace that cannot be written makes a command that succeeded a
     * file error; a command that failed keeps its status.
     */
    ExitCode finish(ExitCode code, const TracePlace& place, Console& console);

    /** The transfers; the command's record, if any, notes what they read and wrote. */
    bench::TransferResult read(TuneBlock& block, bench::TransferPhase phase);
    bench::TransferResult write(const TuneBlock& block, bench::TransferPhase phase);

    /** What went wrong in a transfer on this port, ready for the technician. */
    QString text(const bench::TransferResult& transfer) const;

    /**
     * The last line of a failed transfer's message: for want of an echo or an answer, the
     * command that tells the port, the cable and the radio apart; otherwise nothing.
     */
    QString hint(const bench::TransferResult& transfer) const;

    /** The command's record, if any. */
    CommandRecord* record() const { return record_; }

private:
    bench::TransferResult noted(bench::TransferResult transfer, const TuneBlock& block);

    // Declared first: the record holds signals from before the port is touched.
    CommandRecord* record_;
    StopSignals::Deferral deferral_;
    PortArgument port_;
    SerialCommControl serial_;
    Progress progress_;
    TransferProgress view_;
    std::optional<SignalStop> stop_;
    bench::TransferTrace trace_;
    bench::TransferDriver driver_;
};

/**
 * transfer's failure on radio, after context, on standard error and in the command's record;
 * its exit status.
 */
ExitCode fail(Console& console, const Radio& radio, const bench::TransferResult& transfer,
              const QString& context);

/** Runs body with the radio of the request and its trace; the exit status. */
template <typename Body>
ExitCode withRadio(const CliRequest& request, Console& console, const RunSettings& settings,
                   Body body) {
    TracePlace place;
    if (auto refused = checkTrace(request, console, settings.record, place)) {
        return *refused;
    }
    Radio radio(request, console, settings);
    if (auto failed = radio.startTrace(place, console)) {
        return *failed;
    }
    return radio.finish(body(radio), place, console);
}

/** The checks before a write: each warning told; the findings, for refusal() later. */
std::vector<Finding> tellWarnings(Console& console, const TuneBlock& block, const QString& label);

/**
 * The refusal of a block the checks refuse and the radio's own block (radio, when it was read)
 * does not already hold, told and noted in record (may be null); nothing when --force is given
 * or nothing stands.
 */
std::optional<ExitCode> refusal(Console& console, CommandRecord* record, const CliRequest& request,
                                const std::vector<Finding>& findings, const TuneBlock& block,
                                const std::optional<TuneBlock>& radio, const QString& label);

/**
 * The refusal of a block outside the limits of --limits, told and noted in record (may be
 * null), as limitsRefusal() judges it.
 */
std::optional<ExitCode> limitsRefusal(Console& console, CommandRecord* record,
                                      const CliRequest& request, const limits::RuleSet& rules,
                                      const TuneBlock& block, const QString& label);

/** loadLimits(), its failure noted in record (may be null). */
std::optional<ExitCode> loadLimits(Console& console, CommandRecord* record, const QString& path,
                                   limits::RuleSet& rules);

/** Reads the radio's block before a write; the failure as an exit status. */
std::optional<ExitCode> readBeforeWrite(Radio& radio, Console& console, TuneBlock& previous);

/** Saves the radio's block beside file; backup receives its name. */
std::optional<ExitCode> saveRadioBackup(Console& console, const RunSettings& settings,
                                        const QString& file, const TuneBlock& previous,
                                        QString& backup);

/** Writes block, reads it back and compares; label names what was written. */
ExitCode writeAndReadBack(Radio& radio, const CliRequest& request, Console& console,
                          const TuneBlock& block, const QString& label, const QString& backup);

}  // namespace tavrel::cli

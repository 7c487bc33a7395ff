#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockFile.h"
#include "CliRequest.h"
#include "Console.h"
#include "ExitCode.h"
#include "Outcome.h"
#include "Progress.h"
#include "RadioOperations.h"
#include "SafeFile.h"
#include "TransferProgress.h"
#include "TransferTrace.h"

// What the commands that run a bench operation on the radio share: the port and the view of its
// transfers, the trace of --trace, and the words of the outcome.
namespace tavrel::cli {

class CommandRecord;

/** --json of the commands that read or write the radio. */
inline const QString kRadioJsonHelp = QStringLiteral(
    "Print how it ended as JSON, for programs: the outcome, the files, the backup and the "
    "record's number.");

/** Where --trace may write: never over FILE or a backup, over another file only with --force. */
struct TracePlace {
    QString path;
    PathState before;  // what was at path when the command began
    bool replaces = false;
};

/**
 * The place of the request's --trace; the refusal as a request or file failure, with the words
 * it is told in, when it may not be written.
 */
std::optional<bench::End> checkTrace(const CliRequest& request, TracePlace& place);

/** The exit status of an operation that ended as outcome. */
ExitCode operationStatus(const bench::Outcome& outcome);

/**
 * The command line's face of one bench operation on the radio: the link to the request's port,
 * the progress of its transfers as the console and --quiet allow, the trace of --trace, the
 * warnings and notes told as the operation goes, and the words of how it ended. label names the
 * block the operation writes in its messages.
 */
class RadioFace : public bench::OperationObserver {
public:
    RadioFace(const CliRequest& request, Console& console, const RunSettings& settings,
              QString label = {});
    ~RadioFace() override;
    RadioFace(const RadioFace&) = delete;
    RadioFace& operator=(const RadioFace&) = delete;

    /** The port and what watches the transfers, for the bench's operation. */
    const bench::RadioLink& link() const { return link_; }
    /** The label of the block written; a restore names it once it knows the record. */
    void setLabel(const QString& label) { label_ = label; }

    /**
     * A result line (what was read, written, saved): on standard output, or with --json kept
     * for the JSON report, in which it is not; it is told on standard error only when that
     * report cannot be written.
     */
    void result(const QString& text);
    /** A value of the command's own in its --json report. */
    void addJson(const QString& key, const QJsonValue& value) { json_.insert(key, value); }

    // From the first touch of the radio a signal stops the transfer between frames and the
    // command says what the radio holds; the trace starts then, after the checks of the block.
    std::optional<bench::End> touchingRadio() override;
    void closeProblem(const bench::TransferResult& transfer) override;
    void checked(const std::vector<bench::Finding>& findings) override;
    void outsideLimitsForced(const QStringList& values) override;
    void backupSaved(const QString& path) override;

    /**
     * What the technician reads of an end that every operation shares (a transfer, a file, the
     * records, a refusal, a write's read-back); empty for done and for an end only the command
     * words.
     */
    QString endText(const bench::Outcome& outcome) const;

    /**
     * The end of the command: told (the failure's words, nothing when done) on standard error,
     * the outcome noted in the command's record with those words, then the trace put in place:
     * over the file that was there only if it still is that file. A trace that cannot be written
     * makes a command that succeeded a file error; a command that failed keeps its status.
     * With --json the report is printed once the record is kept, so it names the record's
     * number; the status is the same as without.
     */
    ExitCode finish(const bench::Outcome& outcome, const QString& told, ExitCode code);
    /** finish() with the status and the words of endText(). */
    ExitCode finish(const bench::Outcome& outcome);
    /** finish() of a write, which says what it wrote when its read-back matched. */
    ExitCode finishWrite(const bench::Outcome& outcome);

private:
    QString restoreHint(const bench::Outcome& outcome) const;
    void reportWhenKept(const bench::Outcome& outcome, const QString& told);

    const CliRequest& request_;
    Console& console_;
    const RunSettings& settings_;
    QString label_;
    QString results_;   // the result lines kept for the --json report
    QJsonObject json_;  // the command's own values in it
    Progress progress_;
    TransferProgress view_;
    std::optional<SignalStop> stop_;
    std::optional<StopSignals::Deferral> deferral_;
    TracePlace trace_;
    bench::TransferTrace traceFile_;
    bench::RadioLink link_;
};

/** The command that writes the backup saved in backup back into the radio on typedPort. */
QString restoreCommand(const QString& typedPort, const QString& backup);

/**
 * For want of an echo or an answer, the last line of a failed transfer's message on the port
 * typed as typedPort: the command that tells the port, the cable and the radio apart; otherwise
 * nothing.
 */
QString doctorLine(const bench::TransferResult& transfer, const QString& typedPort);

/**
 * A read of the radio on the request's port outside a bench operation (a session reads the
 * radio at its start and its end): the progress as the console and --quiet allow, a signal
 * stopping it between frames, and the words of its failure.
 */
class Radio {
public:
    Radio(const CliRequest& request, Console& console, const RunSettings& settings);
    ~Radio();
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;

    /** Reads the radio's block into block as phase; block is untouched unless it went through. */
    bench::TransferResult read(TuneBlock& block, bench::TransferPhase phase);
    /** What went wrong in a transfer on this port, ready for the technician. */
    QString text(const bench::TransferResult& transfer) const;
    /** doctorLine() of the transfer on this port. */
    QString hint(const bench::TransferResult& transfer) const;

private:
    const PortArgument port_;
    // The record, if any, first holds signals until it is kept; then the radio's own hold.
    StopSignals::Deferral deferral_;
    Progress progress_;
    TransferProgress view_;
    std::optional<SignalStop> stop_;
    bench::TransferWatch watch_;
};

/** The checks before a write: each warning of findings told on standard error. */
void tellWarnings(Console& console, const std::vector<bench::Finding>& findings,
                  const QString& label);

}  // namespace tavrel::cli

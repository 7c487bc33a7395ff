/*
 * Stands between the radio operations and the terminal: it decides where a trace may be written,
 * holds back stop signals, shows progress and turns the outcome into text, JSON and an exit code.
 * RadioFace serves a whole operation: its constructor sets up the link, touchingRadio must pass
 * before the transfers, warnings and results are told in between, and finish tells the end and
 * closes the trace. Radio is the smaller helper for single reads and holds signals from its
 * construction. operationStatus and endText each handle every kind of end, so a new kind needs a
 * case in both.
 */
#include "RadioSession.h"

#include <QDir>
#include <QFileInfo>

#include "BlockCompare.h"
#include "CommandRecord.h"
#include "ConsoleReport.h"
#include "FailureText.h"
#include "FileName.h"
#include "FindingText.h"
#include "OutcomeJson.h"
#include "OutcomeText.h"
#include "OutsideText.h"
#include "RecordedUnits.h"

namespace tavrel::cli {

namespace {

// Works on the text of the name alone: in /tmp/w, "a/../t.log" becomes "/tmp/w/t.log". Links are
// not followed here, so callers that care about them follow them first.
QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The file a write to path goes to, its links followed, as an absolute name.
QString writtenName(const QString& path) {
    // When the links cannot be followed, the name as given is used, so the comparison in
    // checkTrace still has something to work with.
    const LinkTarget target = followLinks(path);
    return absoluteClean(target.error.isEmpty() ? decodeFileName(target.path) : path);
}

// Marks the failure as the trace's, which endText words without "nothing written". It gives the
// exit status File, whereas requestFailed below gives Usage.
bench::End fileFailed(const QString& error) {
    return bench::FileFailed{error, bench::FileFailed::Of::Trace};
}

bench::End requestFailed(const QString& error) { return bench::RequestFailed{error}; }

// Overloaded lambdas for std::visit.
template <class... Ts>
struct Cases : Ts... {
    using Ts::operator()...;
};

}  // namespace

// Returns nothing when the run may go on, with or without a trace, and otherwise the end that
// refuses it. The refusals that --force cannot lift come first: FILE itself, a backup, or a file
// the size of a block. Only after them is --force considered, so it cannot be used to write over
// any of these. On the way, place is filled with the path, its state now and whether the trace
// replaces a file; finish uses these later.
std::optional<bench::End> checkTrace(const CliRequest& request, TracePlace& place) {
    place.path = request.trace;
    if (place.path.isEmpty()) {
        return std::nullopt;
    }
    // This state is kept, because finish compares it with the path again before it replaces
    // anything.
    place.before = inspectPath(place.path);
    // What the trace may replace is decided on the file its name leads to, so that no other
    // name or link for a block file or a backup lets it through.
    const LinkTarget target = followLinks(place.path);
    if (!target.error.isEmpty()) {
        return fileFailed(target.error);
    }
    const QString leadsTo = absoluteClean(decodeFileName(target.path));
    // Two tests are needed. The first recognises one existing file under two names; the second
    // compares the names both paths lead to and so also works for a FILE that does not exist yet.
    if (!request.file.isEmpty() && (place.before.sameFileAs(inspectPath(request.file)) ||
                                    leadsTo == writtenName(request.file))) {
        return requestFailed(
            QStringLiteral("--trace %1 is FILE itself; a trace never replaces the block "
                           "file")
                .arg(shown(place.path)));
    }
    // The name as typed is tested first and the name it leads to afterwards, so a link is refused
    // if either end is named like a backup.
    if (isBackupName(QFileInfo(place.path).fileName())) {
        return requestFailed(
            QStringLiteral("--trace %1 is a backup; a trace never replaces a backup")
                .arg(shown(place.path)));
    }
    if (isBackupName(QFileInfo(leadsTo).fileName())) {
        return requestFailed(QStringLiteral("--trace %1 is a backup: it leads to %2; a trace never "
                                            "replaces a backup")
                                 .arg(shown(place.path), shown(decodeFileName(target.path))));
    }
    // The size alone decides here, whatever the file is called, so a block file under an unusual
    // name is protected too.
    if (place.before.kind == PathState::Kind::Regular &&
        place.before.size == layout::kTuneBlockLength) {
        return requestFailed(
            QStringLiteral("--trace %1 holds %2 bytes, as a block file does; a trace "
                           "never replaces a block file")
                .arg(shown(place.path))
                .arg(layout::kTuneBlockLength));
    }
    switch (place.before.kind) {
        case PathState::Kind::Missing:
            break;
        case PathState::Kind::Regular:
            if (!request.force) {
                return fileFailed(
                    QStringLiteral("cannot write the trace: %1 exists; give --force to "
                                   "replace it")
                        .arg(shown(place.path)));
            }
            // Allows finish to replace the file, provided it is still the one inspected above.
            place.replaces = true;
            break;
        case PathState::Kind::Unknown:
            return fileFailed(QStringLiteral("cannot write the trace %1: %2")
                                  .arg(shown(place.path), place.before.reason));
        case PathState::Kind::Directory:
        case PathState::Kind::Other:
            return fileFailed(QStringLiteral("cannot write the trace: ") +
                              notRegularText(place.path, place.before.kind));
    }
    // A link whose target does not exist counts as Missing in the switch, yet the link itself is
    // there, so --force is asked for here as well. replaces stays false on this way out, and
    // finish will then not write over a file that has appeared at the target meanwhile.
    if (place.before.kind == PathState::Kind::Missing && place.before.symlink) {
        if (!request.force) {
            return fileFailed(QStringLiteral("cannot write the trace: %1 exists; give --force to "
                                             "replace it")
                                  .arg(shown(place.path)));
        }
        // A link to no file yet: the trace becomes the file it names, which must still be
        // missing when the trace is put in place; the link stays.
        place.path = decodeFileName(target.path);
    }
    return std::nullopt;
}

// Maps each kind of end to the exit code. A failed transfer and a stopped one both take theirs
// from the transfer, so the cause of the failure decides and not the operation that was running.
ExitCode operationStatus(const bench::Outcome& outcome) {
    return std::visit(
        Cases{[](const bench::Done&) { return ExitCode::Ok; },
              [](const bench::Refused&) { return ExitCode::Refused; },
              [](const bench::TransferFailed& failed) { return transferStatus(failed.transfer); },
              [](const bench::Stopped& stopped) { return transferStatus(stopped.transfer); },
              [](const bench::Mismatch&) { return ExitCode::Mismatch; },
              [](const bench::FileFailed&) { return ExitCode::File; },
              [](const bench::RequestFailed&) { return ExitCode::Usage; },
              [](const bench::RecordsFailed& failed) {
                  // A record changed since it was written (Tampered) is a mismatch, and so on.
                  return failed.in == bench::RecordsFailed::In::Lookup ? recordsStatus(failed.error)
                                                                       : ExitCode::File;
              },
              [](const bench::OutOfLimits&) { return ExitCode::OutOfLimits; },
              [](const bench::Fault&) { return ExitCode::Internal; }},
        outcome.end);
}

// Prepares the link but touches neither the radio nor the trace; that waits for touchingRadio.
// view_ is built on progress_, so progress_ has to be declared before it in the class.
RadioFace::RadioFace(const CliRequest& request, Console& console, const RunSettings& settings,
                     QString label)
    : request_(request),
      console_(console),
      settings_(settings),
      label_(std::move(label)),
      progress_(console.err, Progress::styleFor(console.terminal, request.quiet)),
      view_(progress_) {
    link_.port = {request.port.number, request.port.devicePath, request.port.describe()};
    // The link points into this object, at view_ here and at stop_ and traceFile_ later, so the
    // object must stay where it is for as long as the link is used.
    link_.watch.observer = &view_;
    link_.watch.watchdogMs = settings.watchdogInterval;
    // Without stop signals in the settings, stop_ stays empty and the link's stop pointer is left
    // as it was.
    if (settings.stop != nullptr) {
        stop_.emplace(*settings.stop);
        link_.watch.stop = &*stop_;
    }
}

RadioFace::~RadioFace() = default;

// To be called just before the first transfer. A result means the operation must end with it and
// leave the radio alone; nothing means it may go on. The trace is checked first, so a refused
// trace ends the run before signals are held or a file is opened.
std::optional<bench::End> RadioFace::touchingRadio() {
    if (std::optional<bench::End> refused = checkTrace(request_, trace_)) {
        return refused;
    }
    // The record, if any, first holds signals until it is kept; then the radio's own hold.
    if (settings_.record != nullptr) {
        settings_.record->holdStops(settings_.stop);
    }
    // Kept in a member, so the hold goes on after this function returns and covers the transfers
    // that follow.
    deferral_.emplace(settings_.stop);
    if (trace_.path.isEmpty()) {
        return std::nullopt;
    }
    QString error;
    // The trace is opened before any transfer, so a place that cannot be written is found while
    // the radio is still untouched.
    if (!traceFile_.open(trace_.path, error)) {
        return fileFailed(error);
    }
    // The operation reads the link's trace when it makes its transfers, just after this.
    link_.watch.trace = &traceFile_;
    return std::nullopt;
}

// Goes through progress_ and not straight to the stream, so that a bar being drawn is moved below
// the warning and not broken by it. It does not affect the exit code.
void RadioFace::closeProblem(const bench::TransferResult& transfer) {
    progress_.note(QStringLiteral("warning: ") + transfer.closeProblem);
}

// Only the warnings are told here; findings that refuse the write are worded by endText.
void RadioFace::checked(const std::vector<bench::Finding>& findings) {
    tellWarnings(console_, findings, label_);
}

void RadioFace::outsideLimitsForced(const QStringList& values) {
    console_.err << "tavrel-cli: warning: " << label_ << " is outside the limits of "
                 << shown(request_.limits) << ", written all the same (--force):\n";
    for (const QString& value : values) {
        console_.err << "  " << value << '\n';
    }
    // Without this the warning could wait in the stream's buffer while the write is already
    // running.
    console_.err.flush();
}

void RadioFace::backupSaved(const QString& path) {
    result(QStringLiteral("saved the radio's block in %1").arg(shown(path)));
}

// With --json the line is not printed but collected in results_, so that it does not mix with the
// report. reportWhenKept takes the collected text along in case the report cannot be written.
void RadioFace::result(const QString& text) {
    if (request_.json) {
        results_ += text + QLatin1Char('\n');
    } else {
        say(console_, text);
    }
}

// The command is meant to be pasted into a shell. The backup is quoted here, but the port must
// come in as typed() gives it: "COM33 (/dev/ttyUSB0)", the form for messages, would not be one
// word to the shell.
QString restoreCommand(const QString& typedPort, const QString& backup) {
    return QStringLiteral("tavrel-cli write --port %1 %2").arg(typedPort, quoted(backup));
}

// Empty when no backup was made. The text starts with a line break because it follows another
// sentence; the mismatch text in endText, which already ends in a separator, cuts that break off
// with mid(1).
QString RadioFace::restoreHint(const bench::Outcome& outcome) const {
    return outcome.backup.isEmpty()
               ? QString()
               : QStringLiteral("\nThe radio's previous block is in %1; \"%2\" puts it back.")
                     .arg(shown(outcome.backup),
                          restoreCommand(request_.port.typed(), outcome.backup));
}

// Words how the operation ended. An empty text means that there is nothing to tell here, as for
// Done, OutOfLimits and Fault, and finish then prints no message even if the exit code is not Ok.
QString RadioFace::endText(const bench::Outcome& outcome) const {
    const auto hint = [&](const bench::TransferResult& transfer) {
        return doctorLine(transfer, request_.port.typed());
    };
    // The phase decides what may be said of the radio. Up to the backup nothing has been written;
    // from the write on, the radio may have changed, and the hint for putting the backup back is
    // added.
    const auto transferEnd = [&](const bench::TransferResult& transfer) -> QString {
        const QString text = transferText(transfer, request_.port.describe());
        switch (transfer.phase) {
            case bench::TransferPhase::Read:
                // A check reads the radio in the same phase as a read, so the operation has to
                // tell the two apart.
                return (outcome.operation == bench::Operation::Check
                            ? QStringLiteral("check failed: ")
                            : QStringLiteral("read failed: ")) +
                       text + hint(transfer);
            case bench::TransferPhase::Verify:
                return QStringLiteral("verify failed: ") + text + hint(transfer);
            case bench::TransferPhase::Backup:
                return QStringLiteral(
                           "nothing written: reading the radio for the backup failed: ") +
                       text + hint(transfer);
            case bench::TransferPhase::Write: {
                // The number of frames in a full block, against which framesSent is told. If it
                // were 32 and 5 had gone out, the text would be "write failed after 5 of 32 write
                // frames went out". An interrupted transfer is tested first, so it gets the
                // cautious wording even if no frame was sent.
                const int frames = layout::kTuneBlockLength / layout::kBlockLength;
                // A stop by a signal tells the frames itself.
                const QString head =
                    transfer.interrupted()
                        ? QStringLiteral("write failed; the radio may hold part of %1: ")
                              .arg(label_)
                    : transfer.framesSent == 0
                        ? QStringLiteral(
                              "write failed and nothing was written, 0 of %1 write frames "
                              "went out: ")
                              .arg(frames)
                        : QStringLiteral(
                              "write failed after %1 of %2 write frames went out; the radio "
                              "may hold part of %3: ")
                              .arg(transfer.framesSent)
                              .arg(frames)
                              .arg(label_);
                return head + text + restoreHint(outcome) + hint(transfer);
            }
            case bench::TransferPhase::ReadBack:
                return QStringLiteral(
                           "the write went through but its read-back failed, so it is not "
                           "verified: ") +
                       text + restoreHint(outcome) + hint(transfer);
        }
        return text;
    };
    return std::visit(
        Cases{[](const bench::Done&) { return QString(); },
              [&](const bench::Refused& refused) {
                  // One indented line for each finding. Only the limits case uses this text;
                  // calibration joins its findings into one sentence, and the checks are worded by
                  // findingLines.
                  QString lines;
                  for (const QString& finding : refused.findings) {
                      lines += QStringLiteral("  ") + finding + QLatin1Char('\n');
                  }
                  // Limits and Calibration return their own texts. Checks leaves the switch and is
                  // worded below, where the advice depends on what was read from the radio.
                  switch (refused.by) {
                      case bench::Refused::By::Limits:
                          return QStringLiteral(
                                     "nothing written: %1 is outside the limits of %2:\n%3"
                                     "Give --force to write it all the same.")
                              .arg(label_, shown(request_.limits), lines);
                      case bench::Refused::By::Calibration:
                          return QStringLiteral(
                                     "nothing written: %1 is refused:\n  refused: %2\n"
                                     "Check that the radio is unit %3; give --force to write "
                                     "the record all the same.")
                              .arg(label_, refused.findings.join(QLatin1Char(' ')),
                                   records::escapedText(request_.records.unit));
                      case bench::Refused::By::Checks:
                          break;
                  }
                  // The outcome carries the findings as plain text, so they are made into refusing
                  // findings again for findingLines to set out. The advice after them depends on
                  // outcome.before: with the radio's earlier block at hand it can say that the
                  // radio does not hold these bytes; without it, it can only suggest leaving out
                  // --no-backup.
                  std::vector<bench::Finding> standing;
                  for (const QString& finding : refused.findings) {
                      standing.push_back({bench::Finding::Kind::Refused, finding, {}});
                  }
                  return QStringLiteral("nothing written: %1 is refused:\n").arg(label_) +
                         findingLines(standing) +
                         (outcome.before
                              ? QStringLiteral(
                                    "The radio does not hold these bytes now; give --force to "
                                    "write them all the same.")
                              : QStringLiteral(
                                    "Give --force to write them all the same, or leave out "
                                    "--no-backup: a radio that already holds these bytes takes "
                                    "them back."));
              },
              [&](const bench::TransferFailed& failed) { return transferEnd(failed.transfer); },
              [&](const bench::Stopped& stopped) { return transferEnd(stopped.transfer); },
              [&](const bench::Mismatch& mismatch) {
                  // A verify words its own difference; this is a write's read-back.
                  return QStringLiteral(
                             "the radio did not take the write: its block differs from %1 "
                             "after writing; ")
                             .arg(label_) +
                         mismatchReport(mismatch.expected, mismatch.found) +
                         restoreHint(outcome).mid(1);
              },
              [](const bench::FileFailed& failed) {
                  // Only a failed backup is sure to have come before the write, so only then does
                  // the text say that nothing was written.
                  return failed.of == bench::FileFailed::Of::Backup
                             ? QStringLiteral("nothing written: ") + failed.error
                             : failed.error;
              },
              [](const bench::RequestFailed& failed) { return failed.error; },
              [](const bench::RecordsFailed& failed) {
                  // A failure of the record itself brings its own message; one from the lookup has
                  // to be worded first.
                  return QStringLiteral("nothing written: ") +
                         (failed.in == bench::RecordsFailed::In::Record
                              ? failed.error.message
                              : recordsErrorText(failed.error));
              },
              [](const bench::OutOfLimits&) { return QString(); },
              [](const bench::Fault&) { return QString(); }},
        outcome.end);
}

// Ends the run in a fixed order: the failure is told, the record notes the outcome, the JSON
// report is made or handed on, and the trace is closed last. The code passed in is returned unless
// closing the trace fails after a success.
ExitCode RadioFace::finish(const bench::Outcome& outcome, const QString& told, ExitCode code) {
    if (code != ExitCode::Ok && !told.isEmpty()) {
        fail(console_, code, told);
    }
    if (settings_.record != nullptr) {
        settings_.record->note(outcome, told);
    }
    // verify and check print a JSON report of their own, of the blocks or the rules they judge.
    if (request_.json && outcome.operation != bench::Operation::Verify &&
        outcome.operation != bench::Operation::Check) {
        reportWhenKept(outcome, told);
    }
    // No trace was asked for, or the run was refused before one was opened.
    if (!traceFile_.isOpen()) {
        return code;
    }
    // Taken away before the file is closed, so that the link is not left pointing at a closed
    // trace.
    link_.watch.trace = nullptr;
    // The path is inspected again, because the transfers took time. If it no longer leads to the
    // file that --force was given for, the trace is put in place without replacing anything, and a
    // file that came there meanwhile survives.
    const bool replace = trace_.replaces && inspectPath(trace_.path).sameFileAs(trace_.before);
    const FileResult closed = traceFile_.close(replace ? Overwrite::Replace : Overwrite::Never);
    if (closed.ok()) {
        return code;
    }
    const ExitCode failed =
        fail(console_, settings_.record, ExitCode::File,
             bench::FileFailed{closed.error, bench::FileFailed::Of::Trace}, closed.error);
    // The operation's own failure counts for more than the trace's: after a Mismatch the code
    // stays Mismatch, while Ok becomes File. The trace's error is told in both cases.
    return code == ExitCode::Ok ? failed : code;
}

// Prints the JSON report, at once when there is no record. With a record it is handed over to be
// called once the record is kept, and is then made from the outcome and text the record passes in,
// which may differ from those given here.
void RadioFace::reportWhenKept(const bench::Outcome& outcome, const QString& told) {
    const RadioReportFacts facts{
        request_.port.typed(), request_.port.device(), request_.file, request_.records.unit,
        outcome.backup.isEmpty() ? QString()
                                 : restoreCommand(request_.port.typed(), outcome.backup)};
    // The report may run after this object is gone, so it captures copies of the facts, the extra
    // JSON and the results. The console is the exception: it is held by reference and has to
    // outlive the report.
    Console& console = console_;
    const auto report = [&console, facts, extra = json_, results = results_](
                            const bench::Outcome& kept, const QString& keptTold) {
        QJsonObject json = radioReportJson(kept, keptTold, facts);
        // The extra values go in after the common ones, so one with the same key replaces the
        // common value.
        for (auto value = extra.begin(); value != extra.end(); ++value) {
            json.insert(value.key(), value.value());
        }
        printJson(console, json);
        // Output that is gone takes the JSON, not the results: a backup's name is told on
        // standard error at the end.
        if (outputStatus(console) != ExitCode::Ok && !results.isEmpty()) {
            keepVerdict(console, results);
        }
    };
    if (settings_.record != nullptr) {
        settings_.record->whenKept(report);
    } else {
        report(outcome, told);
    }
}

ExitCode RadioFace::finish(const bench::Outcome& outcome) {
    return finish(outcome, endText(outcome), operationStatus(outcome));
}

ExitCode RadioFace::finishWrite(const bench::Outcome& outcome) {
    // The result is told before finish is called, because with --json finish copies the collected
    // results into the report; a line added afterwards would be missing from it.
    if (outcome.done()) {
        result(
            QStringLiteral("wrote %1 into %2; the read-back matches all %3 bytes")
                .arg(label_, request_.port.describe(), QString::number(layout::kTuneBlockLength)));
    }
    return finish(outcome);
}

// Points to the doctor command only when nothing came back or just the echo did; for other causes
// it is empty. The text brings its own line break and indent, so it can be added to any message.
QString doctorLine(const bench::TransferResult& transfer, const QString& typedPort) {
    return transfer.cause() == LinkFailure::Cause::NoEcho ||
                   transfer.cause() == LinkFailure::Cause::EchoOnly
               ? QStringLiteral("\n  ") + bench::doctorHint(typedPort)
               : QString();
}

namespace {

// The record, if any, holds signals from before the radio's own hold.
StopSignals* holdingStops(const RunSettings& settings) {
    // Called while Radio's deferral_ is being built, so that the record's hold is in place before
    // the radio's own begins. In the constructor's body it would come too late.
    if (settings.record != nullptr) {
        settings.record->holdStops(settings.stop);
    }
    return settings.stop;
}

}  // namespace

// Unlike RadioFace, this holds signals from its construction until it is destroyed, and it sets up
// no trace.
Radio::Radio(const CliRequest& request, Console& console, const RunSettings& settings)
    : port_(request.port),
      deferral_(holdingStops(settings)),
      progress_(console.err, Progress::styleFor(console.terminal, request.quiet)),
      view_(progress_) {
    // The watch points at this object's own members, so it must not outlive the object or be used
    // after a move.
    watch_.observer = &view_;
    watch_.watchdogMs = settings.watchdogInterval;
    if (settings.stop != nullptr) {
        stop_.emplace(*settings.stop);
        watch_.stop = &*stop_;
    }
}

Radio::~Radio() = default;

// Fills block only when the read succeeded; after a failure the caller's block is as it was and
// the result says why. A problem in closing the port after a good read is only a warning.
bench::TransferResult Radio::read(TuneBlock& block, bench::TransferPhase phase) {
    const bench::RadioRead read =
        bench::readRadio({port_.number, port_.devicePath, port_.describe()}, watch_, phase);
    if (!read.ok()) {
        return read.transfer;
    }
    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (!read.transfer.closeProblem.isEmpty()) {
        progress_.note(QStringLiteral("warning: ") + read.transfer.closeProblem);
    }
    block = *read.block;
    return read.transfer;
}

QString Radio::text(const bench::TransferResult& transfer) const {
    return transferText(transfer, port_.describe());
}

// Takes the port in the form a shell accepts, because the hint holds a command; text() above uses
// the form meant for people.
QString Radio::hint(const bench::TransferResult& transfer) const {
    return doctorLine(transfer, port_.typed());
}

// Leaves out the findings that refuse the write, since those are told as the reason for the
// refusal and would otherwise appear twice.
void tellWarnings(Console& console, const std::vector<bench::Finding>& findings,
                  const QString& label) {
    for (const bench::Finding& finding : findings) {
        if (!finding.refused()) {
            console.err << "tavrel-cli: warning: " << label << ": " << finding.text << '\n';
        }
    }
    console.err.flush();
}

}  // namespace tavrel::cli

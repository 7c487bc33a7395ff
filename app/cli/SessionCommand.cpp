// tavrel-cli session: one unit tuned in the window, with what it came with, every write the
// window made and what it left with kept in the unit records.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <csignal>

#include "BlockCompare.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FailureText.h"
#include "LimitsCheck.h"
#include "OutcomeText.h"
#include "PortInfo.h"
#include "PortMapping.h"
#include "RadioSession.h"
#include "Recorder.h"
#include "SessionRecords.h"
#include "UnitReport.h"
#include "WindowProcess.h"
#include "WindowReport.h"

namespace tavrel::cli {

namespace {

// Reads a unit's block before and after the window runs on it and turns both reads, and each
// transfer the window reports, into one chain of records. runSession does the checks that need no
// radio once, puts their results in a SessionPlan and calls tuneUnit for each unit. tuneUnit must
// keep its order: open the records, read and save the block, append the start record, run the
// window, read again, append the end record. SessionBook is shared by all these steps and
// remembers whether an append failed, which can change the exit status at the end. The small
// functions before tuneUnit turn events and process endings into text and record values.
const char kDescription[] =
    "Tunes one unit in the window, with every step kept in the unit records. Reads the\n"
    "radio on PORT, the block the unit came with, saves it in the current folder as\n"
    "UNIT.came-YYYYMMDD-HHMMSS.bin and records the session's start; with --limits it prints\n"
    "the verdict on that block, for information. Then it starts the window on PORT (PORT must\n"
    "have a COM number) and records every read and write the window makes, as it makes\n"
    "them. When the window ends, however it ends, it reads the radio again, the block the\n"
    "unit leaves with, and records the session's end: the fields changed from start to end,\n"
    "the verdict, the window's writes, the duration and how the window ended; it prints the\n"
    "changes, the verdict and the command that puts back what the unit came with.\n"
    "Ctrl+C or SIGTERM asks the window to close as its close box would (a running transfer\n"
    "stops between frames), then the end read runs; a second one ends at once. With\n"
    "--repeat it asks for the next unit after each one, until an empty line. The exit\n"
    "status is 0 when the end read succeeded and every limit passes (or no --limits), 8 when\n"
    "a limit fails; a start read that fails gives its status and opens no window.";

// A unit's identity in a file name: it comes from a scanner or a keyboard, so nothing in it may
// lead the file elsewhere (a '/' or a leading '.' or '-'); the records keep it as typed.
QString fileStem(const QString& unit) {
    // Different units can give the same stem: "A/1" and "A_1" both become "A_1". That loses no
    // file, because saveCameWith moves on to another name when one is taken.
    QString stem;
    // The cut to 64 characters comes before the replacement, and each character gives exactly one,
    // so the stem is never longer than 64.
    for (const QChar c : unit.left(64)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-') || c == QLatin1Char('_') ||
                           c == QLatin1Char('.') || c == QLatin1Char('+');
        stem += plain ? c : QLatin1Char('_');
    }
    // The check runs on the finished stem, where '/' is already '_': "../x" is ".._x" here and
    // leaves as "_._x".
    if (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char('-'))) {
        stem.replace(0, 1, QLatin1Char('_'));
    }
    return stem;
}

// The first try has no suffix and later ones count from 2, so unit A7 gives "A7.came-STAMP.bin",
// then "A7.came-STAMP-2.bin", with STAMP made from when.
QString cameWithName(const QString& unit, const QDateTime& when, int sequence) {
    const QString suffix = sequence == 1 ? QString() : QStringLiteral("-%1").arg(sequence);
    return QStringLiteral("%1.came-%2%3.bin")
        .arg(fileStem(unit), when.toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix);
}

// What the unit came with, beside the technician, never over a file already there.
FileResult saveCameWith(const QString& unit, const QDateTime& when, const TuneBlock& block,
                        QString& path) {
    // Only a name already taken leads to another try. Success and every other failure return at
    // once, so a folder that cannot be written does not loop. The time stays the same for all
    // tries, and path is left at the last name tried, which the caller shows and quotes.
    for (int sequence = 1;; ++sequence) {
        path = cameWithName(unit, when, sequence);
        FileResult saved = saveBlock(path, block, Overwrite::Never);
        if (!saved.exists) {
            return saved;
        }
    }
}

// Parts of a second are dropped, not rounded: 59999 ms gives "59 s", 60000 gives "1 min 0 s" and
// 125000 gives "2 min 5 s". Minutes are not turned into hours, so an hour reads "60 min 0 s".
QString duration(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

/** The port number the window opens for PORT; nothing when PORT has none. */
std::optional<int> windowPortNumber(const PortArgument& port) {
    // A port given as a number is passed on as it is; only a device path has to be looked up, and
    // that lookup is what can give nothing.
    if (!port.isDevicePath()) {
        return port.number;
    }
    return portNumberOf(port.devicePath);
}

// Filled by runSession before the first unit and passed on as const, so all the units of a
// --repeat run use the same window program, port and rules.
struct SessionPlan {
    QString window;
    int portNumber = 0;
    limits::RuleSet rules;
};

/** The session's records as they are appended: a warning for each one lost. */
class SessionBook {
public:
    // Both arguments are held as references, so the console and the recorder must outlive the
    // book.
    SessionBook(Console& console, bench::Recorder& recorder)
        : console_(console), recorder_(recorder) {}

    /** Appends record when the records are kept; its number, 0 when it was not appended. */
    qint64 keep(const records::UnitRecord& record) {
        // No store means that records are not being kept, which is not a loss: lost_ stays false
        // and no warning is printed.
        records::RecordStore* store = recorder_.store();
        if (store == nullptr) {
            return 0;
        }
        records::RecordsResult<records::UnitRecord> stored = bench::appendRecord(*store, record);
        if (!stored.ok()) {
            // Never reset, so one failed append marks the whole session even when later ones
            // succeed.
            lost_ = true;
            console_.err << "tavrel-cli: warning: not recorded: " << stored.error().message << '\n';
            console_.err.flush();
            return 0;
        }
        return stored.value().number;
    }

    /**
     * With --records-required a session some of whose records were lost ends as a file error
     * when it would have succeeded, so no script takes it for a recorded one.
     */
    ExitCode status(ExitCode code) {
        // Only Ok is replaced. A code that already tells of a failure, such as OutOfLimits, is
        // returned unchanged, so the more telling status is not hidden by the file error.
        if (!lost_ || !recorder_.options().required || code != ExitCode::Ok) {
            return code;
        }
        return fail(console_, ExitCode::File,
                    QStringLiteral("--records-required and this session was not wholly "
                                   "recorded"));
    }
    bool lost() const { return lost_; }

private:
    // References to objects of the caller; the book owns neither.
    Console& console_;
    bench::Recorder& recorder_;
    bool lost_ = false;
};

// One line on the terminal for each transfer the window reports.
QString eventLine(const session::WindowEvent& event, const std::vector<BlockChange>& changes,
                  int writes) {
    using session::WindowEvent;
    const bool write = event.kind == WindowEvent::Kind::Write;
    // The number of frames in a whole transfer, used as the total in "after 2 of N frames".
    const int frames = layout::kTuneBlockLength / layout::kBlockLength;
    switch (event.ending) {
        case WindowEvent::Ending::Done:
            if (!write) {
                return QStringLiteral("the window read the radio's block");
            }
            if (changes.empty()) {
                return QStringLiteral("the window's write %1 went through; no field changed")
                    .arg(writes);
            }
            return QStringLiteral("the window's write %1 went through:\n").arg(writes) +
                   changeLines(changes).chopped(1);
        case WindowEvent::Ending::Failed:
            // The message goes in with the last arg call. Each call replaces the lowest marker
            // left in the text, so a "%1" inside the message cannot catch one of the other values.
            return QStringLiteral("the window's %1 failed after %2 of %3 frames: %4")
                .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                .arg(event.frames)
                .arg(frames)
                .arg(event.message);
        case WindowEvent::Ending::Cancelled:
            return QStringLiteral("the window's %1 was cancelled after %2 of %3 frames")
                .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                .arg(event.frames)
                .arg(frames);
        case WindowEvent::Ending::Interrupted:
            return QStringLiteral(
                       "the window's %1 was stopped by the window's end after %2 of "
                       "%3 frames")
                .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                .arg(event.frames)
                .arg(frames);
    }
    // Reached only by a value outside the four endings, since each case above returns.
    return {};
}

// How the window's process ended, as the records keep it.
struct WindowEnding {
    records::WindowEnd how = records::WindowEnd::Closed;
    int code = 0;
};

// Sorts the ending by who caused it: Closed for status 0, Stopped when this session asked for the
// close, Killed for a signal sent from elsewhere, and Crashed for the rest. What code holds
// depends on the kind, so windowEndText has to read the two together.
WindowEnding windowEnding(const ProcessEnd& end, bool askedToClose, int sessionSignal) {
    using records::WindowEnd;
    if (end.exited) {
        if (end.status == 0) {
            return {WindowEnd::Closed, 0};
        }
        // The window ends with 128 plus the number of a signal it took as a close request.
        if (end.status == 128 + SIGINT || end.status == 128 + SIGTERM) {
            // With a request from this session, the code is the signal the session itself took.
            // Without one, it is worked out from the status: 143 less 128 gives 15, which is
            // SIGTERM.
            return askedToClose ? WindowEnding{WindowEnd::Stopped, sessionSignal}
                                : WindowEnding{WindowEnd::Killed, end.status - 128};
        }
        return {WindowEnd::Crashed, end.status};
    }
    // These four signals are the usual ways to end a process from outside. Others, such as
    // SIGSEGV, count as a crash, and so does one of these four when it came with a core dump.
    const bool ending = end.status == SIGKILL || end.status == SIGTERM || end.status == SIGINT ||
                        end.status == SIGHUP;
    if (end.coreDumped || !ending) {
        // The 128 is added so that a signal can be told from a plain exit status in the same
        // field: signal 11 is kept as 139, and windowEndText takes the 128 off again.
        return {WindowEnd::Crashed, 128 + end.status};
    }
    return {WindowEnd::Killed, end.status};
}

QString windowEndText(const WindowEnding& end) {
    switch (end.how) {
        case records::WindowEnd::Closed:
            return QStringLiteral("was closed");
        case records::WindowEnd::Killed:
            return QStringLiteral("was ended by signal %1").arg(end.code);
        case records::WindowEnd::Crashed:
            // The counterpart of windowEnding: 139 reads "crashed (signal 11)", while 127, the
            // value used for a window that did not start, reads "ended with status 127".
            return end.code > 128 ? QStringLiteral("crashed (signal %1)").arg(end.code - 128)
                                  : QStringLiteral("ended with status %1").arg(end.code);
        case records::WindowEnd::Stopped:
            return QStringLiteral("was closed on %1")
                .arg(end.code == SIGINT ? QStringLiteral("Ctrl+C") : QStringLiteral("SIGTERM"));
    }
    return {};
}

// The failure of a read as the records keep it, with the words told of it.
records::RecordOutcome readFailure(const bench::TransferResult& transfer, const QString& told) {
    // The transfer result goes through a bench::Outcome so that recordOutcome can turn its end
    // into the form the records use, with told as the words.
    bench::Outcome outcome;
    outcome.endWith(transfer);
    return bench::recordOutcome(outcome.end, told);
}

// How a window's transfer ended, as the records keep it.
records::RecordOutcome eventOutcome(const session::WindowEvent& event) {
    using session::WindowEvent;
    // Needed only for an interrupted transfer, whose record names the phase it was in.
    const QString phase =
        event.kind == WindowEvent::Kind::Write ? QStringLiteral("write") : QStringLiteral("read");
    switch (event.ending) {
        case WindowEvent::Ending::Done:
            // Leaves the switch for the default outcome at the end, which stands for success here,
            // as it does in tuneUnit's start record.
            break;
        case WindowEvent::Ending::Failed:
            return {records::RecordOutcome::Kind::Failed,
                    bench::causeWord(event.cause),
                    event.message,
                    {},
                    0};
        case WindowEvent::Ending::Cancelled:
            return records::RecordOutcome::cancelled(event.frames,
                                                     QStringLiteral("cancelled in the window"));
        case WindowEvent::Ending::Interrupted:
            return records::RecordOutcome::interrupted(phase, event.frames,
                                                       QStringLiteral("the window was ended"));
    }
    return {};
}

// Copies no more than the block holds and no more than the event brought. A short or empty event
// leaves the remaining bytes zero, so the result alone does not show whether a whole block
// arrived; the event's ending has to be looked at as well.
TuneBlock eventBlock(const session::WindowEvent& event) {
    TuneBlock block{};
    std::copy_n(event.block.constData(), std::min<qsizetype>(event.block.size(), block.size()),
                reinterpret_cast<char*>(block.data()));
    return block;
}

// Once the records are open, each way out first hands the book a record of how far the session
// came. A failure before the window opens gives a start record with the failure in it and no end
// record; after that, both the failed and the good end read append an end record.
ExitCode tuneUnit(const CliRequest& request, Console& console, const RunSettings& settings,
                  const SessionPlan& plan) {
    const QString unit = request.records.unit;
    const bench::RecordSource source{request.port.typed(), request.port.device()};
    // Opened before the radio is touched, so a refusal here ends the command with nothing read and
    // nothing saved.
    bench::Recorder records(request.records, source, changedFields);
    if (std::optional<ExitCode> refused = openRecords(console, records)) {
        return *refused;
    }
    SessionBook book(console, records);
    // From the first touch of the radio to the end's record, a signal is a request to stop.
    StopSignals::Deferral held(settings.stop);
    // What the two reads here bring is kept in the session's own start and end records, so their
    // Radio gets settings without a record.
    RunSettings unrecorded = settings;
    unrecorded.record = nullptr;
    records::SessionRecords session(
        bench::unitRecord({}, request.records, source, {}, changedFields), changedFields);

    TuneBlock cameWith{};
    {
        // The inner braces end this Radio before the window is started, because the window works
        // on the same port. The end read makes a new one.
        Radio radio(request, console, unrecorded);
        if (bench::TransferResult read = radio.read(cameWith, bench::TransferPhase::Read);
            !read.ok()) {
            // One text serves both the record and the terminal, so the two cannot tell different
            // stories.
            const QString told = QStringLiteral("session not started: reading the radio failed: ") +
                                 radio.text(read) + radio.hint(read);
            book.keep(session.start(std::nullopt, readFailure(read, told)));
            return fail(console, transferStatus(read), told);
        }
    }
    // The file has to exist before the window can write anything, since the write command printed
    // at the end needs it to put the old block back. When it cannot be saved, the session stops
    // here.
    QString cameWithFile;
    if (FileResult saved = saveCameWith(unit, settings.now(), cameWith, cameWithFile);
        !saved.ok()) {
        const QString told =
            QStringLiteral("session not started: what the unit came with cannot be kept: ") +
            saved.error;
        // The radio was read, so the block goes into the record although its file could not be
        // written.
        book.keep(
            session.start(cameWith, bench::recordOutcome(bench::FileFailed{saved.error}, told)));
        return fail(console, ExitCode::File, told);
    }
    // Works from the inside out: the start record is built, appended, and its number handed back
    // to the session. That number is 0 when nothing was appended.
    session.started(book.keep(session.start(cameWith, {})));
    // Without --records-required a lost start record has only given its warning, and the window
    // still opens. With it, status turns the Ok passed here into the file error.
    if (book.lost() && request.records.required) {
        return book.status(ExitCode::Ok);  // no window opens for a session the records miss
    }
    say(console,
        QStringLiteral("unit %1 came with the block now in %2").arg(unit, shown(cameWithFile)));
    if (!request.limits.isEmpty()) {
        // Only printed: this verdict sets neither the outcome nor the exit code, which depend on
        // the block the unit leaves with.
        say(console, QStringLiteral("what it came with against %1, for information:\n")
                             .arg(shown(request.limits)) +
                         limits::formatVerdict(judgeBlock(plan.rules, cameWith)).chopped(1));
    }

    say(console,
        QStringLiteral("tuning unit %1 in the window on %2; closing the window ends the session")
            .arg(unit, portName(plan.portNumber)));
    WindowProcess window;
    QString error;
    QElapsedTimer clock;
    // Started just before the window and read just after it ends, so the duration covers neither
    // of the two radio reads.
    clock.start();
    // A window that cannot start ends at once, as one that cannot run would: the end read
    // still tells what the unit leaves with.
    ProcessEnd ended{true, 127, false};
    if (window.start(
            plan.window,
            {QStringLiteral("--port"), portName(plan.portNumber), QStringLiteral("--report")},
            error)) {
        // Waits until the window's process has ended and meanwhile handles its report line by
        // line. The handler uses session, book and console by reference, which is sound because
        // they all live longer than this call.
        ended = window.wait(settings.stop, [&](const QByteArray& line) {
            // A line that is no event is passed over and does not end the session, so other output
            // from the window does no harm.
            const std::optional<session::WindowEvent> event = session::parseEvent(line);
            if (!event) {
                return;
            }
            const TuneBlock block = eventBlock(*event);
            const records::RecordOutcome outcome = eventOutcome(*event);
            // Taken before the session is told of this transfer, because the changes of a write
            // are shown against the block known until then.
            const std::optional<TuneBlock> before = session.known();
            const bool done = event->ending == session::WindowEvent::Ending::Done;
            if (event->kind == session::WindowEvent::Kind::Read) {
                // Only a finished read gives a block. For one that stopped early the session gets
                // nothing, not the partly filled block from eventBlock.
                book.keep(session.windowRead(done ? std::optional<TuneBlock>(block) : std::nullopt,
                                             outcome, event->time));
                say(console, eventLine(*event, {}, session.windowWrites()));
                return;
            }
            // Unlike a read, a write hands over its block whatever the ending, and the outcome
            // tells how far it came. It has to come before windowWrites() is read for the line
            // below, so that the count can include this write.
            book.keep(session.windowWrite(block, outcome, event->time));
            say(console,
                eventLine(*event,
                          before ? blockChanges(*before, block) : std::vector<BlockChange>{},
                          session.windowWrites()));
        });
    } else {
        // No return here: ended keeps its first value, which windowEnding turns into Crashed with
        // 127, and the session goes on to the end read.
        console.err << "tavrel-cli: the window " << shown(plan.window)
                    << " could not start: " << error << '\n';
        console.err.flush();
    }
    // The request is still set after the window has gone, and runSession looks at it again. stop
    // may be null, so it is tested first.
    const bool interrupted = settings.stop != nullptr && settings.stop->requested();
    const WindowEnding how =
        windowEnding(ended, window.askedToClose(), interrupted ? settings.stop->signalNumber() : 0);
    const qint64 durationMs = clock.elapsed();
    const int writes = session.windowWrites();
    say(console, QStringLiteral("the window %1 after %2 %3 in %4")
                     .arg(windowEndText(how))
                     .arg(writes)
                     .arg(writes == 1 ? QStringLiteral("write") : QStringLiteral("writes"))
                     .arg(duration(durationMs)));

    // After a stop the end read still runs, and a second signal ends everything at once.
    RunSettings ending = unrecorded;
    // The request that closed the window is still set, so a read that watched it would find itself
    // asked to stop from the beginning.
    if (interrupted) {
        ending.stop = nullptr;
    }
    TuneBlock leftWith{};
    Radio radio(request, console, ending);
    if (bench::TransferResult read = radio.read(leftWith, bench::TransferPhase::Read); !read.ok()) {
        const QString told = QStringLiteral(
                                 "the session's end read failed, so what the unit "
                                 "leaves with is not known: ") +
                             radio.text(read) + radio.hint(read);
        // The end is recorded even without a block, so how the window ended and how long it ran
        // are kept.
        book.keep(
            session.end(std::nullopt, how.how, how.code, durationMs, readFailure(read, told)));
        return fail(console, transferStatus(read), told);
    }
    // Compares the two radio reads, not the window's writes: a field changed from 10 to 12 and
    // back to 10 is not listed, though both writes have their own records.
    const std::vector<BlockChange> changes = blockChanges(cameWith, leftWith);
    say(console, changes.empty()
                     ? QStringLiteral("unit %1 leaves with the block it came with").arg(unit)
                     : QStringLiteral("unit %1 from start to end:\n").arg(unit) +
                           changeLines(changes).chopped(1));
    // Outcome and code are set apart from each other: the outcome goes into the end record, the
    // code becomes the exit status.
    records::RecordOutcome outcome;
    ExitCode code = ExitCode::Ok;
    if (!request.limits.isEmpty()) {
        const limits::Verdict verdict = judgeBlock(plan.rules, leftWith);
        say(console,
            QStringLiteral("what it leaves with against %1:\n").arg(shown(request.limits)) +
                limits::formatVerdict(verdict).chopped(1));
        if (!verdict.passed()) {
            // Kept as a check of the radio keeps its verdict.
            outcome = bench::recordOutcome(
                bench::OutOfLimits{nameValue(request.limits), report::failuresOf(verdict)}, {});
            code = ExitCode::OutOfLimits;
        }
    }
    // Comes after the limits on purpose of order: an interruption replaces an out-of-limits
    // outcome in the record, while code keeps OutOfLimits for the exit status.
    if (interrupted) {
        outcome = records::RecordOutcome::interrupted(
            records::RecordOutcome::kWindowPhase, 0,
            QStringLiteral("%1 ended the window").arg(settings.stop->signalName()));
    }
    book.keep(session.end(leftWith, how.how, how.code, durationMs, outcome));
    // With no change there is nothing to put back, so the command is left out.
    if (!changes.empty()) {
        say(console,
            QStringLiteral("\"tavrel-cli write --port %1 %2\" puts back what unit %3 came with")
                .arg(request.port.typed(), quoted(cameWithFile), unit));
    }
    // Asked only after the end record, so a loss at any point of the session, that last append
    // included, counts.
    return book.status(code);
}

// Port number, window program and limits file are checked before the loop, so a mistake in any of
// them ends the command before a unit is asked for or the radio is touched.
ExitCode runSession(const CliRequest& given, Console& console, const RunSettings& settings) {
    SessionPlan plan;
    const std::optional<int> number = windowPortNumber(given.port);
    if (!number) {
        return fail(console, ExitCode::Usage,
                    QStringLiteral("%1 has no COM number, and the window opens only %2 to %3; "
                                   "nothing was read")
                        .arg(given.port.describe(), portName(kFirstPort), portName(kLastPort)));
    }
    plan.portNumber = *number;
    const std::optional<QString> window = findWindowProgram(QCoreApplication::applicationDirPath());
    if (!window) {
        return fail(console, ExitCode::File,
                    QStringLiteral("the window program tavrel is neither beside tavrel-cli nor "
                                   "on PATH; nothing was read"));
    }
    plan.window = *window;
    if (auto failed = loadLimits(console, given.limits, plan.rules)) {
        return *failed;
    }
    // A copy, because each round of --repeat puts its own unit into it while the other options
    // stay as given.
    CliRequest request = given;
    ExitCode worst = ExitCode::Ok;
    for (bool first = true;; first = false) {
        if (!first) {
            // The prompt is only for a person at a terminal and goes to the error stream, so it
            // does not mix with the output.
            if (settings.inputIsTerminal) {
                console.err << "next unit (an empty line ends): ";
                console.err.flush();
            }
            const std::optional<QString> line = settings.readInputLine();
            // The end of the input counts as an empty line, as does a line of blanks, so a list of
            // units piped in ends the loop by itself.
            if (!line || line->trimmed().isEmpty()) {
                break;
            }
            request.records.unit = line->trimmed();
            if (std::optional<QString> error = unitError(request.records.unit)) {
                fail(console, ExitCode::Usage, QStringLiteral("next unit: ") + *error);
                // A unit that is refused does not end the loop: the status is noted and the next
                // line is read.
                worst = worst == ExitCode::Ok ? ExitCode::Usage : worst;
                continue;
            }
        } else if (std::optional<QString> error = takeUnit(request.records, settings, console)) {
            return fail(console, ExitCode::Usage, *error);
        }
        const ExitCode code = tuneUnit(request, console, settings, plan);
        // Keeps the first status that is not Ok, not the highest: if the first unit fails its
        // limits and the second cannot be read, OutOfLimits is returned.
        if (worst == ExitCode::Ok) {
            worst = code;
        }
        // tuneUnit has returned, so its Deferral is gone and the signal can now take effect. The
        // output is finished first, since the process is about to end by that signal, and no
        // further unit is asked for.
        if (settings.stop != nullptr && settings.stop->requested()) {
            finishOutput(console, worst);
            settings.stop->endByRequestedSignal();
        }
        if (!given.repeat) {
            break;
        }
    }
    return worst;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CliCommand& sessionCommand() {
    static const CliCommand command{
        .name = QStringLiteral("session"),
        .summary = QStringLiteral("tune a unit in the window, with every write it makes recorded"),
        .description = QString::fromUtf8(kDescription),
        .options = withRecording(
            {portOption(),
             limitsOption(QStringLiteral("Judge the block the unit came with and "
                                         "the block it leaves with by this file."),
                          false),
             flagOption(QCommandLineOption(QStringLiteral("repeat"),
                                           QStringLiteral("After each unit ask for the next one "
                                                          "on standard input, until an empty "
                                                          "line.")),
                        &CliRequest::repeat),
             quietOption()},
            UnitNeed::Required),
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("session")),
        .statuses = {ExitCode::Port, ExitCode::Radio, ExitCode::OutOfLimits},
        .run = runSession,
    };
    return command;
}

}  // namespace tavrel::cli

/*
 * Runs the transfers between a block file and the radio, with their checks before and after.
 * withRadio frames each command: it settles where the trace may go, sets up the port, runs the
 * command's body and puts the trace in place last. The writing commands share one path: read the
 * radio's block, refuse a bad block, save the backup, write, read back and compare. Findings are
 * collected before the refusal is decided, because bytes the radio already holds may be written
 * back. Failures return as an ExitCode with the message already told.
 */
#include "RadioCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockCompare.h"
#include "BlockEdit.h"
#include "BlockFile.h"
#include "ConsoleReport.h"
#include "FailureText.h"
#include "FieldRules.h"
#include "PortMapping.h"
#include "Progress.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"
#include "TransferTrace.h"

// The commands that talk to the radio: read, write, apply and verify.
namespace tavrel::cli {

namespace {

using cli::fail;

/** Where --trace may write: never over FILE or a backup, over another file only with --force. */
struct TracePlace {
    // Empty when no trace is asked for.
    QString path;
    PathState before;  // what was at path when the command began
    // Set only for a regular file with --force; finish() compares that file with before once more.
    bool replaces = false;
};

// Works on the text of the path: "." and ".." are resolved, symbolic links are not. The file
// therefore need not exist.
QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Decides by place and name alone, whether or not the file exists. For tune.bin it matches
// tune.backup-12345678-123456.bin in the same directory, also with a counter such as -2 before the
// ending. The base name is escaped so that a dot in it stands for itself.
bool isBackupOf(const QString& trace, const QString& file) {
    const QFileInfo traceInfo(absoluteClean(trace));
    const QFileInfo fileInfo(absoluteClean(file));
    if (traceInfo.absolutePath() != fileInfo.absolutePath()) {
        return false;
    }
    const QRegularExpression name(
        QStringLiteral("^%1\\.backup-\\d{8}-\\d{6}(-\\d+)?\\.bin$")
            .arg(QRegularExpression::escape(fileInfo.completeBaseName())));
    return name.match(traceInfo.fileName()).hasMatch();
}

// FILE and its backups are ruled out before --force is looked at, so --force cannot lift these two
// refusals. They end as Usage, trouble with the path itself as File.
std::optional<ExitCode> checkTrace(const CliRequest& request, Console& console, TracePlace& place) {
    place.path = request.trace;
    if (place.path.isEmpty()) {
        return std::nullopt;
    }
    // Kept in place for finish(), which must recognise the same file after the transfer.
    place.before = inspectPath(place.path);
    const PathState file = inspectPath(request.file);
    // The path comparison is needed besides sameFileAs() because FILE may not exist yet, as before
    // a first read.
    if (place.before.sameFileAs(file) || absoluteClean(place.path) == absoluteClean(request.file)) {
        return fail(console, ExitCode::Usage,
                    QStringLiteral("--trace %1 is FILE itself; a trace never replaces the block "
                                   "file")
                        .arg(shown(place.path)));
    }
    if (isBackupOf(place.path, request.file)) {
        return fail(console, ExitCode::Usage,
                    QStringLiteral("--trace %1 is a backup of %2; a trace never replaces a backup")
                        .arg(shown(place.path), shown(request.file)));
    }
    switch (place.before.kind) {
        case PathState::Kind::Missing:
            break;
        case PathState::Kind::Regular:
            if (!request.force) {
                return fail(console, ExitCode::File,
                            QStringLiteral("cannot write the trace: %1 exists; give --force to "
                                           "replace it")
                                .arg(shown(place.path)));
            }
            place.replaces = true;
            break;
        case PathState::Kind::Unknown:
            return fail(console, ExitCode::File,
                        QStringLiteral("cannot write the trace %1: %2")
                            .arg(shown(place.path), place.before.reason));
        case PathState::Kind::Directory:
        case PathState::Kind::Other:
            return fail(console, ExitCode::File,
                        QStringLiteral("cannot write the trace: ") +
                            notRegularText(place.path, place.before.kind));
    }
    // A symbolic link that leads to nothing counts as Missing, yet its name is taken: without
    // --force it is refused like an existing file.
    if (place.before.kind == PathState::Kind::Missing && place.before.symlink && !request.force) {
        return fail(console, ExitCode::File,
                    QStringLiteral("cannot write the trace: %1 exists; give --force to replace it")
                        .arg(shown(place.path)));
    }
    return std::nullopt;
}

/** The radio end of a command: the serial port, the transfers, their progress and trace. */
class Radio {
public:
    // Deferring the stop signals is the last step, and the destructor undoes it, so the deferral
    // lasts exactly as long as this object.
    Radio(const PortArgument& port, Console& console, const RunSettings& settings)
        : stop_(settings.stop),
          port_(port),
          progress_(console.err, console.terminal),
          driver_(serial_, port.number, port.describe(), &progress_) {
        // Empty for a port given as "COMn"; the number passed to driver_ then tells the port.
        serial_.setDevicePath(port.devicePath);
        driver_.setTiming({settings.watchdogInterval, {}});
        driver_.setStopSignals(settings.stop);
        // From here on a signal stops the transfer between frames and the command says what
        // the radio holds.
        if (stop_ != nullptr) {
            stop_->setDeferred(true);
        }
    }
    ~Radio() {
        if (stop_ != nullptr) {
            stop_->setDeferred(false);
        }
    }
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;

    /** Starts the trace of --trace, if one is asked for; a file error when it cannot be written. */
    std::optional<ExitCode> startTrace(const TracePlace& place, Console& console) {
        // The driver gets the trace only after it has been opened, so a failure here leaves the
        // driver without one.
        if (place.path.isEmpty()) {
            return std::nullopt;
        }
        QString error;
        if (!trace_.open(place.path, error)) {
            return fail(console, ExitCode::File, error);
        }
        driver_.setTrace(&trace_);
        return std::nullopt;
    }

    /**
     * Puts the trace in place once the command is done: over the file that was there only if
     * it still is that file. A trace that cannot be written makes a command that succeeded a
     * file error; a command that failed keeps its status.
     */
    ExitCode finish(ExitCode code, const TracePlace& place, Console& console) {
        // Not open means that no --trace was given, and the command's status passes through.
        if (!trace_.isOpen()) {
            return code;
        }
        // Taken from the driver before it is closed, so nothing more is recorded into a closed
        // trace.
        driver_.setTrace(nullptr);
        // The path is inspected again because a transfer lies between the check and this point. If
        // another file has taken the name meanwhile, replace is false and the trace is closed with
        // Overwrite::Never.
        const bool replace = place.replaces && inspectPath(place.path).sameFileAs(place.before);
        const FileResult closed = trace_.close(replace ? Overwrite::Replace : Overwrite::Never);
        if (closed.ok()) {
            return code;
        }
        // The message is told even when the command itself failed; only the status then remains
        // that of the command.
        const ExitCode failed = fail(console, ExitCode::File, closed.error);
        return code == ExitCode::Ok ? failed : code;
    }

    TransferOutcome read(TuneBlock& block, const QString& phase) {
        return driver_.read(block, phase);
    }
    TransferOutcome write(const TuneBlock& block, const QString& phase) {
        return driver_.write(block, phase);
    }

    /**
     * The last line of a failed transfer's message: for want of an echo or an answer, the
     * command that tells the port, the cable and the radio apart; otherwise nothing.
     */
    QString hint(const TransferOutcome& outcome) const {
        if (outcome.cause != LinkFailure::Cause::NoEcho &&
            outcome.cause != LinkFailure::Cause::EchoOnly) {
            return {};
        }
        return QStringLiteral("\n  ") + doctorHint(port_.typed());
    }

private:
    StopSignals* stop_;
    PortArgument port_;
    SerialCommControl serial_;
    Progress progress_;
    TransferTrace trace_;
    // Must stay below serial_ and progress_, which its constructor receives, and below trace_,
    // which it may point to: members are built in this order and destroyed in reverse, so the
    // driver goes first.
    TransferDriver driver_;
};

// Puts the context before the driver's message and the hint after it, and passes on the outcome's
// own code as the exit status.
ExitCode fail(Console& console, const Radio& radio, const TransferOutcome& outcome,
              const QString& context) {
    return fail(console, outcome.code, context + outcome.message + radio.hint(outcome));
}

/** Runs body with the radio of the request and its trace; the exit status. */
template <typename Body>
ExitCode withRadio(const CliRequest& request, Console& console, const RunSettings& settings,
                   Body body) {
    // The trace is checked before the Radio exists, so a refused --trace ends the command before
    // the port is set up or signals are deferred.
    TracePlace place;
    if (auto refused = checkTrace(request, console, place)) {
        return *refused;
    }
    Radio radio(request.port, console, settings);
    if (auto failed = radio.startTrace(place, console)) {
        return *failed;
    }
    // body runs to its end first, as an argument of finish(). Its failures therefore also pass
    // through finish(), and the trace of a failed transfer is still put in place.
    return radio.finish(body(radio), place, console);
}

// A read would be lost if its file could not be saved afterwards; what can be told before
// talking to the radio is told first.
FileResult checkNewFile(const QString& file, bool force) {
    const PathState there = inspectPath(file);
    switch (there.kind) {
        case PathState::Kind::Unknown:
            return {QStringLiteral("cannot write %1: %2").arg(shown(file), there.reason)};
        case PathState::Kind::Directory:
        case PathState::Kind::Other:
            return {notRegularText(file, there.kind)};
        case PathState::Kind::Regular:
        case PathState::Kind::Missing:
            break;
    }
    // Kinds that cannot be a block file have been turned away above, so --force lifts just the
    // refusal of an existing file or link.
    if (!force && (there.kind != PathState::Kind::Missing || there.symlink)) {
        return {QStringLiteral("%1 exists; give --force to replace it").arg(shown(file))};
    }
    // The directory has to exist already; it is not created. Found out now, this costs no
    // transfer.
    const QString directory = QFileInfo(file).absolutePath();
    const PathState dir = inspectPath(directory);
    if (dir.kind == PathState::Kind::Unknown) {
        return {QStringLiteral("cannot write %1: %2").arg(shown(file), dir.reason)};
    }
    if (dir.kind != PathState::Kind::Directory) {
        return {
            QStringLiteral("cannot write %1: no directory %2").arg(shown(file), shown(directory))};
    }
    return {};
}

/** The checks before a write: each warning told; the findings, for refusal() later. */
std::vector<Finding> tellWarnings(Console& console, const TuneBlock& block, const QString& label) {
    // The list is returned whole, warnings and refusals alike. Refusals are not told here, because
    // whether they stand may depend on the block the radio holds.
    std::vector<Finding> findings = checkBlock(block);
    for (const Finding& finding : findings) {
        if (!finding.refused()) {
            console.err << "tavrel-cli: warning: " << label << ": " << finding.text << '\n';
        }
    }
    // Flushed now so that the warnings stand before the progress display, which writes to the same
    // stream.
    console.err.flush();
    return findings;
}

/**
 * The refusal of a block the checks refuse and the radio's own block (radio, when it was read)
 * does not already hold; nothing when --force is given or nothing stands.
 */
std::optional<ExitCode> refusal(Console& console, const CliRequest& request,
                                const std::vector<Finding>& findings, const TuneBlock& block,
                                const std::optional<TuneBlock>& radio, const QString& label) {
    // --force lifts the refusal, but tellWarnings has already told the warnings by then.
    if (request.force) {
        return std::nullopt;
    }
    // With the radio's block at hand, findings about bytes it already holds can drop out; without
    // it they cannot be excused this way.
    const std::vector<Finding> standing = standingRefusals(findings, block, radio);
    if (standing.empty()) {
        return std::nullopt;
    }
    QString message =
        QStringLiteral("nothing written: %1 is refused:\n").arg(label) + findingLines(standing);
    // The advice depends on whether the radio was read: with its block known only --force is left,
    // without it leaving out --no-backup may be enough.
    message += radio ? QStringLiteral(
                           "The radio does not hold these bytes now; give --force to "
                           "write them all the same.")
                     : QStringLiteral(
                           "Give --force to write them all the same, or leave out "
                           "--no-backup: a radio that already holds these bytes takes "
                           "them back.");
    return fail(console, ExitCode::Refused, message);
}

/** Reads the radio's block before a write; the failure as an exit status. */
std::optional<ExitCode> readBeforeWrite(Radio& radio, Console& console, TuneBlock& previous) {
    // Nothing has been sent for writing at this point, so the message can say "nothing written"
    // for sure.
    if (TransferOutcome read = radio.read(previous, QStringLiteral("backup")); !read.ok()) {
        return fail(console, radio, read,
                    QStringLiteral("nothing written: reading the radio for the backup failed: "));
    }
    return std::nullopt;
}

/** Saves the radio's block beside file; backup receives its name. */
std::optional<ExitCode> saveRadioBackup(Console& console, const RunSettings& settings,
                                        const QString& file, const TuneBlock& previous,
                                        QString& backup) {
    // Must succeed before the write: a failure here ends the command while the radio still holds
    // its previous block.
    if (FileResult saved = saveBackup(file, previous, settings.now(), backup); !saved.ok()) {
        return fail(console, ExitCode::File, QStringLiteral("nothing written: ") + saved.error);
    }
    say(console, QStringLiteral("saved the radio's block in %1").arg(shown(backup)));
    return std::nullopt;
}

/** Writes block, reads it back and compares; label names what was written. */
ExitCode writeAndReadBack(Radio& radio, const CliRequest& request, Console& console,
                          const TuneBlock& block, const QString& label, const QString& backup) {
    // Starts with a line break because it is appended to the failure messages below; it stays
    // empty when no backup was made.
    const QString restore =
        backup.isEmpty() ? QString()
                         : QStringLiteral(
                               "\nThe radio's previous block is in %1; \"tavrel-cli write --port "
                               "%2 %3\" puts it back.")
                               .arg(shown(backup), request.port.typed(), quoted(backup));

    if (TransferOutcome written = radio.write(block, QStringLiteral("write")); !written.ok()) {
        // The number of write frames a full write takes: the length of the tuning block divided by
        // the length one frame carries.
        const int frames = layout::kTuneBlockLength / layout::kBlockLength;
        // A stop by a signal tells the frames itself.
        const QString head =
            written.interrupted
                ? QStringLiteral("write failed; the radio may hold part of %1: ").arg(label)
            : written.framesSent == 0
                ? QStringLiteral(
                      "write failed and nothing was written, 0 of %1 write frames "
                      "went out: ")
                      .arg(frames)
                : QStringLiteral(
                      "write failed after %1 of %2 write frames went out; the radio "
                      "may hold part of %3: ")
                      .arg(written.framesSent)
                      .arg(frames)
                      .arg(label);
        // The way back to the previous block is told before the hint, so the hint stays the last
        // line.
        return fail(console, written.code, head + written.message + restore + radio.hint(written));
    }
    TuneBlock readBack{};
    // Ends with the status of the failed read and not as Mismatch: the write may well be right, it
    // is just not confirmed.
    if (TransferOutcome read = radio.read(readBack, QStringLiteral("read-back")); !read.ok()) {
        return fail(console, read.code,
                    QStringLiteral("the write went through but its read-back failed, so it is "
                                   "not verified: ") +
                        read.message + restore + radio.hint(read));
    }
    // Compares the whole block and not just the changed fields, so a byte altered by accident is
    // noticed too. In the message below, mid(1) drops the line break that restore begins with.
    if (readBack != block) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the radio did not take the write: its block differs from "
                                   "%1 after writing; ")
                            .arg(label) +
                        mismatchReport(block, readBack) + restore.mid(1));
    }
    say(console,
        QStringLiteral("wrote %1 into %2; the read-back matches all %3 bytes")
            .arg(label, request.port.describe(), QString::number(layout::kTuneBlockLength)));
    return ExitCode::Ok;
}

/** The fields apply takes: those listed, or every field but the two sensitivity rows. */
std::optional<std::vector<const fields::Field*>> appliedFields(const QStringList& names,
                                                               QString& error) {
    // Holds pointers to field entries and not copies, because named() recognises a field by its
    // address. With no names given the order is that of kFields, otherwise that of the first
    // mention.
    std::vector<const fields::Field*> taken;
    if (names.isEmpty()) {
        for (const fields::Field& f : fields::kFields) {
            // Each radio's own calibration; the flag bits come with the whole RxAgc byte.
            if (!fields::isGridRow(f) && f.encoding != fields::Encoding::FlagBit) {
                taken.push_back(&f);
            }
        }
        return taken;
    }
    for (const QString& name : names) {
        const fields::Field* f = fields::find(name.toStdString());
        if (f == nullptr) {
            error = QStringLiteral("--fields: unknown field \"%1\"; the fields are %2")
                        .arg(name, assignableNames(false));
            return std::nullopt;
        }
        // A field listed twice is taken once, so it also appears once in the lines that runApply
        // prints.
        if (std::find(taken.begin(), taken.end(), f) == taken.end()) {
            taken.push_back(f);
        }
    }
    return taken;
}

bool isFlag(const fields::Field& f) { return f.encoding == fields::Encoding::FlagBit; }

// Compares addresses, so f must be a reference to the entry in kFields itself; a copy of the field
// would not be found.
bool named(const std::vector<const fields::Field*>& taken, const fields::Field& f) {
    return std::find(taken.begin(), taken.end(), &f) != taken.end();
}

// The value is read from the image form of the block, which is built anew at each call.
int flagValue(const TuneBlock& block, const fields::Field& f) {
    TuneImage image;
    blockToImage(block, image);
    return fields::storedValue(image, f);
}

QString onOff(int value) { return value != 0 ? QStringLiteral("on") : QStringLiteral("off"); }

// The RxAgc byte carries the radio's flags as bits; taking the byte whole would switch them to
// the template's unasked. They stay the radio's unless --fields names them.
TuneBlock withRadioFlags(const TuneBlock& result, const TuneBlock& radio,
                         const std::vector<const fields::Field*>& taken) {
    // Starts from the finished result and puts back the flags that were not taken. If the radio
    // has a flag on and the template's RxAgc byte has it off, the flag is off in result and on
    // again in what is returned.
    TuneImage image;
    blockToImage(result, image);
    for (const fields::Field& f : fields::kFields) {
        if (isFlag(f) && !named(taken, f)) {
            fields::store(image, f, 1, flagValue(radio, f));
        }
    }
    return blockFromImage(image);
}

// Every flag that the write changes, and every flag of the template that was not taken.
QString flagLines(const TuneBlock& radio, const TuneBlock& templ, const TuneBlock& result,
                  const std::vector<const fields::Field*>& taken) {
    QStringList changed;
    QStringList kept;
    for (const fields::Field& f : fields::kFields) {
        if (!isFlag(f)) {
            continue;
        }
        const QString name = fieldName(f);
        const int before = flagValue(radio, f);
        const int after = flagValue(result, f);
        // A changed flag is listed as changed, whether it was named or not. An unchanged one is
        // worth a line only if the template differs and it was not named: radio on, template off
        // gives "on" under the kept flags.
        if (before != after) {
            changed << QStringLiteral("%1 %2 → %3").arg(name, onOff(before), onOff(after));
        } else if (!named(taken, f) && flagValue(templ, f) != before) {
            kept << QStringLiteral("%1 %2").arg(name, onOff(before));
        }
    }
    QStringList lines;
    if (!changed.isEmpty()) {
        lines << QStringLiteral("flags that change: ") + changed.join(QStringLiteral(", "));
    }
    if (!kept.isEmpty()) {
        lines << QStringLiteral("flags kept from the radio: ") + kept.join(QStringLiteral(", ")) +
                     QStringLiteral(" (name them in --fields to take the template's)");
    }
    // Empty when neither list has an entry; runApply then prints nothing.
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings) {
    // Done before the port is set up, so a file that cannot be written is told without a transfer.
    if (FileResult check = checkNewFile(request.file, request.force); !check.ok()) {
        return fail(console, ExitCode::File, check.error);
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock block{};
        if (TransferOutcome read = radio.read(block, QStringLiteral("read")); !read.ok()) {
            return fail(console, radio, read, QStringLiteral("read failed: "));
        }
        // The overwrite rule is applied again while saving, because a file may have appeared at
        // this name during the transfer.
        const FileResult saved =
            saveBlock(request.file, block, request.force ? Overwrite::Replace : Overwrite::Never);
        if (!saved.ok()) {
            return fail(console, ExitCode::File, saved.error);
        }
        say(console, QStringLiteral("read the tuning block from %1 into %2")
                         .arg(request.port.describe(), shown(request.file)));
        return ExitCode::Ok;
    });
}

ExitCode runWrite(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
    // The file is loaded and checked before withRadio, so a bad file ends the command without
    // touching the port.
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const QString label = shown(request.file);
    const std::vector<Finding> findings = tellWarnings(console, block, label);
    // Without the backup read the radio cannot show that it holds the refused bytes already.
    if (request.noBackup) {
        if (auto refused = refusal(console, request, findings, block, std::nullopt, label)) {
            return *refused;
        }
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        // Stays empty with --no-backup, and writeAndReadBack then leaves out the line on putting
        // the previous block back.
        QString backup;
        if (!request.noBackup) {
            TuneBlock previous{};
            if (auto failed = readBeforeWrite(radio, console, previous)) {
                return *failed;
            }
            // Stands between reading and saving: it needs the radio's block to compare with, and a
            // refused write leaves no backup file behind.
            if (auto refused = refusal(console, request, findings, block, previous, label)) {
                return *refused;
            }
            if (auto failed = saveRadioBackup(console, settings, request.file, previous, backup)) {
                return *failed;
            }
        }
        return writeAndReadBack(radio, request, console, block, label, backup);
    });
}

ExitCode runApply(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock templateBlock{};
    if (FileResult loaded = loadBlock(request.file, templateBlock); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    QString error;
    // Field names are checked before the radio is set up, so a misspelt one costs no transfer.
    const auto taken = appliedFields(request.fields, error);
    if (!taken) {
        return fail(console, ExitCode::Usage, error);
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        // Serves three times: as the base that keeps the fields not taken, as the comparison for
        // refusal() and as the backup. The radio is therefore read here whatever --no-backup says.
        TuneBlock previous{};
        if (auto failed = readBeforeWrite(radio, console, previous)) {
            return *failed;
        }
        // The order counts: withFields copies the RxAgc byte whole, flags included, and
        // withRadioFlags then restores the flags that were not named.
        const TuneBlock result =
            withRadioFlags(withFields(previous, templateBlock, *taken), previous, *taken);
        say(console,
            QStringLiteral("fields taken from %1 (the radio's value → the value written):\n")
                    .arg(shown(request.file)) +
                takenLines(previous, result, *taken).chopped(1));
        if (const QString flags = flagLines(previous, templateBlock, result, *taken);
            !flags.isEmpty()) {
            say(console, flags);
        }

        const QString label =
            QStringLiteral("the radio's block with the fields of %1").arg(shown(request.file));
        // The checks run on the combined block and not on the template, since the bytes to be
        // written are what has to pass.
        const std::vector<Finding> findings = tellWarnings(console, result, label);
        // Given previous, so a value the radio already had and apply did not touch need not stop
        // the write.
        if (auto refused = refusal(console, request, findings, result, previous, label)) {
            return *refused;
        }
        QString backup;
        if (auto failed = saveRadioBackup(console, settings, request.file, previous, backup)) {
            return *failed;
        }
        return writeAndReadBack(radio, request, console, result, label, backup);
    });
}

ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock radioBlock{};
        if (TransferOutcome read = radio.read(radioBlock, QStringLiteral("verify")); !read.ok()) {
            return fail(console, radio, read, QStringLiteral("verify failed: "));
        }
        // The report is printed for a match as well as for a difference. If the output fails, that
        // status is returned and the comparison below is not reached, since a program could not
        // rely on a report it did not get in full.
        if (request.json) {
            QJsonObject report = changesJson(blockChanges(block, radioBlock),
                                             QStringLiteral("file"), QStringLiteral("radio"));
            report.insert(QStringLiteral("file"), shown(request.file));
            report.insert(QStringLiteral("port"), request.port.describe());
            printJson(console, report);
            if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
                return written;
            }
        }
        // A difference ends as Mismatch, apart from the status of a transfer that failed. With
        // --json the message just points to the report, so the differences are not told twice.
        if (radioBlock != block) {
            return fail(console, ExitCode::Mismatch,
                        QStringLiteral("the radio on %1 differs from %2: ")
                                .arg(request.port.describe(), shown(request.file)) +
                            (request.json ? QStringLiteral("see the JSON on standard output")
                                          : mismatchReport(block, radioBlock)));
        }
        // The sentence below is left out so that standard output holds nothing but the JSON.
        if (request.json) {
            return ExitCode::Ok;
        }
        say(console, QStringLiteral("%1 matches the radio on %2 (all %3 bytes)")
                         .arg(shown(request.file), request.port.describe(),
                              QString::number(layout::kTuneBlockLength)));
        return ExitCode::Ok;
    });
}

}  // namespace tavrel::cli

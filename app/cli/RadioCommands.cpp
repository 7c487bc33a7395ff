#include "RadioCommands.h"

#include <QFileInfo>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockCompare.h"
#include "BlockEdit.h"
#include "BlockFile.h"
#include "ConsoleReport.h"
#include "FailureText.h"
#include "PortMapping.h"
#include "Progress.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"
#include "TransferTrace.h"

// The commands that talk to the radio: read, write, apply and verify.
namespace tavrel::cli {

namespace {

using cli::fail;

/** The radio end of a command: the serial port, the transfers and their progress. */
class Radio {
public:
    Radio(const PortArgument& port, Console& console, const RunSettings& settings)
        : port_(port),
          progress_(console.err, console.terminal),
          driver_(serial_, port.number, port.describe(), &progress_) {
        serial_.setDevicePath(port.devicePath);
        driver_.setWatchdogInterval(settings.watchdogInterval);
        driver_.setStopSignals(settings.stop);
    }

    /** Starts the trace of --trace, if one is asked for; a file error when it cannot be written. */
    std::optional<ExitCode> startTrace(const QString& path, Console& console) {
        if (path.isEmpty()) {
            return std::nullopt;
        }
        QString error;
        if (!trace_.open(path, error)) {
            return fail(console, ExitCode::File, error);
        }
        driver_.setTrace(&trace_);
        return std::nullopt;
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
    PortArgument port_;
    SerialCommControl serial_;
    Progress progress_;
    TransferTrace trace_;
    TransferDriver driver_;
};

ExitCode fail(Console& console, const Radio& radio, const TransferOutcome& outcome,
              const QString& context) {
    return fail(console, outcome.code, context + outcome.message + radio.hint(outcome));
}

// A read would be lost if its file could not be saved afterwards; what can be told before
// talking to the radio is told first.
FileResult checkNewFile(const QString& file, bool force) {
    const QFileInfo info(file);
    if (info.isDir()) {
        return {QStringLiteral("%1 is a directory").arg(shown(file))};
    }
    if (!force && (info.exists() || info.isSymLink())) {
        return {QStringLiteral("%1 exists; give --force to replace it").arg(shown(file))};
    }
    const QFileInfo dir(info.absolutePath());
    if (!dir.isDir()) {
        return {QStringLiteral("cannot write %1: no directory %2")
                    .arg(shown(file), shown(info.absolutePath()))};
    }
    return {};
}

/** The checks before a write: each warning told; the findings, for refusal() later. */
std::vector<Finding> tellWarnings(Console& console, const TuneBlock& block, const QString& label) {
    std::vector<Finding> findings = checkBlock(block);
    for (const Finding& finding : findings) {
        if (!finding.refused()) {
            console.err << "tavrel-cli: warning: " << label << ": " << finding.text << '\n';
        }
    }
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
    if (request.force) {
        return std::nullopt;
    }
    const std::vector<Finding> standing = standingRefusals(findings, block, radio);
    if (standing.empty()) {
        return std::nullopt;
    }
    QString message =
        QStringLiteral("nothing written: %1 is refused:\n").arg(label) + findingLines(standing);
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
    if (FileResult saved = saveBackup(file, previous, settings.now(), backup); !saved.ok()) {
        return fail(console, ExitCode::File, QStringLiteral("nothing written: ") + saved.error);
    }
    say(console, QStringLiteral("saved the radio's block in %1").arg(shown(backup)));
    return std::nullopt;
}

/** Writes block, reads it back and compares; label names what was written. */
ExitCode writeAndReadBack(Radio& radio, const CliRequest& request, Console& console,
                          const TuneBlock& block, const QString& label, const QString& backup) {
    const QString restore =
        backup.isEmpty() ? QString()
                         : QStringLiteral(
                               "\nThe radio's previous block is in %1; \"tavrel-cli write --port "
                               "%2 %3\" puts it back.")
                               .arg(shown(backup), request.port.typed(), quoted(backup));

    if (TransferOutcome written = radio.write(block, QStringLiteral("write")); !written.ok()) {
        return fail(console, written.code,
                    QStringLiteral("write failed; the radio may hold part of %1: ").arg(label) +
                        written.message + restore + radio.hint(written));
    }
    TuneBlock readBack{};
    if (TransferOutcome read = radio.read(readBack, QStringLiteral("read-back")); !read.ok()) {
        return fail(console, read.code,
                    QStringLiteral("the write went through but its read-back failed, so it is "
                                   "not verified: ") +
                        read.message + restore + radio.hint(read));
    }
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
        if (std::find(taken.begin(), taken.end(), f) == taken.end()) {
            taken.push_back(f);
        }
    }
    return taken;
}

}  // namespace

ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (FileResult check = checkNewFile(request.file, request.force); !check.ok()) {
        return fail(console, ExitCode::File, check.error);
    }
    Radio radio(request.port, console, settings);
    if (auto failed = radio.startTrace(request.trace, console)) {
        return *failed;
    }
    TuneBlock block{};
    if (TransferOutcome read = radio.read(block, QStringLiteral("read")); !read.ok()) {
        return fail(console, radio, read, QStringLiteral("read failed: "));
    }
    const FileResult saved =
        saveBlock(request.file, block, request.force ? Overwrite::Replace : Overwrite::Never);
    if (!saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("read the tuning block from %1 into %2")
                     .arg(request.port.describe(), shown(request.file)));
    return ExitCode::Ok;
}

ExitCode runWrite(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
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
    Radio radio(request.port, console, settings);
    if (auto failed = radio.startTrace(request.trace, console)) {
        return *failed;
    }

    QString backup;
    if (!request.noBackup) {
        TuneBlock previous{};
        if (auto failed = readBeforeWrite(radio, console, previous)) {
            return *failed;
        }
        if (auto refused = refusal(console, request, findings, block, previous, label)) {
            return *refused;
        }
        if (auto failed = saveRadioBackup(console, settings, request.file, previous, backup)) {
            return *failed;
        }
    }
    return writeAndReadBack(radio, request, console, block, label, backup);
}

ExitCode runApply(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock templateBlock{};
    if (FileResult loaded = loadBlock(request.file, templateBlock); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    QString error;
    const auto taken = appliedFields(request.fields, error);
    if (!taken) {
        return fail(console, ExitCode::Usage, error);
    }
    Radio radio(request.port, console, settings);
    if (auto failed = radio.startTrace(request.trace, console)) {
        return *failed;
    }
    TuneBlock previous{};
    if (auto failed = readBeforeWrite(radio, console, previous)) {
        return *failed;
    }
    const TuneBlock result = withFields(previous, templateBlock, *taken);
    say(console, QStringLiteral("fields taken from %1 (the radio's value → the template's):\n")
                         .arg(shown(request.file)) +
                     takenLines(previous, templateBlock, *taken).chopped(1));

    const QString label =
        QStringLiteral("the radio's block with the fields of %1").arg(shown(request.file));
    const std::vector<Finding> findings = tellWarnings(console, result, label);
    if (auto refused = refusal(console, request, findings, result, previous, label)) {
        return *refused;
    }
    QString backup;
    if (auto failed = saveRadioBackup(console, settings, request.file, previous, backup)) {
        return *failed;
    }
    return writeAndReadBack(radio, request, console, result, label, backup);
}

ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    Radio radio(request.port, console, settings);
    if (auto failed = radio.startTrace(request.trace, console)) {
        return *failed;
    }
    TuneBlock radioBlock{};
    if (TransferOutcome read = radio.read(radioBlock, QStringLiteral("verify")); !read.ok()) {
        return fail(console, radio, read, QStringLiteral("verify failed: "));
    }
    if (request.json) {
        QJsonObject report = changesJson(blockChanges(block, radioBlock), QStringLiteral("file"),
                                         QStringLiteral("radio"));
        report.insert(QStringLiteral("file"), shown(request.file));
        report.insert(QStringLiteral("port"), request.port.describe());
        printJson(console, report);
        if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
            return written;
        }
    }
    if (radioBlock != block) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the radio on %1 differs from %2: ")
                            .arg(request.port.describe(), shown(request.file)) +
                        (request.json ? QStringLiteral("see the JSON on standard output")
                                      : mismatchReport(block, radioBlock)));
    }
    if (request.json) {
        return ExitCode::Ok;
    }
    say(console, QStringLiteral("%1 matches the radio on %2 (all %3 bytes)")
                     .arg(shown(request.file), request.port.describe(),
                          QString::number(layout::kTuneBlockLength)));
    return ExitCode::Ok;
}

}  // namespace tavrel::cli

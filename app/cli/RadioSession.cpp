#include "RadioSession.h"

#include <QDir>
#include <QFileInfo>

#include "BlockCompare.h"
#include "CommandRecord.h"
#include "ConsoleReport.h"
#include "FailureText.h"
#include "FileName.h"
#include "LimitsCheck.h"
#include "OutcomeText.h"

namespace tavrel::cli {

namespace {

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The file a write to path goes to, its links followed, as an absolute name.
QString writtenName(const QString& path) {
    const LinkTarget target = followLinks(path);
    return absoluteClean(target.error.isEmpty() ? decodeFileName(target.path) : path);
}

}  // namespace

std::optional<ExitCode> checkTrace(const CliRequest& request, Console& console,
                                   CommandRecord* record, TracePlace& place) {
    place.path = request.trace;
    if (place.path.isEmpty()) {
        return std::nullopt;
    }
    place.before = inspectPath(place.path);
    // What the trace may replace is decided on the file its name leads to, so that no other
    // name or link for a block file or a backup lets it through.
    const LinkTarget target = followLinks(place.path);
    if (!target.error.isEmpty()) {
        return fail(console, record, ExitCode::File, bench::FileFailed{}, target.error);
    }
    const QString leadsTo = absoluteClean(decodeFileName(target.path));
    if (!request.file.isEmpty() && (place.before.sameFileAs(inspectPath(request.file)) ||
                                    leadsTo == writtenName(request.file))) {
        return fail(console, record, ExitCode::Usage, bench::RequestFailed{},
                    QStringLiteral("--trace %1 is FILE itself; a trace never replaces the block "
                                   "file")
                        .arg(shown(place.path)));
    }
    if (isBackupName(QFileInfo(place.path).fileName())) {
        return fail(console, record, ExitCode::Usage, bench::RequestFailed{},
                    QStringLiteral("--trace %1 is a backup; a trace never replaces a backup")
                        .arg(shown(place.path)));
    }
    if (isBackupName(QFileInfo(leadsTo).fileName())) {
        return fail(console, record, ExitCode::Usage, bench::RequestFailed{},
                    QStringLiteral("--trace %1 is a backup: it leads to %2; a trace never "
                                   "replaces a backup")
                        .arg(shown(place.path), shown(decodeFileName(target.path))));
    }
    if (place.before.kind == PathState::Kind::Regular &&
        place.before.size == layout::kTuneBlockLength) {
        return fail(console, record, ExitCode::Usage, bench::RequestFailed{},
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
                return fail(console, record, ExitCode::File, bench::FileFailed{},
                            QStringLiteral("cannot write the trace: %1 exists; give --force to "
                                           "replace it")
                                .arg(shown(place.path)));
            }
            place.replaces = true;
            break;
        case PathState::Kind::Unknown:
            return fail(console, record, ExitCode::File, bench::FileFailed{},
                        QStringLiteral("cannot write the trace %1: %2")
                            .arg(shown(place.path), place.before.reason));
        case PathState::Kind::Directory:
        case PathState::Kind::Other:
            return fail(console, record, ExitCode::File, bench::FileFailed{},
                        QStringLiteral("cannot write the trace: ") +
                            notRegularText(place.path, place.before.kind));
    }
    if (place.before.kind == PathState::Kind::Missing && place.before.symlink) {
        if (!request.force) {
            return fail(console, record, ExitCode::File, bench::FileFailed{},
                        QStringLiteral("cannot write the trace: %1 exists; give --force to "
                                       "replace it")
                            .arg(shown(place.path)));
        }
        // A link to no file yet: the trace becomes the file it names, which must still be
        // missing when the trace is put in place; the link stays.
        place.path = decodeFileName(target.path);
    }
    return std::nullopt;
}

namespace {

// The record, if any, first holds signals until it is kept; then the radio's own hold.
CommandRecord* holdingStops(CommandRecord* record, StopSignals* stop) {
    if (record != nullptr) {
        record->holdStops(stop);
    }
    return record;
}

}  // namespace

// From here on a signal stops the transfer between frames and the command says what the radio
// holds.
Radio::Radio(const CliRequest& request, Console& console, const RunSettings& settings)
    : record_(holdingStops(settings.record, settings.stop)),
      deferral_(settings.stop),
      port_(request.port),
      progress_(console.err, Progress::styleFor(console.terminal, request.quiet)),
      view_(progress_),
      driver_(serial_, port_.number, port_.describe(), &view_) {
    serial_.setDevicePath(port_.devicePath);
    driver_.setTiming({settings.watchdogInterval, {}});
    if (settings.stop != nullptr) {
        stop_.emplace(*settings.stop);
        driver_.setStop(&*stop_);
    }
}

Radio::~Radio() = default;

bench::TransferResult Radio::noted(bench::TransferResult transfer, const TuneBlock& block) {
    // The run is done, but its last bytes (the end byte) may not have reached the radio.
    if (transfer.ok() && !transfer.closeProblem.isEmpty()) {
        progress_.note(QStringLiteral("warning: ") + transfer.closeProblem);
    }
    if (record_ != nullptr) {
        record_->noteTransfer(transfer, block);
    }
    return transfer;
}

bench::TransferResult Radio::read(TuneBlock& block, bench::TransferPhase phase) {
    return noted(driver_.read(block, phase), block);
}

bench::TransferResult Radio::write(const TuneBlock& block, bench::TransferPhase phase) {
    return noted(driver_.write(block, phase), block);
}

QString Radio::text(const bench::TransferResult& transfer) const {
    return transferText(transfer, port_.describe());
}

std::optional<ExitCode> Radio::startTrace(const TracePlace& place, Console& console) {
    if (place.path.isEmpty()) {
        return std::nullopt;
    }
    QString error;
    if (!trace_.open(place.path, error)) {
        return fail(console, record_, ExitCode::File, bench::FileFailed{error}, error);
    }
    driver_.setTrace(&trace_);
    return std::nullopt;
}

ExitCode Radio::finish(ExitCode code, const TracePlace& place, Console& console) {
    if (!trace_.isOpen()) {
        return code;
    }
    driver_.setTrace(nullptr);
    const bool replace = place.replaces && inspectPath(place.path).sameFileAs(place.before);
    const FileResult closed = trace_.close(replace ? Overwrite::Replace : Overwrite::Never);
    if (closed.ok()) {
        return code;
    }
    const ExitCode failed =
        fail(console, record_, ExitCode::File, bench::FileFailed{closed.error}, closed.error);
    return code == ExitCode::Ok ? failed : code;
}

QString Radio::hint(const bench::TransferResult& transfer) const {
    if (transfer.cause() != LinkFailure::Cause::NoEcho &&
        transfer.cause() != LinkFailure::Cause::EchoOnly) {
        return {};
    }
    return QStringLiteral("\n  ") + bench::doctorHint(port_.typed());
}

namespace {

// A transfer's failure, told once and noted in the record with the same words.
ExitCode failTransfer(Console& console, const Radio& radio, const bench::TransferResult& transfer,
                      const QString& message) {
    const QString told = message + radio.hint(transfer);
    if (radio.record() != nullptr) {
        radio.record()->note(transfer, told);
    }
    return fail(console, transferStatus(transfer), told);
}

}  // namespace

ExitCode fail(Console& console, const Radio& radio, const bench::TransferResult& transfer,
              const QString& context) {
    return failTransfer(console, radio, transfer, context + radio.text(transfer));
}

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

std::optional<ExitCode> refusal(Console& console, CommandRecord* record, const CliRequest& request,
                                const std::vector<Finding>& findings, const TuneBlock& block,
                                const std::optional<TuneBlock>& radio, const QString& label) {
    if (request.force) {
        return std::nullopt;
    }
    const std::vector<Finding> standing = standingRefusals(findings, block, radio);
    if (standing.empty()) {
        return std::nullopt;
    }
    bench::Refused refused{bench::Refused::By::Checks, {}};
    for (const Finding& finding : standing) {
        refused.findings << finding.text;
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
    return fail(console, record, ExitCode::Refused, std::move(refused), message);
}

std::optional<ExitCode> limitsRefusal(Console& console, CommandRecord* record,
                                      const CliRequest& request, const limits::RuleSet& rules,
                                      const TuneBlock& block, const QString& label) {
    QStringList outside;
    std::optional<ExitCode> refused =
        limitsRefusal(console, request.limits, rules, request.force, block, label, &outside);
    if (refused && record != nullptr) {
        record->note(bench::Refused{bench::Refused::By::Limits, outside});
    }
    return refused;
}

std::optional<ExitCode> loadLimits(Console& console, CommandRecord* record, const QString& path,
                                   limits::RuleSet& rules) {
    std::optional<ExitCode> failed = loadLimits(console, path, rules);
    if (failed && record != nullptr) {
        // The same words loadLimits() told, made again from the rules it read.
        const QString told = limits::formatErrors(rules, shown(path)).trimmed();
        record->note(rules.unreadable ? bench::End{bench::FileFailed{told}}
                                      : bench::End{bench::RequestFailed{told}},
                     told);
    }
    return failed;
}

std::optional<ExitCode> readBeforeWrite(Radio& radio, Console& console, TuneBlock& previous) {
    if (bench::TransferResult read = radio.read(previous, bench::TransferPhase::Backup);
        !read.ok()) {
        return fail(console, radio, read,
                    QStringLiteral("nothing written: reading the radio for the backup failed: "));
    }
    return std::nullopt;
}

std::optional<ExitCode> saveRadioBackup(Console& console, const RunSettings& settings,
                                        const QString& file, const TuneBlock& previous,
                                        QString& backup) {
    if (FileResult saved = saveBackup(file, previous, settings.now(), backup); !saved.ok()) {
        return fail(console, settings.record, ExitCode::File, bench::FileFailed{saved.error},
                    QStringLiteral("nothing written: ") + saved.error);
    }
    say(console, QStringLiteral("saved the radio's block in %1").arg(shown(backup)));
    return std::nullopt;
}

ExitCode writeAndReadBack(Radio& radio, const CliRequest& request, Console& console,
                          const TuneBlock& block, const QString& label, const QString& backup) {
    const QString restore =
        backup.isEmpty() ? QString()
                         : QStringLiteral(
                               "\nThe radio's previous block is in %1; \"tavrel-cli write --port "
                               "%2 %3\" puts it back.")
                               .arg(shown(backup), request.port.typed(), quoted(backup));

    if (bench::TransferResult written = radio.write(block, bench::TransferPhase::Write);
        !written.ok()) {
        const int frames = layout::kTuneBlockLength / layout::kBlockLength;
        // A stop by a signal tells the frames itself.
        const QString head =
            written.interrupted()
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
        return failTransfer(console, radio, written, head + radio.text(written) + restore);
    }
    TuneBlock readBack{};
    if (bench::TransferResult read = radio.read(readBack, bench::TransferPhase::ReadBack);
        !read.ok()) {
        return failTransfer(console, radio, read,
                            QStringLiteral("the write went through but its read-back failed, so "
                                           "it is not verified: ") +
                                radio.text(read) + restore);
    }
    if (readBack != block) {
        const QString told = QStringLiteral(
                                 "the radio did not take the write: its block differs from %1 "
                                 "after writing; ")
                                 .arg(label) +
                             mismatchReport(block, readBack) + restore.mid(1);
        return fail(console, radio.record(), ExitCode::Mismatch, bench::Mismatch{block, readBack},
                    told);
    }
    say(console,
        QStringLiteral("wrote %1 into %2; the read-back matches all %3 bytes")
            .arg(label, request.port.describe(), QString::number(layout::kTuneBlockLength)));
    return ExitCode::Ok;
}

}  // namespace tavrel::cli

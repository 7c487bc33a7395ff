// tavrel-cli read: the radio's tuning block into a new file.

#include <QFileInfo>

#include "BlockFile.h"
#include "CommandList.h"
#include "CommandRecord.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "FileName.h"
#include "RadioSession.h"

namespace tavrel::cli {

namespace {

const char kDescription[] =
    "Reads the radio's tuning block (0x0700-0x07FF) and saves its 256 bytes, raw, in FILE.\n"
    "FILE appears whole or not at all; an existing FILE is left alone unless --force.";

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
    if (!force && (there.kind != PathState::Kind::Missing || there.symlink)) {
        return {QStringLiteral("%1 exists; give --force to replace it").arg(shown(file))};
    }
    // The block goes where a link leads, if it may be followed.
    const LinkTarget target = followLinks(file);
    if (!target.error.isEmpty()) {
        return {target.error};
    }
    const QString directory = QFileInfo(decodeFileName(target.path)).absolutePath();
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

ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (FileResult check = checkNewFile(request.file, request.force); !check.ok()) {
        return fail(console, settings.record, ExitCode::File, bench::FileFailed{check.error},
                    check.error);
    }
    return withRadio(request, console, settings, [&](Radio& radio) -> ExitCode {
        TuneBlock block{};
        if (bench::TransferResult read = radio.read(block, bench::TransferPhase::Read);
            !read.ok()) {
            return fail(console, radio, read, QStringLiteral("read failed: "));
        }
        const FileResult saved =
            saveBlock(request.file, block, request.force ? Overwrite::Replace : Overwrite::Never);
        if (!saved.ok()) {
            return fail(console, settings.record, ExitCode::File, bench::FileFailed{saved.error},
                        saved.error);
        }
        say(console, QStringLiteral("read the tuning block from %1 into %2")
                         .arg(request.port.describe(), shown(request.file)));
        return ExitCode::Ok;
    });
}

}  // namespace

const CliCommand& readCommand() {
    static const CliCommand command{
        .name = QStringLiteral("read"),
        .summary = QStringLiteral("read the radio's tuning block into FILE"),
        .description = QString::fromUtf8(kDescription),
        .options =
            withRecording({portOption(), forceOption(QStringLiteral("Replace FILE if it exists.")),
                           traceOption(), quietOption()}),
        .arguments = {blockFileArgument(QStringLiteral("FILE"),
                                        QStringLiteral("The block file to create."))},
        .takeArguments = oneFile(),
        .statuses = {ExitCode::Port, ExitCode::Radio},
        .statusWords =
            {
                {ExitCode::File, QStringLiteral("FILE cannot be written (the system's reason "
                                                "follows), or exists and --force is not given")},
            },
        .run = recorded<runRead>,
    };
    return command;
}

}  // namespace tavrel::cli

#include "Commands.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include "BlockCompare.h"
#include "BlockReport.h"
#include "PortMapping.h"
#include "Progress.h"
#include "SerialCommControl.h"
#include "TransferDriver.h"

namespace tavrel::cli {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// A path as it would be typed into a shell command: quoted unless every character is one the
// shell takes literally, so that pasting the command back names the same file.
QString quoted(const QString& path) {
    const QString native = shown(path);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@%-]+$"));
    if (plain.match(native).hasMatch()) {
        return native;
    }
#ifdef Q_OS_WIN
    return QLatin1Char('"') + native + QLatin1Char('"');  // '"' cannot be in a Windows name
#else
    QString inner = native;
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
#endif
}

ExitCode fail(Console& console, ExitCode code, const QString& message) {
    console.err << "tavrel-cli: " << message;
    if (!message.endsWith(QLatin1Char('\n'))) {
        console.err << '\n';
    }
    console.err.flush();
    return code;
}

ExitCode fail(Console& console, const TransferOutcome& outcome, const QString& context = {}) {
    return fail(console, outcome.code,
                context.isEmpty() ? outcome.message : context + outcome.message);
}

void say(Console& console, const QString& text) {
    console.out << text << '\n';
    console.out.flush();
}

/** The radio end of a command: the serial port, the transfers and their progress. */
class Radio {
public:
    Radio(const PortArgument& port, Console& console, const RunSettings& settings)
        : progress_(console.err, console.terminal),
          driver_(serial_, port.number, port.describe(), &progress_) {
        serial_.setDevicePath(port.devicePath);
        driver_.setWatchdogInterval(settings.watchdogInterval);
        driver_.setStopSignals(settings.stop);
    }

    /** Starts the trace of --trace, if one is asked for; an error when it cannot be written. */
    FileResult startTrace(const QString& path) {
        QString error;
        if (path.isEmpty() || trace_.open(path, error)) {
            if (!path.isEmpty()) {
                driver_.setTrace(&trace_);
            }
            return {};
        }
        return {error};
    }

    TransferOutcome read(TuneBlock& block, const QString& phase) {
        return driver_.read(block, phase);
    }
    TransferOutcome write(const TuneBlock& block, const QString& phase) {
        return driver_.write(block, phase);
    }

private:
    SerialCommControl serial_;
    Progress progress_;
    TransferTrace trace_;
    TransferDriver driver_;
};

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

ExitCode runRead(const CliRequest& request, Console& console, const RunSettings& settings) {
    if (FileResult check = checkNewFile(request.file, request.force); !check.ok()) {
        return fail(console, ExitCode::File, check.error);
    }
    Radio radio(request.port, console, settings);
    if (FileResult traced = radio.startTrace(request.trace); !traced.ok()) {
        return fail(console, ExitCode::File, traced.error);
    }
    TuneBlock block{};
    if (TransferOutcome read = radio.read(block, QStringLiteral("read")); !read.ok()) {
        return fail(console, read, QStringLiteral("read failed: "));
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
    Radio radio(request.port, console, settings);
    if (FileResult traced = radio.startTrace(request.trace); !traced.ok()) {
        return fail(console, ExitCode::File, traced.error);
    }

    QString backup;
    if (!request.noBackup) {
        TuneBlock previous{};
        if (TransferOutcome read = radio.read(previous, QStringLiteral("backup")); !read.ok()) {
            return fail(console, read,
                        QStringLiteral("nothing written: reading the radio for the backup "
                                       "failed: "));
        }
        if (FileResult saved = saveBackup(request.file, previous, settings.now(), backup);
            !saved.ok()) {
            return fail(console, ExitCode::File, QStringLiteral("nothing written: ") + saved.error);
        }
        say(console, QStringLiteral("saved the radio's block in %1").arg(shown(backup)));
    }
    const QString restore =
        backup.isEmpty() ? QString()
                         : QStringLiteral(
                               "\nThe radio's previous block is in %1; \"tavrel-cli write --port "
                               "%2 %3\" puts it back.")
                               .arg(shown(backup),
                                    request.port.isDevicePath() ? quoted(request.port.devicePath)
                                                                : portName(request.port.number),
                                    quoted(backup));

    if (TransferOutcome written = radio.write(block, QStringLiteral("write")); !written.ok()) {
        return fail(console, written.code,
                    QStringLiteral("write failed; the radio may hold part of %1: ")
                            .arg(shown(request.file)) +
                        written.message + restore);
    }
    TuneBlock readBack{};
    if (TransferOutcome read = radio.read(readBack, QStringLiteral("read-back")); !read.ok()) {
        return fail(console, read.code,
                    QStringLiteral("the write went through but its read-back failed, so it is "
                                   "not verified: ") +
                        read.message + restore);
    }
    if (readBack != block) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the radio did not take the write: its block differs from "
                                   "%1 after writing; ")
                            .arg(shown(request.file)) +
                        mismatchReport(block, readBack) + restore.mid(1));
    }
    say(console, QStringLiteral("wrote %1 into %2; the read-back matches all %3 bytes")
                     .arg(shown(request.file), request.port.describe(),
                          QString::number(layout::kTuneBlockLength)));
    return ExitCode::Ok;
}

ExitCode runVerify(const CliRequest& request, Console& console, const RunSettings& settings) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    Radio radio(request.port, console, settings);
    if (FileResult traced = radio.startTrace(request.trace); !traced.ok()) {
        return fail(console, ExitCode::File, traced.error);
    }
    TuneBlock radioBlock{};
    if (TransferOutcome read = radio.read(radioBlock, QStringLiteral("verify")); !read.ok()) {
        return fail(console, read, QStringLiteral("verify failed: "));
    }
    if (radioBlock != block) {
        return fail(console, ExitCode::Mismatch,
                    QStringLiteral("the radio on %1 differs from %2: ")
                            .arg(request.port.describe(), shown(request.file)) +
                        mismatchReport(block, radioBlock));
    }
    say(console, QStringLiteral("%1 matches the radio on %2 (all %3 bytes)")
                     .arg(shown(request.file), request.port.describe(),
                          QString::number(layout::kTuneBlockLength)));
    return ExitCode::Ok;
}

ExitCode runShow(const CliRequest& request, Console& console) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const DecodedBlock decoded = decodeBlock(block);
    if (request.json) {
        console.out << QString::fromUtf8(
            QJsonDocument(toJson(decoded)).toJson(QJsonDocument::Indented));
    } else {
        console.out << formatTable(
            decoded, QStringLiteral("%1: tuning block 0x0700-0x07FF").arg(shown(request.file)));
    }
    console.out.flush();
    // The output is what was asked for: a script must not take a cut-off table as whole.
    if (console.out.status() != QTextStream::Ok) {
        return fail(console, ExitCode::File, QStringLiteral("cannot write the output"));
    }
    return ExitCode::Ok;
}

}  // namespace

ExitCode runRequest(const CliRequest& request, Console& console, const RunSettings& settings) {
    switch (request.command) {
        case Command::Read:
            return runRead(request, console, settings);
        case Command::Write:
            return runWrite(request, console, settings);
        case Command::Verify:
            return runVerify(request, console, settings);
        case Command::Show:
            return runShow(request, console);
    }
    return ExitCode::Internal;
}

int runCli(const QStringList& arguments, Console& console, const RunSettings& settings) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.output.isEmpty()) {
        console.out << parsed.output;
        console.out.flush();
    }
    if (!parsed.error.isEmpty()) {
        console.err << "tavrel-cli: " << parsed.error;
        console.err.flush();
    }
    if (!parsed.request) {
        return toInt(parsed.code);
    }
    return toInt(runRequest(*parsed.request, console, settings));
}

}  // namespace tavrel::cli

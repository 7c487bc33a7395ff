/*
 * Carries out four commands that need no radio, each taking a parsed request and returning the
 * exit status. The block commands load their files first and stop with File when a load fails.
 * Only runSet writes a file, and it does so after every assignment has been accepted, so a refusal
 * leaves the file alone. The other three can print JSON in place of text and ask outputStatus at
 * the end, so a failure of the output shows in the status.
 */
#include "FileCommands.h"

#include <QJsonObject>
#include <optional>
#include <vector>

#include "BlockChecks.h"
#include "BlockCompare.h"
#include "BlockEdit.h"
#include "BlockFile.h"
#include "BlockReport.h"
#include "ConsoleReport.h"
#include "PortsCommand.h"

// The commands that work on saved blocks and on the machine alone: show, set, diff and ports.
namespace tavrel::cli {

ExitCode runShow(const CliRequest& request, Console& console) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const fields::Presentation decoded = presentBlock(block);
    // The findings are only shown: a block that fails a check does not change the exit status,
    // which comes from the output alone.
    const std::vector<Finding> findings = checkBlock(block);
    if (request.json) {
        QJsonObject json = toJson(decoded);
        json.insert(QStringLiteral("checks"), findingsJson(findings));
        printJson(console, json);
    } else {
        console.out << formatTable(
            decoded, QStringLiteral("%1: tuning block 0x0700-0x07FF").arg(shown(request.file)));
        console.out << QStringLiteral("\nChecks before a write\n")
                    << (findings.empty() ? QStringLiteral("  none\n") : findingLines(findings));
    }
    return outputStatus(console);
}

ExitCode runSet(const CliRequest& request, Console& console) {
    TuneBlock block{};
    if (FileResult loaded = loadBlock(request.file, block); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    // Every assignment is read before any is stored: one refused leaves the file as it was.
    std::vector<Assignment> assignments;
    for (const QString& text : request.assignments) {
        QString error;
        // error carries the reason when no assignment comes back. The status is Usage, since the
        // argument is at fault and not the file.
        const std::optional<Assignment> assignment = parseAssignment(text, error);
        if (!assignment) {
            return fail(console, ExitCode::Usage,
                        QStringLiteral("%1 is unchanged: %2").arg(shown(request.file), error));
        }
        assignments.push_back(*assignment);
    }
    // The changes are made in this copy in memory; the file is not touched before saveBlock.
    TuneImage image;
    blockToImage(block, image);
    std::vector<StoredField> stored;
    // Order counts: each assignment is checked against an image that already holds the earlier
    // ones, so a band given first applies to the values after it.
    for (const Assignment& assignment : assignments) {
        // A value the window's keys could never give is refused, as late as the band it
        // depends on is known; nothing has been saved yet.
        if (const std::optional<QString> refused = refusalOf(image, assignment)) {
            return fail(console, ExitCode::Usage,
                        QStringLiteral("%1 is unchanged: %2").arg(shown(request.file), *refused));
        }
        // One assignment can store more than one field, so its list is joined to the others for
        // the report.
        const std::vector<StoredField> one = applyAssignment(image, assignment);
        stored.insert(stored.end(), one.begin(), one.end());
    }
    // The target is the file just loaded, so the save must be allowed to replace it.
    if (FileResult saved = saveBlock(request.file, blockFromImage(image), Overwrite::Replace);
        !saved.ok()) {
        return fail(console, ExitCode::File, saved.error);
    }
    say(console, QStringLiteral("stored in %1:\n").arg(shown(request.file)) +
                     storedLines(stored).chopped(1));
    return ExitCode::Ok;
}

ExitCode runDiff(const CliRequest& request, Console& console) {
    TuneBlock a{};
    TuneBlock b{};
    // The files are loaded in turn, so when both are bad the message is about the first.
    if (FileResult loaded = loadBlock(request.file, a); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    if (FileResult loaded = loadBlock(request.otherFile, b); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const std::vector<BlockChange> changes = blockChanges(a, b);
    // JSON is printed for equal blocks as well, so a program gets a report either way.
    if (request.json) {
        QJsonObject report = changesJson(changes, QStringLiteral("a"), QStringLiteral("b"));
        report.insert(QStringLiteral("fileA"), shown(request.file));
        report.insert(QStringLiteral("fileB"), shown(request.otherFile));
        printJson(console, report);
    } else if (changes.empty()) {
        say(console, QStringLiteral("%1 and %2 are the same (all %3 bytes)")
                         .arg(shown(request.file), shown(request.otherFile))
                         .arg(layout::kTuneBlockLength));
    } else {
        say(console,
            QStringLiteral("%1 → %2:\n").arg(shown(request.file), shown(request.otherFile)) +
                changeLines(changes).chopped(1));
    }
    // A failed output outranks the comparison. Otherwise a script that sees Mismatch (6) could
    // believe it holds the list of differences when that list was not written.
    if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
        return written;
    }
    return changes.empty() ? ExitCode::Ok : ExitCode::Mismatch;
}

ExitCode runPorts(const CliRequest& request, Console& console) {
    // The ports are scanned anew on each call, so the list shows what is present at that moment.
    const std::vector<PortReport> reports = surveyPorts(PortInventory::scan());
    if (request.json) {
        printJson(console, portsToJson(reports));
    } else {
        console.out << formatPortTable(reports);
    }
    return outputStatus(console);
}

}  // namespace tavrel::cli

// tavrel-cli diff: two saved blocks compared field by field, then byte by byte.

#include <QJsonObject>
#include <vector>

#include "BlockCompare.h"
#include "BlockFile.h"
#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"

namespace tavrel::cli {

namespace {

// The text holds a non-ASCII arrow, so diffCommand() decodes it with QString::fromUtf8. The status
// numbers 0 and 6 are written out here and have to agree with ExitCode::Ok and ExitCode::Mismatch,
// which runDiff returns.
const char kDescription[] =
    "Compares the blocks in files A and B: each field that differs, as \"BandHigh  480 → 470\"\n"
    "(a sensitivity point by its row and point, Sensitivity[3]), then any other bytes that\n"
    "differ by address. The exit status is 0 when they are the same, 6 when they differ.";

// A is loaded before B and the first failure ends the run, so when neither file can be read only
// A's error is reported. Both blocks must be loaded before blockChanges sees them; a half-loaded
// pair would show up as false differences.
ExitCode runDiff(const CliRequest& request, Console& console, const RunSettings&) {
    TuneBlock a{};
    TuneBlock b{};
    if (FileResult loaded = loadBlock(request.file, a); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    if (FileResult loaded = loadBlock(request.otherFile, b); !loaded.ok()) {
        return fail(console, ExitCode::File, loaded.error);
    }
    const std::vector<BlockChange> changes = blockChanges(a, b);
    if (request.json) {
        QJsonObject report = changesJson(changes, QStringLiteral("a"), QStringLiteral("b"));
        report.insert(QStringLiteral("fileA"), nameValue(request.file));
        report.insert(QStringLiteral("fileB"), nameValue(request.otherFile));
        printJson(console, report);
    } else if (changes.empty()) {
        say(console, QStringLiteral("%1 and %2 are the same (all %3 bytes)")
                         .arg(shown(request.file), shown(request.otherFile))
                         .arg(layout::kTuneBlockLength));
    } else {
        // The list is not empty here, so changeLines has text to shorten. chopped(1) takes off its
        // last character, which leaves the message without a closing line break, like the other
        // one passed to say().
        say(console,
            QStringLiteral("%1 → %2:\n").arg(shown(request.file), shown(request.otherFile)) +
                changeLines(changes).chopped(1));
    }
    // A report that could not be written outranks the comparison: the caller gets the output error
    // instead of a 0 or 6 whose report was lost.
    if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
        return written;
    }
    return changes.empty() ? ExitCode::Ok : ExitCode::Mismatch;
}

}  // namespace

// The command is built on the first call and the same object is returned from then on, so the
// reference stays valid for callers that keep it.
const CliCommand& diffCommand() {
    static const CliCommand command{
        .name = QStringLiteral("diff"),
        .summary = QStringLiteral("compare two saved blocks field by field"),
        .description = QString::fromUtf8(kDescription),
        .options = {jsonOption()},
        .arguments = {blockFileArgument(QStringLiteral("A"), QStringLiteral("A block file.")),
                      blockFileArgument(QStringLiteral("B"),
                                        QStringLiteral("The block file to compare it with."))},
        .takeArguments = twoFiles(),
        .statuses = {ExitCode::Mismatch},
        .statusWords =
            {
                {ExitCode::Ok, QStringLiteral("A and B are the same")},
                {ExitCode::File, QStringLiteral("A or B cannot be read (the system's reason "
                                                "follows) or is not a regular file of 256 bytes")},
                {ExitCode::Mismatch, QStringLiteral("A and B differ")},
            },
        .run = runDiff,
    };
    return command;
}

}  // namespace tavrel::cli

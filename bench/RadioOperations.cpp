/*
 * Runs the operations that leave the radio's block as it is: a read into a file, a comparison with
 * a file and a check against limits. A file that cannot serve ends a read or a verify before the
 * radio is asked for anything. OperationRadio is given the outcome along with the link, so when
 * its read() returns false the outcome is returned as it stands. What happens after a good read,
 * such as a failed save or a difference, is set here through endWith().
 */
#include "RadioOperations.h"

#include <QDir>
#include <QFileInfo>

#include "FileName.h"
#include "LimitValues.h"
#include "OperationRadio.h"
#include "SafeFile.h"

namespace tavrel::bench {

// Goes from the path itself to the link's target and then to the target's folder, and returns the
// first problem found.
FileResult newFileProblem(const QString& file, bool replace) {
    using State = FileResult::State;
    const PathState there = inspectPath(file);
    switch (there.kind) {
        case PathState::Kind::Unknown:
            return {State::WriteFailed,
                    QStringLiteral("cannot write %1: %2").arg(quotedFileName(file), there.reason)};
        case PathState::Kind::Directory:
        case PathState::Kind::Other:
            return {State::NotAFile, notRegularText(file, there.kind)};
        case PathState::Kind::Regular:
        case PathState::Kind::Missing:
            break;
    }
    // A link that leads nowhere counts as Missing, yet its name is taken; the symlink test makes
    // it need replace too.
    if (!replace && (there.kind != PathState::Kind::Missing || there.symlink)) {
        return {State::Exists,
                QStringLiteral("%1 exists; give --force to replace it").arg(quotedFileName(file))};
    }
    // The block goes where a link leads, if it may be followed.
    const LinkTarget target = followLinks(file);
    if (!target.error.isEmpty()) {
        return {State::WriteFailed, target.error};
    }
    // The folder that must exist is the one the link leads to, not the one the link lies in. A
    // bare file name resolves to the current directory.
    const QString directory = QFileInfo(decodeFileName(target.path)).absolutePath();
    const PathState dir = inspectPath(directory);
    if (dir.kind == PathState::Kind::Unknown) {
        return {State::WriteFailed,
                QStringLiteral("cannot write %1: %2").arg(quotedFileName(file), dir.reason)};
    }
    if (dir.kind != PathState::Kind::Directory) {
        return {State::WriteFailed, QStringLiteral("cannot write %1: no directory %2")
                                        .arg(quotedFileName(file), quotedFileName(directory))};
    }
    return {};
}

Outcome readToFile(const RadioLink& link, const ReadOptions& options, OperationObserver& observer) {
    Outcome outcome;
    outcome.operation = Operation::Read;
    // A read would be lost if its file could not be saved afterwards; what can be told before
    // talking to the radio is told first.
    if (FileResult problem = newFileProblem(options.file, options.replace); !problem.ok()) {
        outcome.endWith(FileFailed{problem.error});
        return outcome;
    }
    OperationRadio radio(link, observer, outcome);
    TuneBlock block{};
    if (!radio.read(block, TransferPhase::Read)) {
        return outcome;
    }
    // The file may have appeared or changed while the radio was read, so the overwrite rule is
    // passed on and the save can still fail after a good check.
    const FileResult saved =
        saveBlock(options.file, block, options.replace ? Overwrite::Replace : Overwrite::Never);
    if (!saved.ok()) {
        outcome.endWith(FileFailed{saved.error});
    }
    return outcome;
}

Outcome verifyBlock(const RadioLink& link, const QString& file, OperationObserver& observer) {
    Outcome outcome;
    outcome.operation = Operation::Verify;
    TuneBlock block{};
    if (FileResult loaded = loadBlock(file, block); !loaded.ok()) {
        outcome.endWith(FileFailed{loaded.error});
        return outcome;
    }
    OperationRadio radio(link, observer, outcome);
    TuneBlock radioBlock{};
    // The comparison runs after a good read alone; a failed one would otherwise compare the zeroed
    // block and report a difference. The file's block is the expected one, the radio's the found
    // one.
    if (radio.read(radioBlock, TransferPhase::Verify) && radioBlock != block) {
        outcome.endWith(Mismatch{block, radioBlock});
    }
    return outcome;
}

RadioCheck checkRadio(const RadioLink& link, const limits::RuleSet& rules,
                      const QString& limitsName, OperationObserver& observer) {
    RadioCheck check;
    check.outcome.operation = Operation::Check;
    OperationRadio radio(link, observer, check.outcome);
    TuneBlock block{};
    if (!radio.read(block, TransferPhase::Read)) {
        return check;
    }
    // Set for a pass and for a failure alike; an empty verdict means that the block was not read.
    check.verdict = judgeBlock(rules, block);
    if (!check.verdict->passed()) {
        check.outcome.endWith(OutOfLimits{limitsName, limits::failureTexts(*check.verdict)});
    }
    return check;
}

}  // namespace tavrel::bench

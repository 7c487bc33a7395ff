/*
 * Keeps the result of an operation: its end, and the blocks seen before, during and after a write.
 * Each successful transfer is filed by its phase, and a failed one is turned into an end.
 */
#include "Outcome.h"

namespace tavrel::bench {

QString operationName(Operation operation) {
    switch (operation) {
        case Operation::Read:
            return QStringLiteral("read");
        case Operation::Write:
            return QStringLiteral("write");
        case Operation::Verify:
            return QStringLiteral("verify");
        case Operation::Apply:
            return QStringLiteral("apply");
        case Operation::Restore:
            return QStringLiteral("restore");
        case Operation::Check:
            return QStringLiteral("check");
    }
    return {};
}

// Searches by operationName, so both directions share one spelling; an operation missing from this
// list is not found.
std::optional<Operation> operationNamed(const QString& name) {
    for (Operation operation : {Operation::Read, Operation::Write, Operation::Verify,
                                Operation::Apply, Operation::Restore, Operation::Check}) {
        if (operationName(operation) == name) {
            return operation;
        }
    }
    return std::nullopt;
}

// A new ending is taken only while done() holds; otherwise the present one stays.
void Outcome::endWith(End ending) {
    if (done()) {
        end = std::move(ending);
    }
}

void Outcome::endWith(const TransferResult& failed) {
    // Interruption is tested first, so a stopped transfer ends as Stopped and not as a failure.
    if (failed.interrupted()) {
        endWith(Stopped{failed});
    } else if (!failed.ok()) {
        endWith(TransferFailed{failed});
    }
}

void Outcome::noteTransfer(const TransferResult& transfer, const TuneBlock& block) {
    if (!transfer.ok()) {
        return;
    }
    switch (transfer.phase) {
        case TransferPhase::Read:
        case TransferPhase::Verify:
        case TransferPhase::Backup:
            // Only the first block read is kept; a later read does not replace it.
            if (!before) {
                before = block;
            }
            break;
        case TransferPhase::Write:
            written = block;
            break;
        case TransferPhase::ReadBack:
            after = block;
            break;
    }
}

}  // namespace tavrel::bench

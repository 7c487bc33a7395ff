#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "BlockFile.h"
#include "RecordsResult.h"
#include "TransferDriver.h"
#include "TransferPhase.h"

// What a radio operation of the bench came to, as a value: the faces word it, the records keep
// it, and neither reads it back out of the other.
namespace tavrel::bench {

/** The operations of the bench on a radio, named as the records name their commands. */
enum class Operation { Read, Write, Verify, Apply, Restore, Check };

/** "read", "write", "verify", "apply", "restore" or "check". */
QString operationName(Operation operation);
/** The operation of that name; none for a command that is none of them. */
std::optional<Operation> operationNamed(const QString& name);

/** It went through. */
struct Done {};

/** Nothing was written: the block's findings stand against it. */
struct Refused {
    enum class By {
        Checks,       // the checks before a write (a blank block, band limits not decimal, ...)
        Limits,       // a rule of the line's limits file
        Calibration,  // the radio's sensitivity rows look like another unit's
    };
    By by = By::Checks;
    QStringList findings;  // each finding as its check words it
};

/** A transfer ended without the block: the link's failure, or a port that would not open. */
struct TransferFailed {
    TransferResult transfer;
};

/** A stop by a signal, in which phase after how many of its frames. */
struct Stopped {
    TransferResult transfer;  // its end holds the Interrupted
    TransferPhase phase() const { return transfer.phase; }
    int frames() const { return transfer.framesSent; }
};

/** The radio's block differs from the one it should hold: verify, or the read-back of a write. */
struct Mismatch {
    TuneBlock expected{};
    TuneBlock found{};
};

/** A file of the operation could not be read or written (a block, a backup, the trace). */
struct FileFailed {
    /** Which file: a face words a backup that failed as what it kept from the radio. */
    enum class Of { Block, Limits, Backup, Trace };
    QString error;  // as the file layer words it
    Of of = Of::Block;
};

/** What the operation was asked cannot be done as asked (an unknown field, a wrong limits line). */
struct RequestFailed {
    QString error;
};

/** The unit records could not give what the operation needs (the block to restore). */
struct RecordsFailed {
    /** Where: the records would not open, the lookup failed, or the record found does not serve. */
    enum class In { Open, Lookup, Record };
    records::RecordsError error;
    In in = In::Lookup;
};

/** A check of the radio's block against a limits file that failed a rule. */
struct OutOfLimits {
    QString limitsFile;    // as the record names it
    QStringList failures;  // each rule that failed, with its value
};

/** A fault of the program itself: the operation failed and no value of its own says how. */
struct Fault {};

/** How an operation ended. */
using End = std::variant<Done, Refused, TransferFailed, Stopped, Mismatch, FileFailed,
                         RequestFailed, RecordsFailed, OutOfLimits, Fault>;

/**
 * One operation on a radio as it ended: which, how, the blocks its transfers read and wrote,
 * the backup it saved and, once appended, the number of its record.
 */
struct Outcome {
    Operation operation = Operation::Read;
    End end = Done{};
    /** The first block read: what the radio held before (the read, or a write's backup read). */
    std::optional<TuneBlock> before;
    /** The read-back: what the radio holds after a write. */
    std::optional<TuneBlock> after;
    /** The block sent in the write. */
    std::optional<TuneBlock> written;
    /** The file the radio's block was saved in before a write; empty for none. */
    QString backup;
    /** The number of the operation's record once appended; 0 for none. */
    qint64 record = 0;

    bool done() const { return std::holds_alternative<Done>(end); }
    /** A transfer was stopped by a signal. */
    bool stopped() const { return std::holds_alternative<Stopped>(end); }
    /** Sets how it ended unless an end other than done was set before: the first failure stands. */
    void endWith(End ending);
    /** Notes the block of a transfer that went through, by its phase; a failed one notes none. */
    void noteTransfer(const TransferResult& transfer, const TuneBlock& block);
    /** A failed transfer as the end: a stop by a signal, or a failure of the link or port. */
    void endWith(const TransferResult& failed);
};

}  // namespace tavrel::bench

#pragma once

#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>

#include "UnitRecord.h"

namespace tavrel::records {

/**
 * Builds the records of one tuning session in the shape the readers of records take them
 * (see kSessionCommand): the session command gives it the identity every record shares and
 * how fields are compared, appends start(), tells it the number the start was given
 * (started()), then appends each window read and write and at last end(), as they come. It
 * keeps what the session knows of the radio between them: the block the unit came with, the
 * block the radio holds as far as the session knows, how many writes the window made.
 */
class SessionRecords {
public:
    /** The fields that differ from before to after, named and worded as show and diff do. */
    using Compare =
        std::function<QList<ChangedField>(const RecordedBlock& before, const RecordedBlock& after)>;

    /**
     * identity: unit, operator, host, program version, port, device and the cable's USB
     * identity, which every record of the session carries; its other items are not used.
     */
    SessionRecords(UnitRecord identity, Compare compare);

    /** The start: the block the unit came with (none when the read failed) and its outcome. */
    UnitRecord start(const std::optional<RecordedBlock>& cameWith, const RecordOutcome& outcome,
                     const QDateTime& time = {});
    /** The number append() gave start(): every later record carries it. */
    void started(qint64 number);
    qint64 number() const { return number_; }

    /** A read the window reported; a block only when it is done. */
    UnitRecord windowRead(const std::optional<RecordedBlock>& block, const RecordOutcome& outcome,
                          const QDateTime& time = {});
    /**
     * A write the window reported, of block: before it the block the radio held as the session
     * knows it, after it block when it is done. The fields are what it set out to change.
     * After one that did not go through, the session knows no block until the next read (one
     * stopped before its first frame changed nothing).
     */
    UnitRecord windowWrite(const RecordedBlock& block, const RecordOutcome& outcome,
                           const QDateTime& time = {});
    /**
     * The end: the block the unit leaves with (none when the end read failed), how the window
     * ended and how long it ran, and the outcome (done, check's verdict as checkOutcome()
     * makes it, the read's failure, or RecordOutcome::interrupted(kWindowPhase, 0, told)).
     */
    UnitRecord end(const std::optional<RecordedBlock>& leavesWith, WindowEnd how, int code,
                   qint64 durationMs, const RecordOutcome& outcome, const QDateTime& time = {});

    const std::optional<RecordedBlock>& cameWith() const { return cameWith_; }
    /** The block the radio holds as the session knows it: the last one read or written. */
    const std::optional<RecordedBlock>& known() const { return known_; }
    int windowWrites() const { return windowWrites_; }

private:
    UnitRecord made(const QString& command, const RecordOutcome& outcome,
                    const QDateTime& time) const;

    UnitRecord identity_;
    Compare compare_;
    qint64 number_ = 0;
    std::optional<RecordedBlock> cameWith_;
    std::optional<RecordedBlock> known_;
    int windowWrites_ = 0;
};

}  // namespace tavrel::records

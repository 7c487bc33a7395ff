#include "SessionRecords.h"

#include <utility>

namespace tavrel::records {

SessionRecords::SessionRecords(UnitRecord identity, Compare compare)
    : identity_(std::move(identity)), compare_(std::move(compare)) {}

UnitRecord SessionRecords::made(const QString& command, const RecordOutcome& outcome,
                                const QDateTime& time) const {
    UnitRecord record;
    record.time = time;
    record.unit = identity_.unit;
    record.operatorName = identity_.operatorName;
    record.host = identity_.host;
    record.programVersion = identity_.programVersion;
    record.port = identity_.port;
    record.device = identity_.device;
    record.usbManufacturer = identity_.usbManufacturer;
    record.usbProduct = identity_.usbProduct;
    record.usbSerialNumber = identity_.usbSerialNumber;
    record.command = command;
    record.outcome = outcome;
    record.session = number_;
    return record;
}

UnitRecord SessionRecords::start(const std::optional<RecordedBlock>& cameWith,
                                 const RecordOutcome& outcome, const QDateTime& time) {
    cameWith_ = outcome.kind == RecordOutcome::Kind::Done ? cameWith : std::nullopt;
    known_ = cameWith_;
    UnitRecord record = made(kSessionCommand, outcome, time);
    record.session = 0;  // the start is the session's own number
    record.blockBefore = cameWith_;
    return record;
}

void SessionRecords::started(qint64 number) { number_ = number; }

UnitRecord SessionRecords::windowRead(const std::optional<RecordedBlock>& block,
                                      const RecordOutcome& outcome, const QDateTime& time) {
    UnitRecord record = made(kWindowReadCommand, outcome, time);
    if (outcome.kind == RecordOutcome::Kind::Done && block) {
        record.blockBefore = block;
        known_ = block;
    }
    return record;
}

UnitRecord SessionRecords::windowWrite(const RecordedBlock& block, const RecordOutcome& outcome,
                                       const QDateTime& time) {
    UnitRecord record = made(kWindowWriteCommand, outcome, time);
    record.blockBefore = known_;
    if (known_ && compare_) {
        record.changedFields = compare_(*known_, block);
    }
    ++windowWrites_;
    if (outcome.kind == RecordOutcome::Kind::Done) {
        record.blockAfter = block;
        known_ = block;
    } else if (!(outcome.kind == RecordOutcome::Kind::Interrupted && outcome.frames == 0)) {
        known_.reset();  // what the radio holds after a part of a write is unknown
    }
    return record;
}

UnitRecord SessionRecords::end(const std::optional<RecordedBlock>& leavesWith, WindowEnd how,
                               int code, qint64 durationMs, const RecordOutcome& outcome,
                               const QDateTime& time) {
    UnitRecord record = made(kSessionEndCommand, outcome, time);
    record.blockBefore = cameWith_;
    record.blockAfter = leavesWith;
    if (cameWith_ && leavesWith && compare_) {
        record.changedFields = compare_(*cameWith_, *leavesWith);
    }
    record.sessionEnd = SessionEnd{windowWrites_, durationMs, how, code};
    return record;
}

}  // namespace tavrel::records

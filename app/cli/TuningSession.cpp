/*
 * Builds the records of one tuning session and keeps track of the block the radio is believed to
 * hold. The order is start, then begun with the number its record was given, then windowEvent for
 * each report, and finally end. Each record is a copy of the identity with its own command, time
 * and contents. Every window event may change known_, from which the next write takes its block
 * before, so events must be passed in the order they happened. Nothing is stored here: the records
 * are returned to the caller.
 */
#include "TuningSession.h"

#include <csignal>

#include "CommandRecord.h"

namespace tavrel::cli {

using records::RecordOutcome;
using records::UnitRecord;
using session::WindowEvent;

// status is an exit code when exited is true and a signal number otherwise.
records::WindowEnd windowEnd(bool exited, int status, bool coreDumped, bool askedToClose) {
    using records::WindowEnd;
    if (exited) {
        if (status == 0) {
            return {WindowEnd::Kind::Closed, 0};
        }
        // The window ends with 128 plus the number of a signal it took as a close request.
        if (status == 128 + SIGINT || status == 128 + SIGTERM) {
            // An exit code of 143 is 128 + 15, so SIGTERM, and is stored as 15. Who sent it is
            // known only from askedToClose: the session itself, or someone else.
            return {askedToClose ? WindowEnd::Kind::EndedBySession : WindowEnd::Kind::Killed,
                    status - 128};
        }
        return {WindowEnd::Kind::Crashed, status};
    }
    // A core dump is a crash whatever the signal. Without one, the signals commonly used to end a
    // program count as killed and all others as crashes. Crashes by signal are stored negated,
    // such as SIGSEGV as -11, to keep them apart from exit codes.
    if (coreDumped || (status != SIGKILL && status != SIGTERM && status != SIGINT &&
                       status != SIGHUP && status != SIGQUIT)) {
        return {WindowEnd::Kind::Crashed, -status};
    }
    return {WindowEnd::Kind::Killed, status};
}

// The identity is the template for every record, so block, change and outcome data it arrives with
// is cleared; otherwise it would reappear in records it does not belong to.
TuningSession::TuningSession(UnitRecord identity) : identity_(std::move(identity)) {
    identity_.blockBefore.reset();
    identity_.blockAfter.reset();
    identity_.changedFields.clear();
    identity_.outcome = {};
}

UnitRecord TuningSession::record(const QString& command, const QDateTime& time) const {
    UnitRecord record = identity_;
    record.command = command;
    record.time = time;
    record.session = startNumber_;
    return record;
}

UnitRecord TuningSession::start(const TuneBlock& cameWith, const QDateTime& time) {
    cameWith_ = cameWith;
    known_ = cameWith;
    startTime_ = time;
    UnitRecord started = record(QStringLiteral("session"), time);
    // The start record is the one the others refer to, so it refers to none itself.
    started.session = 0;
    started.blockBefore = cameWith;
    return started;
}

UnitRecord TuningSession::failedStart(const RecordOutcome& outcome, const QDateTime& time) {
    UnitRecord failed = record(QStringLiteral("session"), time);
    failed.session = 0;
    failed.outcome = outcome;
    return failed;
}

UnitRecord TuningSession::windowEvent(const WindowEvent& event) {
    const bool write = event.kind == WindowEvent::Kind::Write;
    UnitRecord made =
        record(write ? QStringLiteral("window write") : QStringLiteral("window read"), event.time);
    switch (event.ending) {
        case WindowEvent::Ending::Done:
            break;
        case WindowEvent::Ending::Failed:
            made.outcome = {RecordOutcome::Kind::Failed, records::linkFailureWord(event.cause),
                            event.message, {}, 0};
            break;
        case WindowEvent::Ending::Cancelled:
            made.outcome = RecordOutcome::interrupted(write ? QStringLiteral("write")
                                                            : QStringLiteral("read"),
                                                      event.frames,
                                                      QStringLiteral("cancelled in the window"));
            break;
        case WindowEvent::Ending::Interrupted:
            made.outcome = RecordOutcome::interrupted(write ? QStringLiteral("write")
                                                            : QStringLiteral("read"),
                                                      event.frames,
                                                      QStringLiteral("the window was ended"));
            break;
    }
    if (!write) {
        // Only a completed read has a block worth keeping. A read that failed or was cut short
        // leaves the last known block in place, since reading changes nothing in the radio.
        if (event.ending == WindowEvent::Ending::Done) {
            made.blockBefore = event.block;
            known_ = event.block;
        }
        return made;
    }
    // Every reported write is counted, including failed ones and those that sent no frame.
    ++windowWrites_;
    // known_ is empty after a partly sent write, until a read or a whole write fills it again. A
    // write in between has no block before and therefore no list of changes.
    made.blockBefore = known_;
    made.blockAfter = event.block;
    if (made.blockBefore) {
        made.changedFields = changedFields(*made.blockBefore, event.block);
    }
    // A write that did not go out whole leaves the radio holding what no one knows.
    if (event.ending == WindowEvent::Ending::Done) {
        known_ = event.block;
    } else if (event.frames > 0) {
        known_.reset();
    }
    return made;
}

UnitRecord TuningSession::end(const std::optional<TuneBlock>& leftWith,
                              const RecordOutcome& outcome, const records::WindowEnd& how,
                              const QDateTime& time) {
    UnitRecord ended = record(QStringLiteral("session end"), time);
    ended.outcome = outcome;
    ended.blockBefore = cameWith_;
    ended.blockAfter = leftWith;
    // The changes compare the first block with the last, so a field that was altered and then set
    // back does not appear. Without a last block the list stays empty.
    if (leftWith) {
        ended.changedFields = changedFields(cameWith_, *leftWith);
    }
    ended.sessionEnd = records::SessionEnd{windowWrites_, startTime_.msecsTo(time), how};
    return ended;
}

}  // namespace tavrel::cli

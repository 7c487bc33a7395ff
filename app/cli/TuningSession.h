#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "BlockFile.h"
#include "UnitRecord.h"
#include "WindowReport.h"

// A tuning session's records: what the unit came with, each read and write the window made
// and what the unit left with, all tied to the session's start record.
namespace tavrel::cli {

/** How the window of a session ended, as its process and the session tell it. */
records::WindowEnd windowEnd(bool exited, int status, bool coreDumped, bool askedToClose);

class TuningSession {
public:
    /** identity: who, where and with what the session runs (unit, operator, bench, port). */
    explicit TuningSession(records::UnitRecord identity);

    /** The start: the block the unit came with, read at time. */
    records::UnitRecord start(const TuneBlock& cameWith, const QDateTime& time);
    /** A start read that failed: outcome says how; the session goes no further. */
    records::UnitRecord failedStart(const records::RecordOutcome& outcome, const QDateTime& time);
    /** The start's record number, which every later record of the session carries. */
    void begun(qint64 startNumber) { startNumber_ = startNumber; }

    /**
     * A read or write the window reported. A write's block before is the block the radio held
     * as this session last knew it; a write that went out whole or a read is what it holds now.
     */
    records::UnitRecord windowEvent(const session::WindowEvent& event);

    /**
     * The end: the block the unit leaves with (none when the end read failed), how the end
     * went (outcome), how the window ended.
     */
    records::UnitRecord end(const std::optional<TuneBlock>& leftWith,
                            const records::RecordOutcome& outcome, const records::WindowEnd& how,
                            const QDateTime& time);

    const TuneBlock& cameWith() const { return cameWith_; }
    int windowWrites() const { return windowWrites_; }
    QDateTime startTime() const { return startTime_; }

private:
    records::UnitRecord record(const QString& command, const QDateTime& time) const;

    records::UnitRecord identity_;
    TuneBlock cameWith_{};
    std::optional<TuneBlock> known_;
    QDateTime startTime_;
    qint64 startNumber_ = 0;
    int windowWrites_ = 0;
};

}  // namespace tavrel::cli

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "TuneBlockGeometry.h"

namespace tavrel::records {

/** The tuning block as a record keeps it: 256 bytes, lowest address first. */
using RecordedBlock = std::array<std::uint8_t, layout::kTuneBlockLength>;

/** One field that a command changed, worded by the field model. */
struct ChangedField {
    QString name;
    QString oldText;
    QString newText;

    bool operator==(const ChangedField&) const = default;
};

/**
 * How a radio command ended. Its two texts go into the failure and cause columns, and what they
 * hold depends on the kind:
 *   Done         both empty.
 *   Failed       failure: which failure ("no answer", "port unavailable", "mismatch"); cause:
 *                the words the command told, what the technician can act on.
 *   Refused      both empty; findings: what stopped the command before anything was written.
 *   Interrupted  failure: the phase the signal stopped ("backup", "write", "read-back"; a
 *                session end's "window"; "cancelled" for a window transfer the technician
 *                cancelled), see phase(); cause: the words the command told; frames: the
 *                block frames that phase had sent (write frames, or a read's read requests).
 */
struct RecordOutcome {
    enum class Kind { Done, Failed, Refused, Interrupted };

    Kind kind = Kind::Done;
    QString failure;
    QString cause;
    QStringList findings;
    int frames = 0;

    /** An interruption in phase after frames of its frames, with the words the command told. */
    static RecordOutcome interrupted(const QString& phase, int frames, const QString& told) {
        return {Kind::Interrupted, phase, told, {}, frames};
    }
    /**
     * A window's read or write that the technician cancelled in the window after frames of its
     * frames: Interrupted, with kCancelledPhase for its phase.
     */
    static RecordOutcome cancelled(int frames, const QString& told) {
        return interrupted(kCancelledPhase, frames, told);
    }
    /** Interrupted: the phase the signal stopped; empty for any other kind. */
    QString phase() const { return kind == Kind::Interrupted ? failure : QString(); }
    bool isCancelled() const { return phase() == kCancelledPhase; }

    /** The phase of a cancelled window transfer; no signal ever stops a phase of this name. */
    static inline const QString kCancelledPhase = QStringLiteral("cancelled");
    /** The phase of a session end whose window Ctrl+C or SIGTERM ended. */
    static inline const QString kWindowPhase = QStringLiteral("window");

    bool operator==(const RecordOutcome&) const = default;
};

/** The stable word of an outcome in the database and in the digest: "done", "failed", ... */
QString outcomeWord(RecordOutcome::Kind kind);
std::optional<RecordOutcome::Kind> outcomeFromWord(const QString& word);

// The records of a tuning session, in the command column. The session reads the radio (its
// start), runs the window, keeps each read and write the window reports, and reads the radio
// again at its end. Every record after the start carries the start's number in `session`.
//   "session"       blockBefore: the block the unit came with; done, or failed when the read
//                   failed (then no block). session 0: it is the session's own number.
//   "window read"   blockBefore: the block the window read; failed and cancelled ones have none.
//   "window write"  blockBefore: the block the radio held before it as the session knows it
//                   (the last block read or written in the session; none after a write that
//                   did not go through); blockAfter: the block written, only when done;
//                   changedFields: before -> the block the window set out to write.
//                   Outcome: done; failed (failure, cause); interrupted with phase "write"
//                   when a signal or the window's end stopped it, or cancelled (phase
//                   "cancelled") when the technician did, each with the frames it had sent.
//   "session end"   blockBefore: came with; blockAfter: leaves with (none when the end read
//                   failed); changedFields: came with -> leaves with; sessionEnd. Outcome:
//                   done; failed as check's verdict is ("outside the limits of FILE", the
//                   values outside); failed with the read's failure; or interrupted with phase
//                   "window" when Ctrl+C or SIGTERM ended the window.
inline const QString kSessionCommand = QStringLiteral("session");
inline const QString kWindowReadCommand = QStringLiteral("window read");
inline const QString kWindowWriteCommand = QStringLiteral("window write");
inline const QString kSessionEndCommand = QStringLiteral("session end");

/** How a session's window ended; stored as its word and a number (SessionEnd::code). */
enum class WindowEnd {
    Closed,   // it exited with status 0: the technician closed it; code 0
    Killed,   // a signal from elsewhere ended it; code: the signal's number
    Crashed,  // it exited with a status other than 0 (code), or dumped core (code: 128 + the
              // signal, as a shell shows it)
    Stopped,  // the session ended it on Ctrl+C or SIGTERM; code: the signal the session got
};

/** The stable word of a window's end: "closed", "killed", "crashed", "stopped". */
QString windowEndWord(WindowEnd how);
std::optional<WindowEnd> windowEndFromWord(const QString& word);

/** What only a session's end record carries. */
struct SessionEnd {
    int windowWrites = 0;   // the window writes the session recorded, whatever their outcome
    qint64 durationMs = 0;  // from the window's start to its end
    WindowEnd how = WindowEnd::Closed;
    int code = 0;  // see WindowEnd

    bool operator==(const SessionEnd&) const = default;
};

/**
 * One radio command as the records keep it. The caller fills in what it knows; append()
 * gives it its number, the time when none was set, the blocks' SHA-256 and its place in the
 * chain. A unit identity may be empty: such a record is keyed by its time and port.
 */
struct UnitRecord {
    // Given by the store.
    qint64 number = 0;
    QByteArray previousSha256;  // hex; empty for the first record of a database
    QByteArray sha256;          // hex; this record's own digest, which the next one carries

    // Given by the caller.
    QDateTime time;  // UTC, kept to the millisecond
    QString unit;
    QString operatorName;
    QString host;
    QString programVersion;
    QString command;  // "read", "write", "verify", "apply", "restore", "check", or a session's
    QString port;     // as the technician named it
    QString device;   // the device it led to
    QString usbManufacturer;
    QString usbProduct;
    QString usbSerialNumber;
    RecordOutcome outcome;
    std::optional<RecordedBlock> blockBefore;  // the read, or the backup read of a write
    // The read-back; for a write that went through and was not read back, the block written.
    std::optional<RecordedBlock> blockAfter;
    QList<ChangedField> changedFields;
    /** The number of the session's start for every record made in a session; else 0. */
    qint64 session = 0;
    /** A session's end record only: how the window went. */
    std::optional<SessionEnd> sessionEnd;

    /** The block the radio held when the command ended: the read-back, else the read. */
    const std::optional<RecordedBlock>& blockHeld() const {
        return blockAfter ? blockAfter : blockBefore;
    }
    /** The first block the command saw the radio hold: the read, else the read-back. */
    const std::optional<RecordedBlock>& blockFound() const {
        return blockBefore ? blockBefore : blockAfter;
    }

    bool operator==(const UnitRecord&) const = default;
};

/** SHA-256 of a block, in lower-case hex; empty for no block. */
QByteArray blockSha256(const std::optional<RecordedBlock>& block);

/**
 * The record's digest, in lower-case hex: SHA-256 over every stored field, its number and
 * the digest of the record before it, but not over its own sha256. Each field goes in as its
 * name and its length-prefixed bytes, and empty texts are left out (and a session of 0, and
 * no session end), so a column added by a later schema with an empty default leaves the
 * digests of older records as they were.
 */
QByteArray recordDigest(const UnitRecord& record);
/** The same, given the SHA-256 of its two blocks already made (blockSha256()). */
QByteArray recordDigest(const UnitRecord& record, const QByteArray& beforeSha256,
                        const QByteArray& afterSha256);

/**
 * A record as a store reads it back, its texts as the UTF-8 bytes the store holds (and its
 * outcome, time and window end as their stored words), so that the store proves a row before
 * it makes the record's texts, or without making them at all. Every member must be set.
 */
struct StoredRecord {
    qint64 number = 0;
    QByteArrayView previousSha256, time, unit, operatorName, host, programVersion, command, port,
        device, usbManufacturer, usbProduct, usbSerialNumber, outcome, failure, cause;
    const QStringList* findings = nullptr;
    int frames = 0;
    const std::optional<RecordedBlock>* blockBefore = nullptr;
    QByteArrayView beforeSha256;  // the block's SHA-256 as the row claims it
    const std::optional<RecordedBlock>* blockAfter = nullptr;
    QByteArrayView afterSha256;
    const QList<ChangedField>* changedFields = nullptr;
    qint64 session = 0;
    QByteArrayView windowEnd;  // empty: no session end
    int windowEndCode = 0;
    int windowWrites = 0;
    qint64 windowDurationMs = 0;
};

/**
 * recordDigest() of the record the row reads as, made from its stored bytes: the same digest
 * whenever each text is the UTF-8 of the record's, the time, outcome and window end are in
 * their stored shape, and the claimed SHA-256 are the blocks'.
 */
QByteArray storedRecordDigest(const StoredRecord& row);

/** The time as stored and digested: UTC, "2024-05-01T12:00:00.123Z". */
QString storedTime(const QDateTime& time);
QDateTime timeFromStored(const QString& text);

}  // namespace tavrel::records

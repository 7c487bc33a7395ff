#pragma once

#include <QByteArray>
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
 *   Interrupted  failure: the phase the signal stopped ("backup", "write", "read-back"), see
 *                phase(); cause: the words the command told; frames: the block frames that
 *                phase had sent (write frames, or a read's read requests).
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
    /** Interrupted: the phase the signal stopped; empty for any other kind. */
    QString phase() const { return kind == Kind::Interrupted ? failure : QString(); }

    bool operator==(const RecordOutcome&) const = default;
};

/** The stable word of an outcome in the database and in the digest: "done", "failed", ... */
QString outcomeWord(RecordOutcome::Kind kind);
std::optional<RecordOutcome::Kind> outcomeFromWord(const QString& word);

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
    QString command;  // "read", "write", "verify", "apply", "restore"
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
 * name and its length-prefixed bytes, and empty texts are left out, so a column added by a
 * later schema with an empty default leaves the digests of older records as they were.
 */
QByteArray recordDigest(const UnitRecord& record);
/** The same, given the SHA-256 of its two blocks already made (blockSha256()). */
QByteArray recordDigest(const UnitRecord& record, const QByteArray& beforeSha256,
                        const QByteArray& afterSha256);

/** The time as stored and digested: UTC, "2024-05-01T12:00:00.123Z". */
QString storedTime(const QDateTime& time);
QDateTime timeFromStored(const QString& text);

}  // namespace tavrel::records

#pragma once

#include <QByteArray>
#include <QString>

#include "CommError.h"
#include "LinkFailure.h"

namespace tavrel::cli {

/**
 * A port that would not open, for the technician: which port and device, the system's reason,
 * and what to do about it. group is the group that owns the device (for a permission error on
 * Linux); empty when it is not known.
 */
QString describePortError(const CommError& error, const QString& portName, const QString& group);
/** The same, with the owning group looked up on the device itself. */
QString describePortError(const CommError& error, const QString& portName);

/**
 * A step of a run as the technician reads it: "the access code (handshake step 1)",
 * "handshake step 2", "the read request for block 0x0720", ... address is the block the step
 * concerns, -1 for the handshake and the end byte.
 */
QString stepName(LinkStep step, int address);

/**
 * What went wrong with the radio: the step that failed, what the radio answered instead, and
 * the bytes that went out and came back. attempts counts the runs begun (silent restarts
 * included); watchdogMs is the time an answer was given.
 */
QString describeLinkFailure(const LinkFailure& failure, int attempts, int watchdogMs);

/** Bytes as the technician reads them on a line analyser: "52 07 20 10". */
QString hexBytes(const QByteArray& bytes);

}  // namespace tavrel::cli

#pragma once

#include <QByteArray>
#include <QString>

#include "TransferRun.h"

namespace tavrel::cli {

/**
 * The step of a run that a frame belongs to: "the access code", "handshake step 2", "the read
 * request for block 0x0720", ... nextAddress is the link's next block address when the
 * frame's answer failed; it tells a block acknowledge from the third handshake step.
 */
QString stepName(const QByteArray& sent, int nextAddress);

/**
 * What went wrong with the radio: the step that failed, what the radio answered instead, and
 * the bytes that went out and came back. attempts counts the runs begun (silent restarts
 * included); watchdogMs is the time an answer was given.
 */
QString describeLinkFailure(const LinkFailure& failure, int nextAddress, int attempts,
                            int watchdogMs);

/** Bytes as the technician reads them on a line analyser: "52 07 20 10". */
QString hexBytes(const QByteArray& bytes);

}  // namespace tavrel::cli

#pragma once

#include <QByteArray>
#include <QString>

#include "LinkFailure.h"

namespace tavrel::bench {

/**
 * A step of a run as the technician reads it: "the access code (handshake step 1)",
 * "handshake step 2", "the read request for block 0x0720", ... address is the block the step
 * concerns, -1 for the handshake and the end byte.
 */
QString stepName(LinkStep step, int address);

/**
 * What went wrong with the radio in one line: the step that failed and what the radio
 * answered instead. watchdogMs is the time an answer was given.
 */
QString linkFailureHeadline(const LinkFailure& failure, int watchdogMs);

/**
 * What went wrong with the radio: the headline, how many attempts, the bytes that went out
 * and came back, and what to check. attempts counts the runs begun (silent restarts
 * included); watchdogMs is the time an answer was given.
 */
QString describeLinkFailure(const LinkFailure& failure, int attempts, int watchdogMs);

/**
 * What the technician can do about a failure of this cause, told apart as the window's prompt
 * tells it apart; empty where the failure's own text says it all.
 */
QString causeAdvice(LinkFailure::Cause cause);

/**
 * The line that ends a transfer failed for want of an echo or an answer: the doctor command
 * for this port. typedPort is PORT as it is typed into a shell.
 */
QString doctorHint(const QString& typedPort);

/** An address as the technician reads it: "0x07F0". */
QString hexAddress(int address);

/** Bytes as the technician reads them on a line analyser: "52 07 20 10". */
QString hexBytes(const QByteArray& bytes);

}  // namespace tavrel::bench

#pragma once

#include <QByteArray>

#include "LinkFailure.h"
#include "LinkProtocol.h"

namespace tavrel::doctor {

/**
 * What came back of one handshake frame, told apart: the cable's echo of the frame, compared
 * byte for byte with what was sent, and the radio's answer after it.
 */
struct FrameEcho {
    LinkStep step = LinkStep::AccessCode;
    QByteArray sent;
    QByteArray echo;    // what came back of the frame itself
    QByteArray answer;  // what came after it: the radio's
    int matched = 0;    // echoed and equal
    int missing = 0;    // sent and not echoed
    int altered = 0;    // echoed as another byte
    int extra = 0;      // in the echo beyond the bytes sent

    bool good() const { return missing == 0 && altered == 0 && extra == 0; }
};

/**
 * Splits what came back of step's frame into its echo and the radio's answer. What came is
 * lined up with what was due, the frame's echo and then the step's answer (its first byte the
 * one the step expects, the rest of any value), losing, changing or adding the fewest bytes;
 * the echo is what lines up with the frame, so an echo byte lost, changed or doubled leaves
 * the answer the radio's. Of line-ups as good, a byte too many or too few is taken as late as
 * it can be: a lone 06 that came for an 06 sent is its echo, with no answer.
 */
FrameEcho splitEcho(const HandshakeStep& step, const QByteArray& received);

}  // namespace tavrel::doctor

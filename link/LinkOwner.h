#pragma once

#include "LinkFailure.h"

namespace tavrel {

/**
 * The steps the link protocol hands over to whoever runs the transfer (the transfer run, a
 * test recorder). Each is called from inside the protocol; the failures come with the value
 * that says what went wrong.
 */
class LinkOwner {
public:
    virtual ~LinkOwner() = default;

    /** First thing on every receive event: the answer is here, stop watching for silence. */
    virtual void StopWatchdog() = 0;
    /** A frame went out whose answer is awaited. established: the radio has answered H2. */
    virtual void AwaitReply(bool established) = 0;
    /** An ACK was accepted; fraction of the tuning block done, 0 to 1. */
    virtual void ShowProgress(double fraction) = 0;
    /** The answer to the access code was wrong or short. */
    virtual void HandshakeFailed(const LinkFailure& failure) = 0;
    /** A later answer was wrong, short or named another block than the one requested. */
    virtual void ReplyFailed(const LinkFailure& failure) = 0;
    /** The end byte went out and the port is closed (or its close failed; the owner closes it). */
    virtual void TransferDone() = 0;
    /**
     * The port failed under the run: a write failed or the device went away. The port may be
     * closed by now. failure.port tells how.
     */
    virtual void LinkFailed(const LinkFailure& failure) = 0;
};

}  // namespace tavrel

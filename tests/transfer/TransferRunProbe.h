#pragma once

#include <cstdint>

#include "TransferRun.h"

namespace tavrel {

/** What a test reads of a run's inside: the flags of its retry prompt and close, and Timer1. */
struct TransferRunProbe {
    const TransferRun& run;

    std::int16_t RetryCount() const { return run.policy_.count(); }
    bool PromptActive() const { return run.PromptActive_; }
    bool AwaitingReply() const { return run.AwaitingReply_; }
    bool FinishRequested() const { return run.FinishRequested_; }
    /** Timer1 is switched on; timerInterval() tells in which role. */
    bool timerActive() const { return run.Timer1->isActive(); }
    int timerInterval() const { return run.Timer1->interval(); }
};

inline TransferRunProbe probe(const TransferRun& run) { return {run}; }

}  // namespace tavrel

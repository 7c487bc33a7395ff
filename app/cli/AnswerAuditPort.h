#pragma once

#include <QByteArray>
#include <functional>
#include <vector>

#include "ForwardingPort.h"

namespace tavrel::cli {

/**
 * Passes a transfer's traffic through and keeps count of what the run logic does not report:
 * how many runs began (each starts with the access code), and block answers that named
 * another address than the one requested. The link stores such an answer where it says, so a
 * read can complete with a block of the tuning block never read; a saved dump must not.
 */
class AnswerAuditPort : public ForwardingPort {
public:
    struct Misdirected {
        int requested = 0;
        int named = 0;
    };

    using ForwardingPort::ForwardingPort;

    /** Runs begun: access codes sent, the first start included. */
    int runs() const { return runs_; }
    /** The misdirected answers of the current run, in order. */
    const std::vector<Misdirected>& misdirected() const { return misdirected_; }
    /** Called as each run begins, before its access code goes out; run counts from 1. */
    std::function<void(int run)> runStarted;

    void Output(const QByteArray& bytes) override;
    QByteArray Input() override;

private:
    int runs_ = 0;
    int pendingRequest_ = -1;  // the address of the read request awaiting its answer
    std::vector<Misdirected> misdirected_;
};

}  // namespace tavrel::cli

#pragma once

#include <QString>
#include <charconv>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "LinkOwner.h"

namespace tavrel::test {

/** One call of a window step: its name and its argument as text ("" when it has none). */
struct OwnerCall {
    std::string step;
    std::string arg;
    bool operator==(const OwnerCall&) const = default;
};

inline void PrintTo(const OwnerCall& call, std::ostream* out) {
    *out << call.step;
    if (!call.arg.empty()) {
        *out << '(' << call.arg << ')';
    }
}

/**
 * A link owner that writes down every window step in order, for tests of the link protocol.
 * A test can also attach an action to a step (on()), run right after the call is recorded:
 * a restart from inside HandshakeFailed, a receive event while a prompt would be open.
 */
class RecordingOwner : public LinkOwner {
public:
    std::vector<OwnerCall> calls;
    std::vector<double> fractions;      // every ShowProgress argument, exactly as passed
    std::vector<LinkFailure> failures;  // the value of every failure step, in order

    /** Shortest text that reads back as the same double: 0.0625, 1. */
    static std::string fractionText(double fraction) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, fraction).ptr;
        return std::string(text, end);
    }

    /** Runs action on every later call of step; an empty action removes it. */
    void on(const std::string& step, std::function<void()> action) {
        actions_[step] = std::move(action);
    }

    std::vector<std::string> steps() const {
        std::vector<std::string> names;
        for (const OwnerCall& call : calls) {
            names.push_back(call.step);
        }
        return names;
    }
    int count(const std::string& step) const {
        int n = 0;
        for (const OwnerCall& call : calls) {
            n += call.step == step ? 1 : 0;
        }
        return n;
    }
    void clear() {
        calls.clear();
        fractions.clear();
        failures.clear();
    }

    void StopWatchdog() override { record("StopWatchdog", ""); }
    void AwaitReply(bool established) override {
        record("AwaitReply", established ? "true" : "false");
    }
    void ShowProgress(double fraction) override {
        fractions.push_back(fraction);
        record("ShowProgress", fractionText(fraction));
    }
    // A failure is recorded under its step's name; its value goes to failures, and the reason
    // of a lost port is the call's argument.
    void HandshakeFailed(const LinkFailure& failure) override {
        failures.push_back(failure);
        record("HandshakeFailed", "");
    }
    void ReplyFailed(const LinkFailure& failure) override {
        failures.push_back(failure);
        record("ReplyFailed", "");
    }
    void TransferDone() override { record("TransferDone", ""); }
    void LinkFailed(const LinkFailure& failure) override {
        failures.push_back(failure);
        record("LinkFailed", failure.port.systemText.toStdString());
    }

private:
    void record(const std::string& step, std::string arg) {
        calls.push_back({step, std::move(arg)});
        const auto found = actions_.find(step);
        if (found != actions_.end() && found->second) {
            const std::function<void()> action = found->second;  // it may replace itself
            action();
        }
    }

    std::map<std::string, std::function<void()>> actions_;
};

}  // namespace tavrel::test

#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "CommControl.h"
#include "CommError.h"

/** Frames show as hex bytes in test failures ("57 07 00 10"). */
inline void PrintTo(const QByteArray& frame, std::ostream* out) {
    *out << '"' << frame.toHex(' ').toStdString() << '"';
}

namespace tavrel::test {

/** A byte array from byte values, for frames and answers written out in a test. */
inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

/**
 * A comm control with no line behind it, for tests of the link protocol and of whoever runs
 * it. It records what the code under test asks of the port and lets the test decide what
 * arrives and what fails.
 *
 * It raises no event by itself: the test queues bytes and delivers the receive event when it
 * wants (receive()), so every step runs inside the test's own call. The threshold is recorded,
 * not enforced. Like the real control, Output and opening fail on a closed or failing port by
 * throwing CommError; Input takes every queued byte.
 */
class FakeCommControl : public CommControl {
public:
    static constexpr int kForever = -1;

    // What the code under test did.
    std::vector<QByteArray> frames;  // every frame that went out, in order
    std::vector<int> thresholds;     // every RThreshold value set, in order
    int outputCalls = 0;             // Output calls, failed ones included
    int inputCalls = 0;
    int openCalls = 0;   // setPortOpen(true) calls, failed ones included
    int closeCalls = 0;  // setPortOpen(false) calls, failed ones included
    int commPort = 1;
    QString settings;
    int inputMode = 0;

    // What the test makes go wrong.
    /** Opening throws this kind of CommError (and the port stays closed). */
    std::optional<CommError::Kind> openFails;
    /** Closing throws CommError(Io) and leaves the port open. */
    bool closeFails = false;
    /**
     * Runs at the start of every Output call, before the port is checked, with the frame. For
     * things that happen inside a write, such as losePort().
     */
    std::function<void(const QByteArray&)> onOutput;

    /** Output call number `call` (1 = the first ever) and the `times - 1` after it throw. */
    void failOutputFrom(int call, int times = kForever) {
        failFrom_ = call;
        failTimes_ = times;
    }
    void stopFailingOutput() { failFrom_ = 0; }

    /** Bytes that arrive; no event yet. */
    void queue(const QByteArray& received) { buffer_.append(received); }
    /** Raises OnComm with this CommEvent kind; 2 is the receive event. */
    void deliver(int kind = kEventReceive) {
        event_ = kind;
        emit OnComm();
    }
    /** Bytes arrive and the receive event is raised. */
    void receive(const QByteArray& received) {
        queue(received);
        deliver(kEventReceive);
    }
    /** Bytes queued and not yet taken by Input. */
    const QByteArray& pending() const { return buffer_; }

    /** The device goes away: the port closes and PortLost is raised, as the real layer does. */
    void losePort(const QString& reason) {
        open_ = false;
        PortFault fault;
        fault.kind = PortFault::Kind::Lost;
        fault.systemText = reason;
        emit PortLost(fault);
    }

    QByteArray lastFrame() const { return frames.empty() ? QByteArray() : frames.back(); }

    // The control itself.
    void setCommPort(int number) override { commPort = number; }
    int CommPort() const override { return commPort; }
    void setSettings(const QString& text) override { settings = text; }
    void setInputMode(int mode) override { inputMode = mode; }
    void setRThreshold(int count) override { thresholds.push_back(count); }
    int RThreshold() const override { return thresholds.empty() ? 0 : thresholds.back(); }

    bool PortOpen() const override { return open_; }
    void setPortOpen(bool open) override {
        if (open) {
            ++openCalls;
            if (openFails) {
                throw CommError(*openFails, device(), QStringLiteral("fake open failure"));
            }
            open_ = true;
            return;
        }
        ++closeCalls;
        if (closeFails) {
            throw CommError(CommError::Kind::Io, device(), QStringLiteral("fake close failure"));
        }
        open_ = false;
    }

    void Output(const QByteArray& frame) override {
        const int call = ++outputCalls;
        if (onOutput) {
            onOutput(frame);
        }
        if (!open_) {
            throw CommError(CommError::Kind::NotOpen, device(), QStringLiteral("not open"));
        }
        if (failFrom_ > 0 && call >= failFrom_ &&
            (failTimes_ < 0 || call < failFrom_ + failTimes_)) {
            throw CommError(CommError::Kind::Io, device(), QStringLiteral("fake write failure"));
        }
        frames.push_back(frame);
    }
    QByteArray Input() override {
        ++inputCalls;
        return std::exchange(buffer_, QByteArray());
    }
    QByteArray Peek() override { return buffer_; }
    int CommEvent() const override { return event_; }

private:
    QString device() const { return QStringLiteral("fake%1").arg(commPort); }

    QByteArray buffer_;
    int event_ = 0;
    bool open_ = false;
    int failFrom_ = 0;
    int failTimes_ = kForever;
};

}  // namespace tavrel::test

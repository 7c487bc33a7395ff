#pragma once

// Small helpers shared by the serial tests: waiting on the event loop, a port number pointed
// at a virtual radio, and a recorder of the link protocol's calls to its owner.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "LinkOwner.h"
#include "PortMapping.h"

namespace tavrel::test {

/** Runs the event loop until done() holds or timeoutMs passed; returns done(). */
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(1);
    loop.exec();
    return done();
}

/** Runs the event loop for ms milliseconds: time for anything that was going to happen. */
inline void pumpFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/** Points port numbers at devices for the life of the object. */
class ScopedPortMapping {
public:
    explicit ScopedPortMapping(std::function<QString(int)> mapping) {
        setPortMappingForTests(std::move(mapping));
    }
    /** Port number `number` is `device`; every other number has none. */
    ScopedPortMapping(int number, const QString& device)
        : ScopedPortMapping([number, device](int n) { return n == number ? device : QString(); }) {}
    ~ScopedPortMapping() { resetPortMappingForTests(); }
    ScopedPortMapping(const ScopedPortMapping&) = delete;
    ScopedPortMapping& operator=(const ScopedPortMapping&) = delete;
};

/** Records what the link protocol hands over to its owner, in order. */
class RecordingOwner : public LinkOwner {
public:
    std::vector<std::string> calls;  // every step but StopWatchdog, e.g. "AwaitReply(true)"
    std::vector<double> fractions;   // every ShowProgress
    int watchdogStops = 0;
    QString failure;        // LinkFailed's reason
    bool finished = false;  // a step after which the run takes no further step alone

    void StopWatchdog() override { ++watchdogStops; }
    void AwaitReply(bool established) override {
        calls.push_back(established ? "AwaitReply(true)" : "AwaitReply(false)");
    }
    void ShowProgress(double fraction) override {
        calls.push_back("ShowProgress");
        fractions.push_back(fraction);
    }
    void HandshakeFailed() override { end("HandshakeFailed"); }
    void ReplyFailed() override { end("ReplyFailed"); }
    void TransferDone() override { end("TransferDone"); }
    void LinkFailed(const QString& reason) override {
        failure = reason;
        end("LinkFailed");
    }

    std::string last() const { return calls.empty() ? std::string() : calls.back(); }
    void clear() {
        calls.clear();
        fractions.clear();
        watchdogStops = 0;
        failure.clear();
        finished = false;
    }

private:
    void end(const char* call) {
        calls.emplace_back(call);
        finished = true;
    }
};

}  // namespace tavrel::test

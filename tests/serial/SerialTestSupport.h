#pragma once

// Small helpers shared by the serial tests: waiting on the event loop, a port number pointed
// at a virtual radio, a recorder of the link protocol's calls to its owner, and the rig of a
// radio, the real serial layer and the real protocol that the end-to-end tests run on.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cstdint>

#include "LinkOwner.h"
#include "LinkProtocol.h"
#include "PortMapping.h"
#include "SerialCommControl.h"
#include "TuneImage.h"
#include "VirtualRadio.h"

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

/** Port number `number` is `device`; every other number has none. */
inline PortNaming namedPort(int number, const QString& device) {
    PortNaming naming;
    naming.deviceOf = [number, device](int n) { return n == number ? device : QString(); };
    return naming;
}

/** Records what the link protocol hands over to its owner, in order. */
class RecordingOwner : public LinkOwner {
public:
    std::vector<std::string> calls;  // every step but StopWatchdog, e.g. "AwaitReply(true)"
    std::vector<double> fractions;   // every ShowProgress
    int watchdogStops = 0;
    QString failure;          // LinkFailed's reason
    LinkFailure lastFailure;  // the value of the last failure step
    bool finished = false;    // a step after which the run takes no further step alone
    /** What the owner does once the end byte is out, before it records TransferDone. */
    std::function<void()> whenDone;

    void StopWatchdog() override { ++watchdogStops; }
    void AwaitReply(bool established) override {
        calls.push_back(established ? "AwaitReply(true)" : "AwaitReply(false)");
    }
    void ShowProgress(double fraction) override {
        calls.push_back("ShowProgress");
        fractions.push_back(fraction);
    }
    void HandshakeFailed(const LinkFailure& failed) override {
        lastFailure = failed;
        end("HandshakeFailed");
    }
    void ReplyFailed(const LinkFailure& failed) override {
        lastFailure = failed;
        end("ReplyFailed");
    }
    void TransferDone() override {
        if (whenDone) {
            whenDone();
        }
        end("TransferDone");
    }
    void LinkFailed(const LinkFailure& lost) override {
        lastFailure = lost;
        failure = lost.port.systemText;
        end("LinkFailed");
    }

    std::string last() const { return calls.empty() ? std::string() : calls.back(); }
    void clear() {
        calls.clear();
        fractions.clear();
        watchdogStops = 0;
        failure.clear();
        lastFailure = {};
        finished = false;
    }

private:
    void end(const char* call) {
        calls.emplace_back(call);
        finished = true;
    }
};

/** Distinct fillings, so that a byte shows where it came from. */
inline std::uint8_t radioPattern(int address) { return static_cast<std::uint8_t>(address * 7 + 3); }
inline std::uint8_t imagePattern(int address) {
    return static_cast<std::uint8_t>(address * 13 + 101);
}
inline constexpr std::uint8_t kUntouched = 0xEE;

/**
 * A virtual radio behind port number `port`, the real serial layer on it and the real link
 * protocol with a recording owner. openPort() sets the port up as the transfer run does, and
 * the owner closes it after the end byte as the run does.
 */
class RadioLinkRig {
public:
    explicit RadioLinkRig(int portNumber)
        : portNumber_(portNumber),
          port_(SerialCommControl::OpenPurpose::Transfer,
                namedPort(portNumber, radio_.devicePath())) {
        owner_.whenDone = [this] { port_.setPortOpen(false); };
    }

protected:
    void openPort() {
        port_.setCommPort(portNumber_);
        port_.setSettings(QStringLiteral("19200,N,8,1"));
        port_.setInputMode(1);
        port_.setRThreshold(0);
        port_.setPortOpen(true);
    }

    int portNumber_;
    VirtualRadio radio_;
    SerialCommControl port_;
    TuneImage image_;
    RecordingOwner owner_;
    /** The protocol for a run in this direction, in place of the last one. */
    LinkProtocol& linkFor(bool read) {
        link_ = std::make_unique<LinkProtocol>(port_, image_, owner_, read);
        return *link_;
    }

    std::unique_ptr<LinkProtocol> link_;
};

}  // namespace tavrel::test

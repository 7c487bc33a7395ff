// The doctor's steps on one port, in order, each filling in its part of the report.

#include "Examination.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

namespace tavrel::doctor {

namespace {

// With nothing back of this many bytes there is no echo; the rest need not wait their turn.
constexpr int kSilentBytesBeforeStop = 3;

/** What one frame brought back. */
struct Exchange {
    QByteArray received;
    bool complete = false;  // the awaited count came
    qint64 elapsedNs = -1;  // from sending to the count's arrival
};

/** The steps on one open port, in order. */
class Examination {
public:
    Examination(SerialCommControl& port, const QString& device, const DoctorSettings& settings,
                const DoctorStepDone& stepDone)
        : port_(port), device_(device), settings_(settings), stepDone_(stepDone) {
        QObject::connect(&port_, &CommControl::PortLost, &context_,
                         [this](const PortFault& fault) { portLost(fault); });
    }

    DoctorReport run() {
        const bool ok = checkPort() && checkLine() && checkQuiet() && checkEcho() && checkRadio();
        (void)ok;  // each step has set the finding of its failure
        port_.setPortOpen(false);
        return report_;
    }

private:
    bool done(DoctorStep step) {
        if (stepDone_) {
            stepDone_(step, report_);
        }
        return report_.finding == DoctorFinding::RadioAnswered;
    }

    bool failed(DoctorStep step, DoctorFinding finding) {
        report_.finding = finding;
        report_.failedStep = step;
        return done(step);
    }

    void portLost(const PortFault& fault) { lost_ = LostPort{port_.deviceName(), fault}; }

    // The port went away: noticed by the signal, by a failed write, or by a closed port.
    bool lost() {
        if (!lost_ && !port_.PortOpen()) {
            lost_ = LostPort{port_.deviceName(), std::nullopt};
        }
        return lost_.has_value();
    }

    bool failedLost(DoctorStep step) {
        report_.lost = lost_;
        return failed(step, DoctorFinding::PortLost);
    }

    /**
     * Sends frame (nothing when empty) and waits up to timeoutMs until awaited bytes have come,
     * or the whole time when awaited is 0; then takes every byte the port holds.
     */
    Exchange exchange(const QByteArray& frame, int awaited, int timeoutMs) {
        Exchange result;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QElapsedTimer clock;
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&port_, &CommControl::OnComm, &loop, [&] {
            if (port_.CommEvent() == CommControl::kEventReceive && !result.complete) {
                result.complete = true;
                result.elapsedNs = clock.nsecsElapsed();
                loop.quit();
            }
        });
        QObject::connect(&port_, &CommControl::PortLost, &loop, &QEventLoop::quit);
        port_.setRThreshold(awaited);
        clock.start();
        if (!frame.isEmpty()) {
            try {
                port_.Output(frame);
            } catch (const CommError& error) {
                portLost(error.fault());
                return result;
            }
        }
        timer.start(timeoutMs);
        loop.exec();
        port_.setRThreshold(0);
        result.received = port_.Input();
        return result;
    }

    bool checkPort() {
        PortCheck& check = report_.port;
        check.device = device_;
        const QString resolved = QFileInfo(device_).canonicalFilePath();
        check.resolved = resolved.isEmpty() ? device_ : resolved;
        const PortInventory inventory = PortInventory::scan();
        check.usb = inventory.usbIdentity(device_);
        check.stableNames = inventory.stableNames(device_);
        check.driver = kernelDriver(device_, settings_.ttyClass);
        // Set up as a transfer sets it up, and opened as a transfer opens it.
        try {
            port_.setSettings(QString::fromLatin1(TransferRun::kLineSettings));
            port_.setInputMode(1);
            port_.setRThreshold(0);
            port_.setPortOpen(true);
            check.opened = true;
        } catch (const CommError& error) {
            check.error = error;
            return failed(DoctorStep::Port, DoctorFinding::PortUnavailable);
        }
        return done(DoctorStep::Port);
    }

    bool checkLine() {
        LineCheck& check = report_.line.emplace();
        const int fd = port_.descriptor();
        check.settings = readLineSettings(fd);
        check.lowLatency = lowLatencyState(fd);
        check.latencyTimerPath = latencyTimerPath(device_, settings_.ttyClass);
        check.latencyTimerMs = latencyTimerMs(device_, settings_.ttyClass);
        check.modemLines = readModemLines(fd);

        const LineReadback& line = check.settings;
        if (line.known) {
            const LineSettings wanted =
                parseLineSettings(QString::fromLatin1(TransferRun::kLineSettings));
            const auto differs = [&check](bool wrong, const QString& what) {
                if (wrong) {
                    check.differences << what;
                }
            };
            differs(line.outputBaud != wanted.baudRate,
                    QStringLiteral("sends at %1 baud").arg(line.outputBaud));
            differs(line.inputBaud != wanted.baudRate && line.inputBaud != 0,
                    QStringLiteral("receives at %1 baud").arg(line.inputBaud));
            differs(line.dataBits != static_cast<int>(wanted.dataBits),
                    QStringLiteral("%1 data bits").arg(line.dataBits));
            differs(line.parity != 'N', QStringLiteral("parity %1").arg(QLatin1Char(line.parity)));
            differs(line.stopBits != 1, QStringLiteral("%1 stop bits").arg(line.stopBits));
            differs(!line.raw, QStringLiteral("not raw (the terminal edits or translates bytes)"));
            differs(line.hardwareFlow, QStringLiteral("RTS/CTS flow control"));
            differs(line.softwareFlow, QStringLiteral("XON/XOFF flow control"));
            differs(!line.receiverOn, QStringLiteral("the receiver off"));
        }
        if (lost()) {
            return failedLost(DoctorStep::Line);
        }
        if (!check.differences.isEmpty()) {
            return failed(DoctorStep::Line, DoctorFinding::LineNotSet);
        }
        return done(DoctorStep::Line);
    }

    bool checkQuiet() {
        QuietCheck& check = report_.quiet.emplace();
        check.listenedMs = settings_.quietMs;
        check.stray = exchange({}, 0, settings_.quietMs).received;
        if (lost()) {
            return failedLost(DoctorStep::Quiet);
        }
        if (!check.stray.isEmpty()) {
            check.alsoOpenIn = port_.otherOpeners();
            return failed(DoctorStep::Quiet, DoctorFinding::StrayBytes);
        }
        return done(DoctorStep::Quiet);
    }

    bool checkEcho() {
        EchoCheck& check = report_.echo.emplace();
        std::vector<qint64> trips;
        for (const std::uint8_t byte : kEchoPattern) {
            const Exchange got =
                exchange(QByteArray(1, static_cast<char>(byte)), 1, settings_.echoWaitMs);
            EchoByte& echoed = check.bytes.emplace_back();
            echoed.sent = byte;
            echoed.received = got.received;
            if (got.received.isEmpty()) {
                ++check.missing;
            } else if (static_cast<std::uint8_t>(got.received[0]) == byte) {
                ++check.matched;
                echoed.roundTripUs = got.elapsedNs / 1000;
                trips.push_back(echoed.roundTripUs);
            } else {
                ++check.altered;
            }
            check.extra += static_cast<int>(std::max<qsizetype>(got.received.size() - 1, 0));
            if (lost()) {
                return failedLost(DoctorStep::Echo);
            }
            if (check.received().isEmpty() &&
                static_cast<int>(check.bytes.size()) >= kSilentBytesBeforeStop) {
                check.stoppedEarly = true;
                break;
            }
        }
        if (!trips.empty()) {
            std::sort(trips.begin(), trips.end());
            const std::size_t middle = trips.size() / 2;
            check.medianUs =
                trips.size() % 2 == 1 ? trips[middle] : (trips[middle - 1] + trips[middle]) / 2;
            check.worstUs = trips.back();
            check.heldBack = check.medianUs > kHeldBackUs;
        }
        if (check.received().isEmpty()) {
            return failed(DoctorStep::Echo, DoctorFinding::NoEcho);
        }
        if (!check.good()) {
            return failed(DoctorStep::Echo, DoctorFinding::BadEcho);
        }
        return done(DoctorStep::Echo);
    }

    /**
     * One step of the protocol's handshake: its frame, then its echo and answer. The echo is
     * told apart from the answer however it came back, so a byte the cable lost or changed is
     * the cable's fault and the answer after it still the radio's.
     */
    bool handshakeStep(const HandshakeStep& step, QByteArray* answer) {
        QElapsedTimer sinceSent;
        sinceSent.start();
        QByteArray received = exchange(step.frame, step.awaited(), settings_.answerWaitMs).received;
        FrameEcho split = splitEcho(step, received);
        // A changed, doubled or stray byte can make up the count before the answer is whole:
        // listen on, within the same wait, until what came lines up with what was due.
        const auto asDue = [&step](const FrameEcho& echo) {
            return echo.good() && echo.answer.size() == step.answerLength &&
                   step.accepts(echo.answer, 0);
        };
        while (!lost() && !asDue(split)) {
            const qint64 left = settings_.answerWaitMs - sinceSent.elapsed();
            const QByteArray more =
                left > 0 ? exchange({}, 1, static_cast<int>(left)).received : QByteArray();
            if (more.isEmpty()) {
                break;
            }
            received += more;
            split = splitEcho(step, received);
        }
        if (lost()) {
            return false;
        }
        const FrameEcho& echo = report_.radio->echoes.emplace_back(split);
        if (step.accepts(echo.answer, 0)) {
            if (answer != nullptr) {
                *answer = echo.answer.left(step.answerLength);
            }
            return true;
        }
        const LinkFailure::Kind kind = echo.answer.size() < step.answerLength
                                           ? LinkFailure::Kind::NoAnswer
                                           : LinkFailure::Kind::WrongAnswer;
        report_.radio->failure =
            step.failure(kind, echo.echo + echo.answer, static_cast<int>(echo.echo.size()));
        return false;
    }

    bool checkRadio() {
        RadioCheck& check = report_.radio.emplace();
        check.waitedMs = settings_.answerWaitMs;
        // The protocol's handshake, run once: no restart, and no block asked for after it.
        bool answered = true;
        for (const HandshakeStep& step : LinkProtocol::handshake()) {
            QByteArray* reply = step.step == LinkStep::SecondStep ? &check.handshakeReply : nullptr;
            if (!handshakeStep(step, reply)) {
                answered = false;
                break;
            }
        }
        check.answered = answered;
        if (lost()) {
            return failedLost(DoctorStep::Radio);
        }
        // The end byte leaves the radio out of programming mode however far the handshake
        // came; a radio outside a run takes it for noise.
        try {
            port_.Output(QByteArray(1, static_cast<char>(LinkProtocol::kEnd)));
            check.endByteSent = true;
        } catch (const CommError& error) {
            portLost(error.fault());
            return failedLost(DoctorStep::Radio);
        }
        if (answered && check.echoGood()) {
            return done(DoctorStep::Radio);
        }
        if (!answered && check.failure->cause() == LinkFailure::Cause::NoEcho) {
            return failed(DoctorStep::Radio, DoctorFinding::NoEcho);
        }
        // The radio's answer came, or not, behind an echo that lost or changed bytes: the cable
        // is at fault first, whatever the radio did.
        if (!check.echoGood()) {
            return failed(DoctorStep::Radio, DoctorFinding::BadEcho);
        }
        const LinkFailure::Cause cause = check.failure->cause();
        return failed(DoctorStep::Radio, cause == LinkFailure::Cause::EchoOnly
                                             ? DoctorFinding::RadioEchoOnly
                                             : DoctorFinding::RadioWrongAnswer);
    }

    SerialCommControl& port_;
    QString device_;
    const DoctorSettings& settings_;
    const DoctorStepDone& stepDone_;
    QObject context_;  // ends the connections to the port with the examination
    std::optional<LostPort> lost_;
    DoctorReport report_;
};

}  // namespace

DoctorReport examineLine(SerialCommControl& port, const QString& device,
                         const DoctorSettings& settings, const DoctorStepDone& stepDone) {
    Examination examination(port, device, settings, stepDone);
    return examination.run();
}

}  // namespace tavrel::doctor

#include "DoctorRun.h"

#include "PortErrorText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace tavrel::cli {

namespace {

// Evaluated at compile time, so a pattern byte that collides with a protocol byte stops the build.
constexpr bool patternIsNoise() {
    for (const std::uint8_t byte : kEchoPattern) {
        if (speaksToTheRadio(byte)) {
            return false;
        }
    }
    return true;
}
static_assert(patternIsNoise(), "an echo test byte must mean nothing to the radio");

// With nothing back of this many bytes there is no echo; the rest need not wait their turn.
constexpr int kSilentBytesBeforeStop = 3;

/** What one frame brought back. */
struct Exchange {
    // Shorter than the awaited count after a timeout, longer when more came in before the read.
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
                         [this](const PortFault& fault) { lostReason_ = portFaultReason(fault); });
    }

    // The order matters: checkLine needs the descriptor of the port checkPort opened, and the line
    // must be known to be quiet before a byte can count as an echo.
    DoctorReport run() {
        const bool ok = checkPort() && checkLine() && checkQuiet() && checkEcho() && checkRadio();
        (void)ok;  // each step has set the finding of its failure
        // Reached whichever check failed, so the port is closed before the report is returned.
        port_.setPortOpen(false);
        return report_;
    }

private:
    // finding starts as RadioAnswered and only failed() changes it, so this yields true after a
    // passed check and false after a failed one, which is what the chain in run() tests.
    bool done(DoctorStep step) {
        if (stepDone_) {
            stepDone_(step, report_);
        }
        return report_.finding == DoctorFinding::RadioAnswered;
    }

    // The finding is set before done() runs, so the callback already sees why the step failed.
    bool failed(DoctorStep step, DoctorFinding finding) {
        report_.finding = finding;
        report_.failedStep = step;
        return done(step);
    }

    // The port went away: noticed by the signal, by a failed write, or by a closed port.
    bool lost() {
        // A reason given by the port itself is kept in preference to this general one, and once
        // set it stays, so later calls still answer true.
        if (lostReason_.isEmpty() && !port_.PortOpen()) {
            lostReason_ = QStringLiteral("lost %1: the device went away").arg(port_.deviceName());
        }
        return !lostReason_.isEmpty();
    }

    bool failedLost(DoctorStep step) {
        report_.lostReason = lostReason_;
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
        // The first receive event fixes the time and ends the wait; complete keeps a later one
        // from overwriting elapsedNs. The lambda captures locals by reference, so loop is its
        // context and the connection ends with this call.
        QObject::connect(&port_, &CommControl::OnComm, &loop, [&] {
            if (port_.CommEvent() == CommControl::kEventReceive && !result.complete) {
                result.complete = true;
                result.elapsedNs = clock.nsecsElapsed();
                loop.quit();
            }
        });
        QObject::connect(&port_, &CommControl::PortLost, &loop, &QEventLoop::quit);
        // Set before the frame goes out, so the threshold already holds when the first byte of the
        // echo arrives.
        port_.setRThreshold(awaited);
        // Started before the write, so a round trip includes the time Output takes; the timeout
        // below starts only after it.
        clock.start();
        if (!frame.isEmpty()) {
            try {
                port_.Output(frame);
            } catch (const CommError& error) {
                // The error goes no further: the caller gets an empty Exchange and learns of the
                // failure through lost().
                lostReason_ = portFaultReason(error.fault());
                return result;
            }
        }
        timer.start(timeoutMs);
        loop.exec();
        // Receive events are turned off, then whatever has come is taken, so a partial answer is
        // still reported and is not left for the next exchange.
        port_.setRThreshold(0);
        result.received = port_.Input();
        return result;
    }

    bool checkPort() {
        PortCheck& check = report_.port;
        check.device = device_;
        // canonicalFilePath follows links to the real device node and is empty when the path does
        // not exist; the given name is used then.
        const QString resolved = QFileInfo(device_).canonicalFilePath();
        check.resolved = resolved.isEmpty() ? device_ : resolved;
        // Gathered before the opening, so a port that will not open can still be described.
        const PortInventory inventory = PortInventory::scan();
        check.usb = inventory.usbIdentity(device_);
        check.stableNames = inventory.stableNames(device_);
        check.driver = kernelDriver(device_, settings_.ttyClass);
        // Set up as a transfer sets it up, and opened as a transfer opens it.
        try {
            // A CommError from any of these calls, not just the opening, ends as PortUnavailable.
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
        // Asked of the driver through the descriptor, because having set a value does not prove
        // that it took effect.
        check.settings = readLineSettings(fd);
        check.lowLatency = lowLatencyState(fd);
        check.latencyTimerPath = latencyTimerPath(device_, settings_.ttyClass);
        check.latencyTimerMs = latencyTimerMs(device_, settings_.ttyClass);
        check.modemLines = readModemLines(fd);

        const LineReadback& line = check.settings;
        // When the settings cannot be read back, differences stays empty and the step can still
        // pass.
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
            // In termios an input speed of 0 means the same speed as the output, so it is no
            // difference.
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
        // Tested before the differences, so odd readings from a device that has gone are not
        // blamed on the driver.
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
        // Each byte waits for its own echo before the next goes out, so a loss or a change can be
        // tied to the byte sent and timed alone.
        for (const std::uint8_t byte : kEchoPattern) {
            const Exchange got =
                exchange(QByteArray(1, static_cast<char>(byte)), 1, settings_.echoWaitMs);
            EchoByte& echoed = check.bytes.emplace_back();
            echoed.sent = byte;
            echoed.received = got.received;
            if (got.received.isEmpty()) {
                // Only the first byte back is compared; the rest count as extra. AA answered by AA
                // 00 gives one matched and one extra, and good() is then false even with all 16
                // matched.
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
            // Looks at everything received so far, so a single early echo keeps the test going
            // through later gaps. A dead line ends it after three waits, 900 ms at the default 300
            // ms, in place of 16.
            if (check.received().isEmpty() &&
                static_cast<int>(check.bytes.size()) >= kSilentBytesBeforeStop) {
                check.stoppedEarly = true;
                break;
            }
        }
        if (!trips.empty()) {
            std::sort(trips.begin(), trips.end());
            // An even count takes the mean of the middle two: trips of 400, 600, 900 and 16000 µs
            // give (600 + 900) / 2 = 750. One slow byte thus shows in worstUs without setting
            // heldBack, which is reported but does not fail the step.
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
     * One handshake step as a read takes it: the frame, then its echo and answer. answerIsAck:
     * the answer is one byte that must be an ACK. The echo is told apart from the answer
     * however it came back, so a byte the cable lost or changed is the cable's fault and the
     * answer after it still the radio's.
     */
    bool handshakeStep(LinkStep step, const QByteArray& frame, int answerLength, bool answerIsAck,
                       QByteArray* answer) {
        const int awaited = static_cast<int>(frame.size()) + answerLength;
        QElapsedTimer sinceSent;
        sinceSent.start();
        QByteArray received = exchange(frame, awaited, settings_.answerWaitMs).received;
        FrameEcho split = splitEcho(step, frame, received, answerLength, answerIsAck);
        // A changed, doubled or stray byte can make up the count before the answer is whole:
        // listen on, within the same wait, until what came lines up with what was due.
        const auto asDue = [&](const FrameEcho& echo) {
            return echo.good() && echo.answer.size() == answerLength &&
                   (!answerIsAck ||
                    static_cast<std::uint8_t>(echo.answer[0]) == LinkProtocol::kAck);
        };
        while (!lost() && !asDue(split)) {
            const qint64 left = settings_.answerWaitMs - sinceSent.elapsed();
            const QByteArray more =
                left > 0 ? exchange({}, 1, static_cast<int>(left)).received : QByteArray();
            if (more.isEmpty()) {
                break;
            }
            received += more;
            split = splitEcho(step, frame, received, answerLength, answerIsAck);
        }
        if (lost()) {
            return false;
        }
        const FrameEcho& echo = report_.radio->echoes.emplace_back(split);
        const bool ackOk =
            !answerIsAck || (!echo.answer.isEmpty() &&
                             static_cast<std::uint8_t>(echo.answer[0]) == LinkProtocol::kAck);
        if (echo.answer.size() >= answerLength && ackOk) {
            if (answer != nullptr) {
                *answer = echo.answer.left(answerLength);
            }
            return true;
        }
        LinkFailure failure;
        failure.kind = echo.answer.size() < answerLength ? LinkFailure::Kind::NoAnswer
                                                         : LinkFailure::Kind::WrongAnswer;
        failure.step = step;
        failure.awaited = awaited;
        failure.sent = frame;
        failure.echo = echo.echo;
        failure.answer = echo.answer;
        if (answerIsAck) {
            failure.examinedIndex = static_cast<int>(echo.echo.size());
            failure.expected = LinkProtocol::kAck;
            if (!echo.answer.isEmpty()) {
                failure.examined = static_cast<std::uint8_t>(echo.answer[0]);
            }
        }
        report_.radio->failure = failure;
        return false;
    }

    bool checkRadio() {
        RadioCheck& check = report_.radio.emplace();
        check.waitedMs = settings_.answerWaitMs;
        using P = LinkProtocol;
        const QByteArray accessCode(P::kAccessCode, P::kAccessCodeLength);
        const bool answered =
            handshakeStep(LinkStep::AccessCode, accessCode, P::kAckAnswerLength, true, nullptr) &&
            handshakeStep(LinkStep::SecondStep,
                          QByteArray(1, static_cast<char>(P::kHandshakeStep2)),
                          P::kHandshakeReplyLength, false, &check.handshakeReply) &&
            handshakeStep(LinkStep::ThirdStep, QByteArray(1, static_cast<char>(P::kAck)),
                          P::kAckAnswerLength, true, nullptr);
        check.answered = answered;
        if (lost()) {
            return failedLost(DoctorStep::Radio);
        }
        // The end byte leaves the radio out of programming mode however far the handshake
        // came; a radio outside a run takes it for noise.
        try {
            port_.Output(QByteArray(1, static_cast<char>(P::kEnd)));
            check.endByteSent = true;
        } catch (const CommError& error) {
            lostReason_ = portFaultReason(error.fault());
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
    // Held by reference, as are port_ and stepDone_, so the caller's objects must outlive run().
    // The default callback of examineLine does, since a temporary argument lives until the full
    // call expression ends.
    const DoctorSettings& settings_;
    const DoctorStepDone& stepDone_;
    QObject context_;  // ends the connections to the port with the examination
    QString lostReason_;
    DoctorReport report_;
};

}  // namespace

FrameEcho splitEcho(LinkStep step, const QByteArray& frame, const QByteArray& received,
                    int answerLength, bool answerIsAck) {
    const qsizetype sent = frame.size();
    const qsizetype due = sent + (answerIsAck ? 1 : answerLength);
    const qsizetype came = received.size();
    // Whether the i-th byte due (from 1) differs from the j-th that came; an answer of any
    // value takes every byte.
    const auto differs = [&](qsizetype i, qsizetype j) {
        if (i <= sent) {
            return frame[i - 1] == received[j - 1] ? 0 : 1;
        }
        if (answerIsAck) {
            return static_cast<std::uint8_t>(received[j - 1]) == LinkProtocol::kAck ? 0 : 1;
        }
        return 0;
    };
    // cost[i][j]: the fewest bytes lost, changed or added that make the first i bytes due come
    // as the first j that came.
    std::vector<std::vector<int>> cost(due + 1, std::vector<int>(came + 1, 0));
    for (qsizetype i = 0; i <= due; ++i) {
        cost[i][0] = static_cast<int>(i);
    }
    for (qsizetype j = 0; j <= came; ++j) {
        cost[0][j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= due; ++i) {
        for (qsizetype j = 1; j <= came; ++j) {
            cost[i][j] = std::min(
                {cost[i - 1][j - 1] + differs(i, j), cost[i - 1][j] + 1, cost[i][j - 1] + 1});
        }
    }

    // Back from the end, a byte added or lost goes before a byte lined up, so that of equal
    // line-ups the one with the spare bytes latest is taken. The echo ends where the way back
    // first reaches the frame's last byte.
    FrameEcho echo;
    echo.step = step;
    echo.sent = frame;
    qsizetype split = -1;
    qsizetype i = due;
    qsizetype j = came;
    while (i > 0 || j > 0) {
        if (i == sent && split < 0) {
            split = j;
        }
        if (j > 0 && (i == 0 || cost[i][j] == cost[i][j - 1] + 1)) {
            echo.extra += i <= sent ? 1 : 0;
            --j;
        } else if (i > 0 && (j == 0 || cost[i][j] == cost[i - 1][j] + 1)) {
            echo.missing += i <= sent ? 1 : 0;
            --i;
        } else {
            if (i <= sent) {
                ++(differs(i, j) == 0 ? echo.matched : echo.altered);
            }
            --i;
            --j;
        }
    }
    if (split < 0) {
        split = 0;  // nothing came, or an empty frame
    }
    echo.echo = received.left(split);
    echo.answer = received.mid(split);
    return echo;
}

bool RadioCheck::echoGood() const {
    return std::all_of(echoes.begin(), echoes.end(),
                       [](const FrameEcho& echo) { return echo.good(); });
}

QByteArray EchoCheck::sent() const {
    QByteArray all;
    for (const EchoByte& byte : bytes) {
        all.append(static_cast<char>(byte.sent));
    }
    return all;
}

// Joins what came back for each byte sent, so it is empty only when none of them brought anything
// back.
QByteArray EchoCheck::received() const {
    QByteArray all;
    for (const EchoByte& byte : bytes) {
        all.append(byte.received);
    }
    return all;
}

DoctorReport examineLine(SerialCommControl& port, const QString& device,
                         const DoctorSettings& settings, const DoctorStepDone& stepDone) {
    // Blocks until the last step is done and calls stepDone from within; meanwhile the loops in
    // exchange go on handling the thread's events.
    Examination examination(port, device, settings, stepDone);
    return examination.run();
}

}  // namespace tavrel::cli

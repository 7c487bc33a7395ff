#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "CommError.h"
#include "EchoSplit.h"
#include "LineDoctor.h"
#include "LinkFailure.h"
#include "LinkProtocol.h"
#include "PortInfo.h"

namespace tavrel::doctor {

/**
 * What the cable doctor measured, step by step, as values: the examination fills it in, each
 * front end words it. A step not reached is left empty.
 */

/** The steps, in the order they run. */
enum class DoctorStep { Port, Line, Quiet, Echo, Radio };

/** What the doctor found in the end: the first step that failed, or that none did. */
enum class DoctorFinding {
    RadioAnswered,     // every step passed: the radio answered the handshake
    PortUnavailable,   // the port would not open
    LineNotSet,        // the driver does not hold 19200 8N1 raw after setting it
    StrayBytes,        // bytes came in on the line with nothing sent
    NoEcho,            // nothing came back, not even the echo
    BadEcho,           // the echo of the pattern or of the handshake lost or changed bytes
    PortLost,          // the port went away during the test
    RadioEchoOnly,     // the cable echoed the handshake, the radio did not answer
    RadioWrongAnswer,  // the radio answered the handshake, but not as due
};

/**
 * The echo test's bytes. Each can begin neither the access code nor any frame the radio
 * answers, nor is it a letter of the access code or the end byte, so a radio listening for a
 * run, or one left inside a run, takes them for noise. Their bit patterns (alternating,
 * all zero, all one, half and half) show a wrong speed or a stuck bit.
 */
inline constexpr std::array<std::uint8_t, 16> kEchoPattern = {
    0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0x00, 0xFF, 0xA5, 0x5A, 0x81, 0x7E, 0x99, 0x66, 0xC3, 0x3C, 0x18,
};

/** Whether byte could start or steer anything the radio takes part in. */
constexpr bool speaksToTheRadio(std::uint8_t byte) {
    for (const char letter : LinkProtocol::kAccessCode) {
        if (letter != '\0' && byte == static_cast<std::uint8_t>(letter)) {
            return true;
        }
    }
    return byte == LinkProtocol::kAck || byte == LinkProtocol::kHandshakeStep2 ||
           byte == LinkProtocol::kReadRequest || byte == LinkProtocol::kWriteFrame ||
           byte == LinkProtocol::kEnd;
}

struct PortCheck {
    QString device;    // as named
    QString resolved;  // the device node it leads to
    UsbIdentity usb;
    StableNames stableNames;
    QString driver;  // the kernel driver; empty when sysfs names none
    bool opened = false;
    std::optional<CommError> error;  // why it did not open
};

struct LineCheck {
    LineReadback settings;
    /** What differs from 19200 8N1 raw without flow control; empty when it is all in effect. */
    QStringList differences;
    LowLatency lowLatency = LowLatency::Unknown;
    QString latencyTimerPath;
    std::optional<int> latencyTimerMs;
    ModemLines modemLines;
};

struct QuietCheck {
    int listenedMs = 0;
    QByteArray stray;  // what came in meanwhile
    /** Other programs that had the port open when stray bytes came, which may have sent them. */
    QList<ProcessRef> alsoOpenIn;
};

struct EchoByte {
    std::uint8_t sent = 0;
    QByteArray received;      // what came back while its echo was awaited
    qint64 roundTripUs = -1;  // from sending to its echo; -1 when none came
};

struct EchoCheck {
    std::vector<EchoByte> bytes;  // those sent; fewer than the pattern when it stopped early
    int matched = 0;              // echoed and equal
    int missing = 0;              // no echo
    int altered = 0;              // something else came back
    int extra = 0;                // bytes beyond one per byte sent
    qint64 medianUs = -1;         // over the matched bytes
    qint64 worstUs = -1;
    bool heldBack = false;      // the median shows an adapter that holds bytes back
    bool stoppedEarly = false;  // nothing came back of the first bytes, so the rest was not sent

    QByteArray sent() const;
    QByteArray received() const;
    bool good() const { return matched == static_cast<int>(kEchoPattern.size()) && extra == 0; }
};

struct RadioCheck {
    int waitedMs = 0;  // for each answer
    bool answered = false;
    QByteArray handshakeReply;  // the radio's eight bytes after step 2
    /** Each handshake frame sent, in order, with its echo and its answer. */
    std::vector<FrameEcho> echoes;
    /** Why the handshake did not complete, as a read would have reported it. */
    std::optional<LinkFailure> failure;
    bool endByteSent = false;

    /** Every handshake frame came back as sent. */
    bool echoGood() const;
};

/** The port went away during the test. */
struct LostPort {
    QString device;
    /** As the port reported it; none when it closed without telling why. */
    std::optional<PortFault> fault;
};

struct DoctorReport {
    PortCheck port;
    std::optional<LineCheck> line;
    std::optional<QuietCheck> quiet;
    std::optional<EchoCheck> echo;
    std::optional<RadioCheck> radio;
    DoctorFinding finding = DoctorFinding::RadioAnswered;
    DoctorStep failedStep = DoctorStep::Radio;  // the step of the finding
    std::optional<LostPort> lost;               // PortLost: how the port went
};

}  // namespace tavrel::doctor

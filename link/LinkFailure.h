#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "CommError.h"

namespace tavrel {

/** The frames of a run, in the order they go out. */
enum class LinkStep {
    AccessCode,        // "WENDLUX", first handshake step
    SecondStep,        // 0x02
    ThirdStep,         // 0x06 after the radio's eight bytes
    ReadRequest,       // 'R', address, length
    BlockAcknowledge,  // 0x06 after a block answer
    WriteFrame,        // 'W', address, length, 16 data bytes
    EndByte,           // 'E'
};

/**
 * Why a run failed, built where the fault was seen: the protocol for a wrong or short answer
 * and for a port that failed under it, the protocol again (asked by the watchdog) for
 * silence, the run for a port that would not open. Front ends only word it.
 */
struct LinkFailure {
    enum class Kind {
        None,
        NoAnswer,         // the watchdog ran out before the answer was complete
        WrongAnswer,      // the examined byte was wrong, the answer short, or misaddressed
        PortLost,         // a write failed or the device went away under the run
        PortUnavailable,  // the port could not be opened (at load or on reopening)
    };

    /** What the technician can act on; every front end tells the same cases apart. */
    enum class Cause {
        None,
        NoEcho,           // nothing came back, not even the echo: the port or the cable
        EchoOnly,         // the echo came, no answer: radio off, not in programming mode
        WrongAnswer,      // the radio answered, but not what was due
        PortLost,         // the port went away under the run: the cable pulled
        PortUnavailable,  // the port would not open
        PortShared,       // no good answer while other programs have the port open
    };

    /** How a wrong answer was wrong. */
    enum class Mismatch {
        None,        // not a wrong answer
        WrongByte,   // the examined byte was not what was due
        Short,       // fewer bytes came than were due
        OtherBlock,  // a block answer named another block than the one requested
    };

    Kind kind = Kind::None;
    LinkStep step = LinkStep::AccessCode;
    /** The block the step concerns (requested, acknowledged or written); -1 in the handshake. */
    int address = -1;
    /** The bytes due for the answer, echo included. */
    int awaited = 0;
    /** Index, in the received bytes, of the one byte examined; -1 when the step examines none. */
    int examinedIndex = -1;
    /** What that byte had to be. */
    int expected = -1;
    /** What it was; empty when the bytes ended before it. */
    std::optional<std::uint8_t> examined;
    /** A block answer that named another block than the one requested: the address it named. */
    int namedAddress = -1;
    /** The frame that went out. */
    QByteArray sent;
    /** What came back of it: the echo of the frame, then the radio's bytes. */
    QByteArray echo;
    QByteArray answer;
    /**
     * The port's side, as the serial layer saw it: a port fault that ended the run (kind
     * PortLost, PortUnavailable), or none; and for any failure, the other programs that have
     * the device open or opened it lately, which may have taken the radio's answer.
     */
    PortFault port;

    Cause cause() const {
        const Cause onLine = lineCause();
        const bool answerFailed = onLine == Cause::NoEcho || onLine == Cause::EchoOnly ||
                                  onLine == Cause::WrongAnswer;
        // Reads that fail on a device that is still there and still up: another program
        // reading it as likely as the cable.
        const bool portFailed = onLine == Cause::PortLost &&
                                (port.loss == PortLoss::Stopped || port.loss == PortLoss::None);
        const bool shared = !port.alsoOpenIn.isEmpty() || port.othersOpened;
        return (answerFailed || portFailed) && shared ? Cause::PortShared : onLine;
    }

    Mismatch mismatch() const {
        if (lineCause() != Cause::WrongAnswer) {
            return Mismatch::None;
        }
        if (namedAddress >= 0) {
            return Mismatch::OtherBlock;
        }
        if (examined && *examined != expected) {
            return Mismatch::WrongByte;
        }
        return Mismatch::Short;
    }

    /** What the bytes on the line tell, whoever else has the port open. */
    Cause lineCause() const {
        switch (kind) {
            case Kind::None:
                return Cause::None;
            case Kind::PortLost:
                return Cause::PortLost;
            case Kind::PortUnavailable:
                return Cause::PortUnavailable;
            case Kind::NoAnswer:
            case Kind::WrongAnswer:
                break;
        }
        if (echo.isEmpty() && answer.isEmpty()) {
            return Cause::NoEcho;
        }
        return answer.isEmpty() ? Cause::EchoOnly : Cause::WrongAnswer;
    }

    /** Bytes that came back, echo included. */
    int receivedCount() const { return static_cast<int>(echo.size() + answer.size()); }
};

}  // namespace tavrel

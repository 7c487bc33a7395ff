#include "FailureText.h"

#include <algorithm>
#include <cstdint>

#include "BlockCompare.h"
#include "LinkProtocol.h"
#include "TuneLayout.h"

namespace tavrel::cli {

namespace {

using Kind = LinkFailure::Kind;

constexpr int kReadRequestLength = 4;
constexpr int kWriteFrameLength = 4 + layout::kBlockLength;

int byteAt(const QByteArray& bytes, int index) { return static_cast<std::uint8_t>(bytes[index]); }

QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString plural(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// The byte of the received bytes that the link examined at this state, and what it wanted.
struct Examined {
    int index = -1;
    int expected = 0;
};

Examined examinedAt(LinkState state, const QByteArray& sent) {
    switch (state) {
        case LinkState::WaitCodeAck:
        case LinkState::WaitAck:
            return {static_cast<int>(sent.size()), LinkProtocol::kAck};
        case LinkState::WaitBlock:
            return {kReadRequestLength, LinkProtocol::kWriteFrame};
        default:
            return {};
    }
}

QString receivedLine(const LinkFailure& failure) {
    if (failure.received.isEmpty()) {
        return QStringLiteral("no complete answer");
    }
    // The cable echoes the frame first; what follows it is the radio's answer.
    const qsizetype echo = std::min(failure.sent.size(), failure.received.size());
    QString line = hexBytes(failure.received.left(echo));
    if (failure.received.size() > echo) {
        line += QStringLiteral(" | ") + hexBytes(failure.received.mid(echo));
    }
    return line + QStringLiteral("   (echo | answer)");
}

QString wrongAnswer(const LinkFailure& failure, const QString& step) {
    const Examined examined = examinedAt(failure.state, failure.sent);
    if (examined.index < 0) {
        return QStringLiteral("wrong answer to %1").arg(step);
    }
    if (failure.received.size() <= examined.index) {
        return QStringLiteral("short answer to %1: %2 where at least %3 were due")
            .arg(step, plural(static_cast<int>(failure.received.size()), "byte", "bytes"))
            .arg(examined.index + 1);
    }
    const int got = byteAt(failure.received, examined.index);
    if (got == examined.expected && failure.state == LinkState::WaitBlock &&
        failure.received.size() >= examined.index + 3) {
        // The header was right: the answer named an address outside the radio's memory.
        const int named = byteAt(failure.received, examined.index + 1) * 256 +
                          byteAt(failure.received, examined.index + 2);
        return QStringLiteral("the answer to %1 named address %2, beyond the radio's memory")
            .arg(step, hexAddress(named));
    }
    return QStringLiteral("wrong answer to %1: the radio answered %2 instead of %3")
        .arg(step, hexByte(got), hexByte(examined.expected));
}

}  // namespace

QString hexBytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

QString stepName(const QByteArray& sent, int nextAddress) {
    if (sent.isEmpty()) {
        return QStringLiteral("the start of the run");
    }
    if (sent == QByteArray(LinkProtocol::kAccessCode, LinkProtocol::kAccessCodeLength)) {
        return QStringLiteral("the access code (handshake step 1)");
    }
    const int first = byteAt(sent, 0);
    if (sent.size() == 1) {
        switch (first) {
            case LinkProtocol::kHandshakeStep2:
                return QStringLiteral("handshake step 2");
            case LinkProtocol::kAck:
                // The address advances as each request goes out, so the ACK of block A
                // leaves it at A + 16; before the first block it is still the start.
                return nextAddress <= layout::kTuneBlockStart
                           ? QStringLiteral("handshake step 3")
                           : QStringLiteral("the acknowledge of block %1")
                                 .arg(hexAddress(nextAddress - layout::kBlockLength));
            case LinkProtocol::kEnd:
                return QStringLiteral("the end byte");
            default:
                break;
        }
    }
    if (sent.size() == kReadRequestLength && first == LinkProtocol::kReadRequest) {
        return QStringLiteral("the read request for block %1")
            .arg(hexAddress(byteAt(sent, 1) * 256 + byteAt(sent, 2)));
    }
    if (sent.size() == kWriteFrameLength && first == LinkProtocol::kWriteFrame) {
        return QStringLiteral("the write of block %1")
            .arg(hexAddress(byteAt(sent, 1) * 256 + byteAt(sent, 2)));
    }
    return QStringLiteral("the frame %1").arg(hexBytes(sent));
}

QString describeLinkFailure(const LinkFailure& failure, int nextAddress, int attempts,
                            int watchdogMs) {
    const QString step = stepName(failure.sent, nextAddress);
    QString head;
    switch (failure.kind) {
        case Kind::NoAnswer:
            head = QStringLiteral("no answer from the radio to %1 within %2 ms")
                       .arg(step)
                       .arg(watchdogMs);
            break;
        case Kind::HandshakeRefused:
        case Kind::WrongReply:
            head = wrongAnswer(failure, step);
            break;
        case Kind::PortLost:
            head = QStringLiteral("the port failed at %1: %2").arg(step, failure.reason);
            break;
        case Kind::PortUnavailable:
            head = QStringLiteral("the port could not be opened again: %1").arg(failure.reason);
            break;
        case Kind::None:
            head = QStringLiteral("the transfer did not complete");
            break;
    }
    if (attempts > 1) {
        head += QStringLiteral(" (%1)").arg(plural(attempts, "attempt", "attempts"));
    }
    if (failure.sent.isEmpty()) {
        return head;
    }
    return head + QStringLiteral("\n  sent:     ") + hexBytes(failure.sent) +
           QStringLiteral("\n  received: ") + receivedLine(failure);
}

}  // namespace tavrel::cli

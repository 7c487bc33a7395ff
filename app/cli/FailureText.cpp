/*
 * Turns a failed exchange with the radio into text for a technician. The headline is chosen by
 * failure kind, and only a wrong answer needs the finer choice among wrong block, short answer and
 * wrong byte. A count is added after more than one attempt, then the sent and received bytes in
 * hex if a frame went out. All of it is built from the failure record and the arguments, with no
 * state kept between calls.
 */
#include "FailureText.h"

#include "BlockCompare.h"

namespace tavrel::cli {

namespace {

using Kind = LinkFailure::Kind;

// Pads to two digits, so 6 gives "06" and 171 gives "AB".
QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString plural(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// For NoAnswer, bytes that did arrive are not shown, even a full echo.
QString receivedLine(const LinkFailure& failure) {
    if (failure.kind == Kind::NoAnswer || (failure.echo.isEmpty() && failure.answer.isEmpty())) {
        return QStringLiteral("no complete answer");
    }
    // The cable echoes the frame first; what follows it is the radio's answer.
    QString line = hexBytes(failure.echo);
    if (!failure.answer.isEmpty()) {
        line += QStringLiteral(" | ") + hexBytes(failure.answer);
    }
    return line + QStringLiteral("   (echo | answer)");
}

// The order of the tests matters: a wrong block address outranks the byte tests, and the examined
// byte may be read only once it is known to be present.
QString wrongAnswer(const LinkFailure& failure, const QString& step) {
    if (failure.namedAddress >= 0) {
        return QStringLiteral(
                   "the radio answered the read request for block %1 with the data "
                   "of %2, so block %1 was never read")
            .arg(hexAddress(failure.address), hexAddress(failure.namedAddress));
    }
    // A negative index means no single byte was singled out, so only the step can be named.
    if (failure.examinedIndex < 0) {
        return QStringLiteral("wrong answer to %1").arg(step);
    }
    const int received = static_cast<int>(failure.echo.size() + failure.answer.size());
    // The index counts from 0, hence the + 1: with index 8 and 3 bytes received, the text says "3
    // bytes where at least 9 were due".
    if (!failure.examined) {
        return QStringLiteral("short answer to %1: %2 where at least %3 were due")
            .arg(step, plural(received, "byte", "bytes"))
            .arg(failure.examinedIndex + 1);
    }
    if (*failure.examined == failure.expected) {
        // The examined byte was right; the rest of the answer never came.
        return QStringLiteral("short answer to %1: %2 where %3 were due")
            .arg(step, plural(received, "byte", "bytes"))
            .arg(failure.awaited);
    }
    return QStringLiteral("wrong answer to %1: the radio answered %2 instead of %3")
        .arg(step, hexByte(*failure.examined), hexByte(failure.expected));
}

}  // namespace

QString hexBytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// The address matters only to the block steps; the handshake steps and the end byte ignore it. A
// value outside the enumerators gives an empty string.
QString stepName(LinkStep step, int address) {
    switch (step) {
        case LinkStep::AccessCode:
            return QStringLiteral("the access code (handshake step 1)");
        case LinkStep::SecondStep:
            return QStringLiteral("handshake step 2");
        case LinkStep::ThirdStep:
            return QStringLiteral("handshake step 3");
        case LinkStep::ReadRequest:
            return QStringLiteral("the read request for block %1").arg(hexAddress(address));
        case LinkStep::BlockAcknowledge:
            return QStringLiteral("the acknowledge of block %1").arg(hexAddress(address));
        case LinkStep::WriteFrame:
            return QStringLiteral("the write of block %1").arg(hexAddress(address));
        case LinkStep::EndByte:
            return QStringLiteral("the end byte");
    }
    return {};
}

QString describeLinkFailure(const LinkFailure& failure, int attempts, int watchdogMs) {
    const QString step = stepName(failure.step, failure.address);
    QString head;
    switch (failure.kind) {
        case Kind::NoAnswer:
            head = QStringLiteral("no answer from the radio to %1 within %2 ms")
                       .arg(step)
                       .arg(watchdogMs);
            break;
        case Kind::WrongAnswer:
            head = wrongAnswer(failure, step);
            break;
        case Kind::PortLost:
            // Both texts go in with one arg call, so a "%1" inside the reason is left as it is.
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
    // Without a sent frame there is no exchange to show, so the headline stands alone.
    if (failure.sent.isEmpty()) {
        return head;
    }
    return head + QStringLiteral("\n  sent:     ") + hexBytes(failure.sent) +
           QStringLiteral("\n  received: ") + receivedLine(failure);
}

}  // namespace tavrel::cli

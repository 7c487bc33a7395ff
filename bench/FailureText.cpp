/*
 * Turns a LinkFailure into the text a technician reads. describeLinkFailure starts from
 * linkFailureHeadline, which names the step through stepName and leaves a mismatch to wrongAnswer;
 * it then adds the attempts, the bytes sent and received, the other programs on the port and the
 * advice for the cause. The failure's kind chooses the headline, while its cause() chooses the
 * advice. Nothing here keeps state or touches the port.
 */
#include "FailureText.h"

#include "PortErrorText.h"

namespace tavrel::bench {

namespace {

using Kind = LinkFailure::Kind;

// Pads to two digits, so 6 reads "06" and 255 reads "FF".
QString hexByte(int value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// Only a count of 1 takes the singular: 0 gives "0 bytes".
QString plural(int count, const char* one, const char* many) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// An echo of 52 07 with no answer reads "52 07 | (nothing)" and then the legend, so a silent radio
// shows apart from a silent cable, which gives just "nothing".
QString receivedLine(const LinkFailure& failure) {
    if (failure.echo.isEmpty() && failure.answer.isEmpty()) {
        return QStringLiteral("nothing");
    }
    // The cable echoes the frame first; what follows it is the radio's answer.
    const QString answer =
        failure.answer.isEmpty() ? QStringLiteral("(nothing)") : hexBytes(failure.answer);
    return hexBytes(failure.echo) + QStringLiteral(" | ") + answer +
           QStringLiteral("   (echo | answer)");
}

// Words the failure by its mismatch(). Without a mismatch it falls through to the plain "no
// answer" line, so the result is never empty.
QString wrongAnswer(const LinkFailure& failure, const QString& step) {
    switch (failure.mismatch()) {
        case LinkFailure::Mismatch::OtherBlock:
            return QStringLiteral(
                       "the radio answered the read request for block %1 with the "
                       "data of %2, so block %1 was never read")
                .arg(hexAddress(failure.address), hexAddress(failure.namedAddress));
        // The dereference needs examined to hold a byte whenever mismatch() reports WrongByte.
        case LinkFailure::Mismatch::WrongByte:
            return QStringLiteral("wrong answer to %1: the radio answered %2 instead of %3")
                .arg(step, hexByte(*failure.examined), hexByte(failure.expected));
        // With 3 bytes received and 8 awaited this ends "3 bytes where 8 were due".
        case LinkFailure::Mismatch::Short:
            return QStringLiteral("short answer to %1: %2 where %3 were due")
                .arg(step, plural(failure.receivedCount(), "byte", "bytes"))
                .arg(failure.awaited);
        case LinkFailure::Mismatch::None:
            break;
    }
    return QStringLiteral("no answer from the radio to %1").arg(step);
}

}  // namespace

QString causeAdvice(LinkFailure::Cause cause) {
    switch (cause) {
        case LinkFailure::Cause::NoEcho:
            return QStringLiteral(
                "Nothing came back, not even the echo: check the port and the cable (the wrong "
                "port chosen, the cable not plugged in).");
        case LinkFailure::Cause::EchoOnly:
            return QStringLiteral(
                "The cable echoed, but the radio did not answer: it may be switched off, not "
                "in programming mode, or not a radio of this kind.");
        case LinkFailure::Cause::PortLost:
            return QStringLiteral("The port went away under the run: was the cable pulled?");
        case LinkFailure::Cause::PortShared:
            return QStringLiteral(
                "Another program has the port open and may have taken the radio's answer: "
                "close it and try again.");
        // The other causes get no advice; describeLinkFailure tests for the empty string and then
        // adds no line.
        default:
            return {};
    }
}

QString doctorHint(const QString& typedPort) {
    return QStringLiteral(
               "To tell the port, the cable and the radio apart: tavrel-cli doctor --port ") +
           typedPort;
}

// The prefix is joined after toUpper, which would otherwise turn it into "0X".
QString hexAddress(int address) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

QString hexBytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// address is used only by the three block steps, so the -1 of the other steps never reaches the
// text.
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

QString linkFailureHeadline(const LinkFailure& failure, int watchdogMs) {
    const QString step = stepName(failure.step, failure.address);
    QString head;
    switch (failure.kind) {
        case Kind::NoAnswer:
            // A wait can also end with cause() WrongAnswer; the headline then tells what arrived
            // instead of claiming silence, and the time limit is added in both cases.
            head =
                failure.cause() == LinkFailure::Cause::WrongAnswer
                    ? wrongAnswer(failure, step) + QStringLiteral(" within %1 ms").arg(watchdogMs)
                    : QStringLiteral("no answer from the radio to %1 within %2 ms")
                          .arg(step)
                          .arg(watchdogMs);
            break;
        case Kind::WrongAnswer:
            head = wrongAnswer(failure, step);
            break;
        case Kind::PortLost:
            head = QStringLiteral("the port failed at %1: %2")
                       .arg(step, portFaultReason(failure.port));
            break;
        // The step is left out here, since it is the reopening of the port that failed.
        case Kind::PortUnavailable:
            head = QStringLiteral("the port could not be opened again: %1")
                       .arg(portFaultReason(failure.port));
            break;
        case Kind::None:
            head = QStringLiteral("the transfer did not complete");
            break;
    }
    return head;
}

QString describeLinkFailure(const LinkFailure& failure, int attempts, int watchdogMs) {
    QString head = linkFailureHeadline(failure, watchdogMs);
    // A single attempt goes unmentioned; three add " (3 attempts)".
    if (attempts > 1) {
        head += QStringLiteral(" (%1)").arg(plural(attempts, "attempt", "attempts"));
    }
    // Both lines hang on sent: when no bytes went out, the received line is dropped too.
    if (!failure.sent.isEmpty()) {
        head += QStringLiteral("\n  sent:     ") + hexBytes(failure.sent) +
                QStringLiteral("\n  received: ") + receivedLine(failure);
    }
    if (failure.cause() == LinkFailure::Cause::PortShared) {
        // The system heard of the open, but the program was gone before it could be named.
        head += QStringLiteral("\n  also open in: ") +
                (failure.port.alsoOpenIn.isEmpty() ? QStringLiteral("another program")
                                                   : describeProcesses(failure.port.alsoOpenIn));
    }
    // The advice comes last, on its own indented line, and an empty hint leaves no trailing line
    // break.
    const QString hint = causeAdvice(failure.cause());
    return hint.isEmpty() ? head : head + QStringLiteral("\n  ") + hint;
}

}  // namespace tavrel::bench

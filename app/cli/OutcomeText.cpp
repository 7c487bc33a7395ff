/*
 * Both functions look at which alternative the transfer's end holds, one to pick the exit status
 * and the other to pick the words, so a new kind of end needs a branch in each.
 */
#include "OutcomeText.h"

#include "FailureText.h"
#include "PortErrorText.h"

namespace tavrel::cli {

ExitCode transferStatus(const bench::TransferResult& transfer) {
    if (std::holds_alternative<bench::PortFailed>(transfer.end)) {
        return ExitCode::Port;
    }
    if (const auto* link = std::get_if<bench::LinkFailed>(&transfer.end)) {
        // Not even the echo came back, or another program on the port took the answer: the
        // cable or the port, not the radio.
        const LinkFailure::Cause cause = link->failure.cause();
        // A port lost in the middle of a transfer also counts as the port's fault; other link
        // failures are put down to the radio.
        return link->failure.kind == LinkFailure::Kind::PortLost ||
                       cause == LinkFailure::Cause::NoEcho ||
                       cause == LinkFailure::Cause::PortShared
                   ? ExitCode::Port
                   : ExitCode::Radio;
    }
    // An interrupted transfer ends with the radio's status, not with Ok.
    return transfer.interrupted() ? ExitCode::Radio : ExitCode::Ok;
}

QString transferText(const bench::TransferResult& transfer, const QString& portName) {
    if (const auto* stop = std::get_if<bench::Interrupted>(&transfer.end)) {
        return bench::interruptionText(*stop, transfer.phase, transfer.framesSent);
    }
    if (const auto* port = std::get_if<bench::PortFailed>(&transfer.end)) {
        return bench::describePortError(port->error, portName);
    }
    if (const auto* link = std::get_if<bench::LinkFailed>(&transfer.end)) {
        const QString text =
            bench::describeLinkFailure(link->failure, link->attempts, link->watchdogMs);
        // Only a lost port gets the port's name in front.
        return link->failure.kind == LinkFailure::Kind::PortLost
                   ? QStringLiteral("%1: %2").arg(portName, text)
                   : text;
    }
    // No branch matched, so nothing went wrong.
    return {};
}

}  // namespace tavrel::cli

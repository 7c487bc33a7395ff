#include "LinkProtocol.h"

#include <QMetaMethod>
#include <algorithm>
#include <optional>

#include "CommError.h"
#include "TuneLayout.h"

namespace tavrel {

namespace {
constexpr int kStartHigh = layout::kTuneBlockStart / 256;
constexpr int kStartLow = layout::kTuneBlockStart % 256;
constexpr int kEndHigh = layout::kTuneBlockEnd / 256;
constexpr int kEndLow = layout::kTuneBlockEnd % 256;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray frame;
    frame.reserve(static_cast<qsizetype>(values.size()));
    for (int value : values) {
        frame.append(static_cast<char>(value));
    }
    return frame;
}

std::uint8_t byteAt(const QByteArray& received, int index) {
    return static_cast<std::uint8_t>(received[index]);
}

const QMetaMethod& answerReceivedSignal() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&LinkProtocol::answerReceived);
    return signal;
}

// The handshake's steps by their place in LinkProtocol::handshake().
enum : std::size_t { kCodeStep, kSecondStep, kThirdStep };

/** The answer a step waits for: how many bytes behind the echo, and its first byte (-1: any). */
struct AnswerDue {
    int length = 0;
    int expected = -1;
};

/**
 * A failure of the step that sent frame, whose echo is echoDue bytes long: received split
 * after echoLength bytes of echo. due is the answer the step waits for, none when it waits
 * for none.
 */
LinkFailure answerFailure(LinkFailure::Kind kind, LinkStep step, const QByteArray& frame,
                          int echoDue, const QByteArray& received, int echoLength,
                          const std::optional<AnswerDue>& due) {
    LinkFailure result;
    result.kind = kind;
    result.step = step;
    result.sent = frame;
    result.echo = received.left(echoLength);
    result.answer = received.mid(echoLength);
    if (due) {
        result.awaited = echoDue + due->length;
        if (due->expected >= 0) {
            // The one byte the step examines, and what it must be.
            result.examinedIndex = echoLength;
            result.expected = due->expected;
            if (received.size() > echoLength) {
                result.examined = byteAt(received, echoLength);
            }
        }
    }
    return result;
}
}  // namespace

bool HandshakeStep::accepts(const QByteArray& received, int echoLength) const {
    return received.size() >= echoLength + answerLength &&
           (expected < 0 || byteAt(received, echoLength) == expected);
}

LinkFailure HandshakeStep::failure(LinkFailure::Kind kind, const QByteArray& received,
                                   int echoLength) const {
    return answerFailure(kind, step, frame, static_cast<int>(frame.size()), received, echoLength,
                         AnswerDue{answerLength, expected});
}

const std::array<HandshakeStep, 3>& LinkProtocol::handshake() {
    static const std::array<HandshakeStep, 3> steps = {
        HandshakeStep{LinkStep::AccessCode, QByteArray(kAccessCode, kAccessCodeLength),
                      kAckAnswerLength, kAck},
        // The radio's answer to H2 is taken whatever it holds.
        HandshakeStep{LinkStep::SecondStep, bytes({kHandshakeStep2}), kHandshakeReplyLength, -1},
        HandshakeStep{LinkStep::ThirdStep, bytes({kAck}), kAckAnswerLength, kAck},
    };
    return steps;
}

LinkProtocol::LinkProtocol(CommControl& port, TuneImage& image, LinkOwner& owner, bool readMode)
    : MSComm1_(port), image_(image), owner_(owner), readMode_(readMode) {
    connect(&port, &CommControl::OnComm, this, &LinkProtocol::MSComm1_OnComm);
    connect(&port, &CommControl::PortLost, this, &LinkProtocol::portLost);
}

void LinkProtocol::BeginHandshake() {
    LinkState_ = LinkState::Idle;
    EchoCount_ = static_cast<std::int16_t>(handshake()[kCodeStep].frame.size());
    running_ = true;
    ++run_;
    blocksSent_ = 0;
    const HandshakeStep& code = handshake()[kCodeStep];
    LinkState_ = LinkState::WaitCodeAck;
    MSComm1_.setRThreshold(code.awaited());
    sendFrame(code.step, -1, code.frame);
}

void LinkProtocol::MSComm1_OnComm() {
    if (MSComm1_.CommEvent() != CommControl::kEventReceive) {
        return;
    }
    const QByteArray received = MSComm1_.Input();
    if (!running_) {
        return;  // a run that ended or failed takes no further steps
    }
    // Only a trace listens; splitting the bytes for nobody would delay the next frame.
    if (isSignalConnected(answerReceivedSignal())) {
        emit answerReceived(received.left(EchoCount_), received.mid(EchoCount_));
    }
    owner_.StopWatchdog();
    // The cable echoes every byte, so the answer starts at index EchoCount. An event that
    // brings fewer bytes than the byte examined is a wrong answer, never a read past the end.
    const auto has = [&](int count) { return received.size() >= count; };

    switch (LinkState_) {
        case LinkState::WaitCodeAck: {
            if (!handshake()[kCodeStep].accepts(received, EchoCount_)) {
                owner_.HandshakeFailed(failure(LinkFailure::Kind::WrongAnswer, received));
                return;
            }
            const HandshakeStep& second = handshake()[kSecondStep];
            LinkState_ = LinkState::WaitHandshakeReply;
            AddrHigh_ = kStartHigh;
            AddrLow_ = kStartLow;
            EndHigh_ = kEndHigh;
            EndLow_ = kEndLow;
            EchoCount_ = static_cast<std::int16_t>(second.frame.size());
            if (!sendFrame(second.step, -1, second.frame)) {
                return;
            }
            MSComm1_.setRThreshold(second.awaited());
            owner_.AwaitReply(false);
            return;
        }

        case LinkState::WaitHandshakeReply: {
            // The second step's answer is taken whatever it holds: nothing to examine.
            const HandshakeStep& third = handshake()[kThirdStep];
            LinkState_ = LinkState::WaitAck;
            EchoCount_ = static_cast<std::int16_t>(third.frame.size());
            if (!sendFrame(third.step, -1, third.frame)) {
                return;
            }
            MSComm1_.setRThreshold(third.awaited());
            owner_.AwaitReply(true);
            return;
        }

        case LinkState::WaitAck: {
            if (!has(EchoCount_ + kAckAnswerLength) || byteAt(received, EchoCount_) != kAck) {
                owner_.ReplyFailed(failure(LinkFailure::Kind::WrongAnswer, received));
                return;
            }
            const double done = AddrHigh_ * 256 + AddrLow_ - layout::kTuneBlockStart;
            const double total = EndHigh_ * 256 + EndLow_ - layout::kTuneBlockStart;
            owner_.ShowProgress(std::min(done / total, 1.0));

            const bool moreBlocks = AddrHigh_ < EndHigh_ || AddrLow_ < EndLow_;
            const int address = AddrHigh_ * 256 + AddrLow_;
            if (moreBlocks && readMode_) {
                const QByteArray frame =
                    bytes({kReadRequest, AddrHigh_, AddrLow_, layout::kBlockLength});
                LinkState_ = LinkState::WaitBlock;
                EchoCount_ = kReadRequestLength;
                MSComm1_.setRThreshold(EchoCount_ + kBlockAnswerLength);
                if (!sendFrame(LinkStep::ReadRequest, address, frame)) {
                    return;
                }
                advanceAddress();
                owner_.AwaitReply(true);
            } else if (moreBlocks) {
                // The data bytes are taken from the image now, as the frame is built.
                QByteArray frame = bytes({kWriteFrame, AddrHigh_, AddrLow_, layout::kBlockLength});
                for (int i = 0; i < layout::kBlockLength; ++i) {
                    frame.append(static_cast<char>(image_.at(address + i)));
                }
                EchoCount_ = kWriteFrameLength;
                if (!sendFrame(LinkStep::WriteFrame, address, frame)) {
                    return;
                }
                advanceAddress();
                MSComm1_.setRThreshold(EchoCount_ + kAckAnswerLength);
                owner_.AwaitReply(true);
            } else {
                if (!sendFrame(LinkStep::EndByte, -1, bytes({kEnd}))) {
                    return;  // the radio never got the end byte: not a completed run
                }
                running_ = false;
                owner_.TransferDone();  // the owner closes the port, as it opened it
            }
            return;
        }

        case LinkState::WaitBlock: {
            if (!has(EchoCount_ + kBlockAnswerLength) ||
                byteAt(received, EchoCount_) != kWriteFrame) {
                owner_.ReplyFailed(failure(LinkFailure::Kind::WrongAnswer, received));
                return;
            }
            // An answer that names another block than the one requested leaves the requested
            // one unread: a wrong answer, and nothing of it is stored.
            const int named = byteAt(received, EchoCount_ + kAnswerAddressHigh) * 256 +
                              byteAt(received, EchoCount_ + kAnswerAddressLow);
            if (named != stepAddress_) {
                LinkFailure misaddressed = failure(LinkFailure::Kind::WrongAnswer, received);
                misaddressed.namedAddress = named;
                owner_.ReplyFailed(misaddressed);
                return;
            }
            for (int i = 0; i < layout::kBlockLength; ++i) {
                image_.set(named + i, byteAt(received, EchoCount_ + kAnswerData + i));
            }
            MSComm1_.setRThreshold(1 + kAckAnswerLength);
            LinkState_ = LinkState::WaitAck;
            EchoCount_ = 1;
            if (!sendFrame(LinkStep::BlockAcknowledge, named, bytes({kAck}))) {
                return;
            }
            owner_.AwaitReply(true);
            return;
        }

        case LinkState::Idle:
            return;
    }
}

LinkFailure LinkProtocol::noAnswer() {
    return failure(LinkFailure::Kind::NoAnswer, MSComm1_.Peek());
}

LinkFailure LinkProtocol::failure(LinkFailure::Kind kind, const QByteArray& received) const {
    // The answer each state waits for; the third step's ACK is awaited as a block's is.
    std::optional<AnswerDue> due;
    switch (LinkState_) {
        case LinkState::WaitCodeAck:
        case LinkState::WaitAck:
            due = AnswerDue{kAckAnswerLength, kAck};
            break;
        case LinkState::WaitBlock:
            due = AnswerDue{kBlockAnswerLength, kWriteFrame};
            break;
        case LinkState::WaitHandshakeReply:
            due = AnswerDue{kHandshakeReplyLength, -1};
            break;
        case LinkState::Idle:
            break;
    }
    LinkFailure result = answerFailure(kind, step_, sent_, EchoCount_, received, EchoCount_, due);
    result.address = stepAddress_;
    if (kind == LinkFailure::Kind::NoAnswer || kind == LinkFailure::Kind::WrongAnswer) {
        // Another program with the device open reads the radio's answer before we do.
        result.port.alsoOpenIn = MSComm1_.otherOpeners();
        result.port.othersOpened = MSComm1_.othersOpened();
    }
    return result;
}

bool LinkProtocol::sendFrame(LinkStep step, int address, const QByteArray& frame) {
    step_ = step;
    stepAddress_ = address;
    sent_ = frame;
    // The owner may restart the run from inside this call, through LinkFailed, and a port may
    // report its loss while writing, before the write fails. The caller stops unless the run
    // it sends for is still going, so nothing of the old step touches a new run, and a loss
    // reported already is not reported twice.
    const unsigned run = run_;
    try {
        MSComm1_.Output(frame);
    } catch (const CommError& error) {
        if (running_ && run_ == run) {
            fail(error.fault());
        }
        return false;
    }
    if (run_ == run && (step == LinkStep::ReadRequest || step == LinkStep::WriteFrame)) {
        ++blocksSent_;
    }
    emit frameSent(step, address, frame);
    return running_ && run_ == run;
}

void LinkProtocol::advanceAddress() {
    AddrLow_ = static_cast<std::int16_t>(AddrLow_ + layout::kBlockLength);
    if (AddrLow_ >= 256) {
        AddrHigh_ = static_cast<std::int16_t>(AddrHigh_ + 1);
        AddrLow_ = static_cast<std::int16_t>(AddrLow_ - 256);
    }
}

void LinkProtocol::portLost(const PortFault& fault) {
    if (running_) {
        fail(fault);
    }
}

void LinkProtocol::fail(const PortFault& fault) {
    running_ = false;
    LinkFailure lost = failure(LinkFailure::Kind::PortLost, {});
    lost.port = fault;
    owner_.LinkFailed(lost);
}

}  // namespace tavrel

#include "LinkProtocol.h"

#include <algorithm>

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
}  // namespace

LinkProtocol::LinkProtocol(CommControl& port, TuneImage& image, LinkOwner& owner,
                           const bool& readMode)
    : MSComm1_(port), image_(image), owner_(owner), readMode_(readMode) {
    connect(&port, &CommControl::OnComm, this, &LinkProtocol::MSComm1_OnComm);
    connect(&port, &CommControl::PortLost, this, &LinkProtocol::portLost);
}

void LinkProtocol::BeginHandshake() {
    LinkState_ = LinkState::Idle;
    EchoCount_ = kAccessCodeLength;
    running_ = true;
    ++run_;
    const QByteArray frame(kAccessCode, kAccessCodeLength);
    LinkState_ = LinkState::WaitCodeAck;
    MSComm1_.setRThreshold(EchoCount_ + 1);
    sendFrame(frame);
}

void LinkProtocol::MSComm1_OnComm() {
    if (MSComm1_.CommEvent() != CommControl::kEventReceive) {
        return;
    }
    const QByteArray received = MSComm1_.Input();
    if (!running_) {
        return;  // a run that ended or failed takes no further steps
    }
    owner_.StopWatchdog();
    // The cable echoes every byte, so the answer starts at index EchoCount. An event that
    // brings fewer bytes than the byte examined is a wrong answer, never a read past the end.
    const auto has = [&](int count) { return received.size() >= count; };

    switch (LinkState_) {
        case LinkState::WaitCodeAck:
            if (!has(EchoCount_ + 1) || byteAt(received, EchoCount_) != kAck) {
                owner_.HandshakeFailed();
                return;
            }
            LinkState_ = LinkState::WaitHandshakeReply;
            AddrHigh_ = kStartHigh;
            AddrLow_ = kStartLow;
            EndHigh_ = kEndHigh;
            EndLow_ = kEndLow;
            EchoCount_ = 1;
            if (!sendFrame(bytes({kHandshakeStep2}))) {
                return;
            }
            MSComm1_.setRThreshold(EchoCount_ + kHandshakeReplyLength);
            owner_.AwaitReply(false);
            return;

        case LinkState::WaitHandshakeReply:
            // The radio's answer to H2 is taken whatever it holds.
            LinkState_ = LinkState::WaitAck;
            EchoCount_ = 1;
            if (!sendFrame(bytes({kAck}))) {
                return;
            }
            MSComm1_.setRThreshold(EchoCount_ + 1);
            owner_.AwaitReply(true);
            return;

        case LinkState::WaitAck: {
            if (!has(EchoCount_ + 1) || byteAt(received, EchoCount_) != kAck) {
                owner_.ReplyFailed();
                return;
            }
            const double done = AddrHigh_ * 256 + AddrLow_ - layout::kTuneBlockStart;
            const double total = EndHigh_ * 256 + EndLow_ - layout::kTuneBlockStart;
            owner_.ShowProgress(std::min(done / total, 1.0));

            const bool moreBlocks = AddrHigh_ < EndHigh_ || AddrLow_ < EndLow_;
            if (moreBlocks && readMode_) {
                const QByteArray frame =
                    bytes({kReadRequest, AddrHigh_, AddrLow_, layout::kBlockLength});
                LinkState_ = LinkState::WaitBlock;
                EchoCount_ = 4;
                MSComm1_.setRThreshold(EchoCount_ + kBlockAnswerLength);
                if (!sendFrame(frame)) {
                    return;
                }
                advanceAddress();
                owner_.AwaitReply(true);
            } else if (moreBlocks) {
                // The data bytes are taken from the image now, as the frame is built.
                const int address = AddrHigh_ * 256 + AddrLow_;
                QByteArray frame = bytes({kWriteFrame, AddrHigh_, AddrLow_, layout::kBlockLength});
                for (int i = 0; i < layout::kBlockLength; ++i) {
                    frame.append(static_cast<char>(image_.at(address + i)));
                }
                EchoCount_ = static_cast<std::int16_t>(frame.size());
                if (!sendFrame(frame)) {
                    return;
                }
                advanceAddress();
                MSComm1_.setRThreshold(EchoCount_ + 1);
                owner_.AwaitReply(true);
            } else {
                if (!sendFrame(bytes({kEnd}))) {
                    return;  // the radio never got the end byte: not a completed run
                }
                running_ = false;
                try {
                    if (MSComm1_.PortOpen()) {
                        MSComm1_.setPortOpen(false);
                    }
                } catch (const CommError&) {
                    // Passed over: the radio has every block and the end byte, so the run is
                    // done, and the transfer window closes the port again when it goes.
                }
                owner_.TransferDone();
            }
            return;
        }

        case LinkState::WaitBlock: {
            if (!has(EchoCount_ + kBlockAnswerLength) ||
                byteAt(received, EchoCount_) != kWriteFrame) {
                owner_.ReplyFailed();
                return;
            }
            // The answer's own address decides where its data goes; one that would run past
            // the image is a wrong answer.
            const int address =
                byteAt(received, EchoCount_ + 1) * 256 + byteAt(received, EchoCount_ + 2);
            if (!TuneImage::contains(address, layout::kBlockLength)) {
                owner_.ReplyFailed();
                return;
            }
            for (int i = 0; i < layout::kBlockLength; ++i) {
                image_.set(address + i, byteAt(received, EchoCount_ + 4 + i));
            }
            MSComm1_.setRThreshold(2);
            LinkState_ = LinkState::WaitAck;
            EchoCount_ = 1;
            if (!sendFrame(bytes({kAck}))) {
                return;
            }
            owner_.AwaitReply(true);
            return;
        }

        case LinkState::Idle:
            return;
    }
}

bool LinkProtocol::sendFrame(const QByteArray& frame) {
    // The owner may restart the run from inside this call, through LinkFailed, and a port may
    // report its loss while writing, before the write fails. The caller stops unless the run
    // it sends for is still going, so nothing of the old step touches a new run, and a loss
    // reported already is not reported twice.
    const unsigned run = run_;
    try {
        MSComm1_.Output(frame);
    } catch (const CommError& error) {
        if (running_ && run_ == run) {
            fail(error.reason());
        }
        return false;
    }
    return running_ && run_ == run;
}

void LinkProtocol::advanceAddress() {
    AddrLow_ = static_cast<std::int16_t>(AddrLow_ + layout::kBlockLength);
    if (AddrLow_ >= 256) {
        AddrHigh_ = static_cast<std::int16_t>(AddrHigh_ + 1);
        AddrLow_ = static_cast<std::int16_t>(AddrLow_ - 256);
    }
}

void LinkProtocol::portLost(const QString& reason) {
    if (running_) {
        fail(reason);
    }
}

void LinkProtocol::fail(const QString& reason) {
    running_ = false;
    owner_.LinkFailed(reason);
}

}  // namespace tavrel

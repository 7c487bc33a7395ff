#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>

#include "CommControl.h"
#include "LinkOwner.h"
#include "TuneImage.h"

namespace tavrel {

enum class LinkState : std::int16_t {
    Idle = 0,
    WaitCodeAck = 1,
    WaitHandshakeReply = 2,
    WaitAck = 3,
    WaitBlock = 4,
};

/**
 * The serial protocol that copies the tuning block between the radio and the image: the
 * three-step handshake, sixteen 16-byte block frames, the end byte. It runs on receive events
 * of its port and hands every decision about silence, retries and the user to its owner.
 */
class LinkProtocol : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kHandshakeStep2 = 0x02;
    static constexpr std::uint8_t kReadRequest = 0x52;  // 'R'
    static constexpr std::uint8_t kWriteFrame = 0x57;   // 'W', also heads a block answer
    static constexpr std::uint8_t kEnd = 0x45;          // 'E'
    static constexpr char kAccessCode[] = "WENDLUX";
    static constexpr int kAccessCodeLength = 7;
    static constexpr int kHandshakeReplyLength = 8;  // the radio's answer to H2, not examined
    static constexpr int kBlockAnswerLength = 20;    // 'W', address, length, 16 data bytes

    /**
     * readMode is read at every ACK to choose between read requests and write frames; the
     * program binds it to ReadMode. The protocol listens to port's receive and loss events.
     */
    LinkProtocol(CommControl& port, TuneImage& image, LinkOwner& owner, const bool& readMode);

    /** Starts or restarts a run from the access code on the open port. */
    void BeginHandshake();
    /** The receive-event handler: one step of the state machine. */
    void MSComm1_OnComm();

    LinkState state() const { return LinkState_; }
    int echoCount() const { return EchoCount_; }
    int nextAddress() const { return AddrHigh_ * 256 + AddrLow_; }
    /** True from BeginHandshake until the end byte went out or the port failed. */
    bool running() const { return running_; }

private:
    /** false when the frame could not be sent; the owner has been told. */
    bool sendFrame(const QByteArray& frame);
    void advanceAddress();
    void portLost(const QString& reason);
    void fail(const QString& reason);

    CommControl& MSComm1_;
    TuneImage& image_;
    LinkOwner& owner_;
    const bool& readMode_;

    LinkState LinkState_ = LinkState::Idle;
    std::int16_t EchoCount_ = 0;
    std::int16_t AddrHigh_ = 7;
    std::int16_t AddrLow_ = 0;
    std::int16_t EndHigh_ = 8;
    std::int16_t EndLow_ = 0;
    bool running_ = false;
    unsigned run_ = 0;  // counts BeginHandshake calls, to tell a restarted run from the old one
};

}  // namespace tavrel

#pragma once

#include <QByteArray>
#include <QObject>
#include <array>
#include <cstdint>

#include "CommControl.h"
#include "LinkFailure.h"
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
 * One step of the handshake a run begins with: the frame that goes out and the answer due
 * behind its echo. The protocol runs these steps on its way to the blocks; the cable doctor
 * runs them once, alone, to tell the cable's echo from the radio's answer.
 */
struct HandshakeStep {
    LinkStep step = LinkStep::AccessCode;
    QByteArray frame;
    int answerLength = 0;
    /** What the answer's first byte must be; -1 when the answer is taken whatever it holds. */
    int expected = -1;

    /** The bytes due back: the frame's echo, then the answer. */
    int awaited() const { return static_cast<int>(frame.size()) + answerLength; }
    /** Whether the bytes after the first echoLength of received are the answer due. */
    bool accepts(const QByteArray& received, int echoLength) const;
    /** This step's failure of kind, with received split after echoLength bytes of echo. */
    LinkFailure failure(LinkFailure::Kind kind, const QByteArray& received, int echoLength) const;
};

/**
 * The serial protocol that copies the tuning block between the radio and the image: the
 * three-step handshake, sixteen 16-byte block frames, the end byte. It runs on receive events
 * of its port and hands every decision about silence, retries and the user to its owner. Each
 * failure it sees goes to the owner as a LinkFailure built at the check that failed.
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

    // Frame lengths. The cable echoes every frame, so each answer starts after as many bytes
    // as the frame had.
    static constexpr int kAccessCodeLength = 7;
    static constexpr int kReadRequestLength = 4;     // 'R', address high, address low, length
    static constexpr int kWriteHeaderLength = 4;     // 'W', address high, address low, length
    static constexpr int kWriteFrameLength = 20;     // the header, 16 data bytes
    static constexpr int kAckAnswerLength = 1;       // the radio's ACK
    static constexpr int kHandshakeReplyLength = 8;  // the radio's answer to H2, not examined
    static constexpr int kBlockAnswerLength = 20;    // 'W', address, length, 16 data bytes
    // Within a block answer, counted from its first byte.
    static constexpr int kAnswerAddressHigh = 1;
    static constexpr int kAnswerAddressLow = 2;
    static constexpr int kAnswerData = 4;

    /** The handshake's three steps, in the order they go out. */
    static const std::array<HandshakeStep, 3>& handshake();

    /**
     * readMode: true copies the radio into image, false the image into the radio. The
     * protocol listens to port's receive and loss events.
     */
    LinkProtocol(CommControl& port, TuneImage& image, LinkOwner& owner, bool readMode);

    /** Starts or restarts a run from the access code on the open port. */
    void BeginHandshake();
    /** The receive-event handler: one step of the state machine. */
    void MSComm1_OnComm();

    /**
     * The failure of silence, for the owner's watchdog: the step whose answer is awaited and
     * what has come of it so far (left in the port's buffer).
     */
    LinkFailure noAnswer();

    bool readMode() const { return readMode_; }
    LinkState state() const { return LinkState_; }
    int echoCount() const { return EchoCount_; }
    int nextAddress() const { return AddrHigh_ * 256 + AddrLow_; }
    /** True from BeginHandshake until the end byte went out or the port failed. */
    bool running() const { return running_; }
    /** Read requests or write frames that went out since the last BeginHandshake. */
    int blocksSent() const { return blocksSent_; }

signals:
    /** A frame went out whole. address is the block it concerns, -1 for the others. */
    void frameSent(tavrel::LinkStep step, int address, const QByteArray& frame);
    /** A receive event of a run: the echo of the last frame, then the radio's bytes. */
    void answerReceived(const QByteArray& echo, const QByteArray& answer);

private:
    /** false when the frame could not be sent; the owner has been told. */
    bool sendFrame(LinkStep step, int address, const QByteArray& frame);
    void advanceAddress();
    /** A failure of the step in progress, with the received bytes split at the echo. */
    LinkFailure failure(LinkFailure::Kind kind, const QByteArray& received) const;
    void portLost(const PortFault& fault);
    void fail(const PortFault& fault);

    CommControl& MSComm1_;
    TuneImage& image_;
    LinkOwner& owner_;
    const bool readMode_;

    LinkState LinkState_ = LinkState::Idle;
    std::int16_t EchoCount_ = 0;
    std::int16_t AddrHigh_ = 7;
    std::int16_t AddrLow_ = 0;
    std::int16_t EndHigh_ = 8;
    std::int16_t EndLow_ = 0;
    bool running_ = false;
    unsigned run_ = 0;  // counts BeginHandshake calls, to tell a restarted run from the old one
    int blocksSent_ = 0;

    // The frame in progress, for the failure that names it.
    LinkStep step_ = LinkStep::AccessCode;
    int stepAddress_ = -1;
    QByteArray sent_;
};

}  // namespace tavrel

// What the protocol makes of the radio's answers: which byte it looks at, where a block goes,
// and what a wrong, short or impossible answer leads to.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "LinkFixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

class LinkAnswer : public LinkFixture {};

// Only the examined byte decides: echo bytes, the answer to H2 and a block answer's length
// byte may hold anything.
struct AcceptCase {
    const char* name;
    Stage stage;
    QByteArray received;  // echo included
    QByteArray sent;      // the frame that must follow
    LinkState state;
};

void PrintTo(const AcceptCase& c, std::ostream* out) { *out << c.name; }

class LinkAcceptsAnyOtherByte : public LinkFixture,
                                public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(LinkAcceptsAnyOtherByte, WhenTheExaminedByteIsRight) {
    const AcceptCase& c = GetParam();
    reach(c.stage);
    port.receive(c.received);
    EXPECT_EQ(newFrames(), std::vector<QByteArray>{c.sent});
    EXPECT_EQ(protocol->state(), c.state);
    EXPECT_EQ(owner.count("HandshakeFailed") + owner.count("ReplyFailed"), 0);
    EXPECT_TRUE(port.pending().isEmpty()) << "every byte is taken";
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkAcceptsAnyOtherByte,
    ::testing::Values(
        AcceptCase{"H1EchoGarbled", Stage::AccessCodeSent, QByteArray("\xFF\x00XYZ\x06\x15\x06", 8),
                   bytes({0x02}), LinkState::WaitHandshakeReply},
        // Nine bytes after "WENDLUX" where eight were awaited: the ninth is dropped.
        AcceptCase{"H1NineBytes", Stage::AccessCodeSent, accessCode() + bytes({0x06, 0x15}),
                   bytes({0x02}), LinkState::WaitHandshakeReply},
        AcceptCase{"H3EchoNotAck", Stage::HandshakeDone, bytes({0x15, 0x06}),
                   bytes({0x52, 0x07, 0x00, 0x10}), LinkState::WaitBlock},
        AcceptCase{"BlockEchoAndLengthGarbled", Stage::ReadRequestSent,
                   bytes({0x00, 0x00, 0x00, 0x00, 0x57, 0x07, 0x00, 0xFF}) + blockData(9),
                   bytes({0x06}), LinkState::WaitAck},
        AcceptCase{"BlockAckEchoNotAck", Stage::BlockAckSent, bytes({0x00, 0x06}),
                   bytes({0x52, 0x07, 0x10, 0x10}), LinkState::WaitBlock},
        AcceptCase{"WriteAckAfterGarbledEcho", Stage::WriteFrameSent,
                   QByteArray(20, '\x15') + bytes({0x06}),
                   bytes({0x57, 0x07, 0x10, 0x10}) + QByteArray(16, '\x00'), LinkState::WaitAck}),
    CaseName());

// Nothing at all is examined in the answer to H2, not even its length.
TEST_F(LinkAnswer, AnswerToH2IsTakenWhateverItHolds) {
    for (const QByteArray& reply :
         {QByteArray(8, '\xFF'), QByteArray(8, '\x15'), QByteArray(), QByteArray(20, '\x06')}) {
        SCOPED_TRACE(reply.toHex().toStdString());
        protocol->BeginHandshake();
        ack();
        owner.clear();
        port.receive(bytes({0x7E}) + reply);
        EXPECT_EQ(port.lastFrame(), bytes({0x06}));
        EXPECT_EQ(protocol->state(), LinkState::WaitAck);
        EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("AwaitReply", "true")}));
    }
}

TEST_F(LinkAnswer, NineBytesAfterTheAccessCodeLeaveNothingForTheNextExchange) {
    protocol->BeginHandshake();
    port.receive(accessCode() + bytes({0x06, 0x06}));
    EXPECT_TRUE(port.pending().isEmpty());
    answer(QByteArray(8, '\x00'));  // H2's answer is examined nowhere, so look one step on
    port.receive(bytes({0x06, 0x15}));
    EXPECT_EQ(owner.count("ReplyFailed"), 1) << "the extra 0x06 must not stand in for an answer";
}

// A block answer that names another block than the one requested leaves the requested one
// unread: it is a wrong answer, and nothing of it is stored, neither where it says nor where
// it was asked for.
TEST_F(LinkAnswer, MisaddressedBlockAnswerIsAWrongAnswerAndStoresNothing) {
    handshake();
    ack();
    answer(blockAnswer(0x0700, blockData(0x10)));
    ack();
    ASSERT_EQ(port.lastFrame(), bytes({0x52, 0x07, 0x10, 0x10}));
    const TuneImage before = image;
    const std::size_t sent = port.frames.size();
    owner.clear();

    answer(blockAnswer(0x0750, blockData(0x80)));

    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("ReplyFailed")}));
    EXPECT_EQ(image, before);
    EXPECT_EQ(port.frames.size(), sent) << "no acknowledge for the wrong block";
    EXPECT_EQ(protocol->state(), LinkState::WaitBlock);
    ASSERT_EQ(owner.failures.size(), 1u);
    const LinkFailure& failure = owner.failures[0];
    EXPECT_EQ(failure.kind, LinkFailure::Kind::WrongAnswer);
    EXPECT_EQ(failure.step, LinkStep::ReadRequest);
    EXPECT_EQ(failure.address, 0x0710);
    EXPECT_EQ(failure.namedAddress, 0x0750);
    EXPECT_EQ(failure.examined, std::optional<std::uint8_t>(0x57)) << "the header was right";
    EXPECT_EQ(failure.cause(), LinkFailure::Cause::WrongAnswer);
}

TEST_F(LinkAnswer, LengthByteOtherThanSixteenStillStoresExactlySixteen) {
    for (const int length : {0x00, 0x01, 0x0F, 0x11, 0x20, 0xFF}) {
        SCOPED_TRACE(length);
        image = TuneImage{};
        handshake();
        ack();
        // Thirty-two data bytes follow, as if the length byte were meant.
        answer(blockAnswer(0x0700, blockData(0x30) + blockData(0x60), length));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(image.at(0x0700 + i), 0x30 + i);
        }
        EXPECT_EQ(image.at(0x0710), 0) << "byte 17 of the answer is not stored";
        EXPECT_EQ(port.lastFrame(), bytes({0x06}));
    }
}

TEST_F(LinkAnswer, LastBlockIsStoredUpToTheLastByteOfTheBlock) {
    for (int i = 0; i < 16; ++i) {
        radio[static_cast<std::size_t>(0x07F0 + i)] = static_cast<std::uint8_t>(0xC0 + i);
    }
    protocol->BeginHandshake();
    while (port.lastFrame() != bytes({0x52, 0x07, 0xF0, 0x10})) {
        const std::size_t sent = port.frames.size();
        answer(radioAnswer(port.lastFrame()));
        ASSERT_GT(port.frames.size(), sent);
    }
    answer(radioAnswer(port.lastFrame()));
    EXPECT_EQ(image.at(0x07F0), 0xC0);
    EXPECT_EQ(image.at(0x07FF), 0xCF);
    EXPECT_EQ(protocol->state(), LinkState::WaitAck);
}

// Wrong, short or impossible answers. The protocol sends nothing, sets no threshold, keeps
// its state and address, writes nothing into the image and tells the owner once.
struct WrongCase {
    const char* name;
    Stage stage;
    QByteArray received;  // echo included
    const char* failure;  // the owner step that must follow StopWatchdog
    LinkState state;
};

void PrintTo(const WrongCase& c, std::ostream* out) { *out << c.name; }

class LinkRejects : public LinkFixture, public ::testing::WithParamInterface<WrongCase> {
protected:
    /** The step whose answer is awaited at stage, and the block it concerns. */
    static std::pair<LinkStep, int> stepAt(Stage stage) {
        switch (stage) {
            case Stage::AccessCodeSent:
                return {LinkStep::AccessCode, -1};
            case Stage::HandshakeDone:
                return {LinkStep::ThirdStep, -1};
            case Stage::ReadRequestSent:
                return {LinkStep::ReadRequest, 0x0700};
            case Stage::BlockAckSent:
                return {LinkStep::BlockAcknowledge, 0x0700};
            case Stage::WriteFrameSent:
                return {LinkStep::WriteFrame, 0x0700};
        }
        return {};
    }
};

TEST_P(LinkRejects, WrongAnswerSendsNothingAndChangesNothing) {
    const WrongCase& c = GetParam();
    reach(c.stage);
    const int address = protocol->nextAddress();
    const int echo = protocol->echoCount();
    const QByteArray sent = port.lastFrame();

    port.receive(c.received);

    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call(c.failure)}));
    EXPECT_TRUE(newFrames().empty());
    EXPECT_TRUE(newThresholds().empty());
    EXPECT_EQ(protocol->state(), c.state);
    EXPECT_EQ(protocol->nextAddress(), address);
    EXPECT_EQ(protocol->echoCount(), echo);
    EXPECT_EQ(image, imageBefore);
    EXPECT_TRUE(protocol->running()) << "what follows is the owner's decision";

    // The value the owner is given, built at the check that failed.
    ASSERT_EQ(owner.failures.size(), 1u);
    const LinkFailure& failure = owner.failures[0];
    const auto [step, block] = stepAt(c.stage);
    EXPECT_EQ(failure.kind, LinkFailure::Kind::WrongAnswer);
    EXPECT_EQ(failure.step, step);
    EXPECT_EQ(failure.address, block);
    EXPECT_EQ(failure.sent, sent);
    EXPECT_EQ(failure.echo, c.received.left(echo)) << "the echo is told apart";
    EXPECT_EQ(failure.answer, c.received.mid(echo));
    EXPECT_EQ(failure.examinedIndex, echo);
    EXPECT_EQ(failure.expected, c.stage == Stage::ReadRequestSent ? 0x57 : 0x06);
    if (c.received.size() > echo) {
        EXPECT_EQ(failure.examined, static_cast<std::uint8_t>(c.received[echo]));
    } else {
        EXPECT_FALSE(failure.examined.has_value());
    }
    EXPECT_EQ(failure.awaited, echo + (c.stage == Stage::ReadRequestSent ? 20 : 1));
    EXPECT_EQ(failure.namedAddress, -1);
}

constexpr Stage H1 = Stage::AccessCodeSent;
constexpr Stage H3 = Stage::HandshakeDone;
constexpr Stage Request = Stage::ReadRequestSent;
constexpr Stage BlockAck = Stage::BlockAckSent;
constexpr Stage Write = Stage::WriteFrameSent;

INSTANTIATE_TEST_SUITE_P(
    Link, LinkRejects,
    ::testing::Values(
        WrongCase{"H1Nak", H1, accessCode() + bytes({0x15}), "HandshakeFailed",
                  LinkState::WaitCodeAck},
        // The echo holds a 0x06 where the answer should be; the answer itself is wrong.
        WrongCase{"H1AckOnlyInEcho", H1, QByteArray("WENDLU\x06\x00", 8), "HandshakeFailed",
                  LinkState::WaitCodeAck},
        WrongCase{"H1EchoOnly", H1, accessCode(), "HandshakeFailed", LinkState::WaitCodeAck},
        WrongCase{"H1Nothing", H1, {}, "HandshakeFailed", LinkState::WaitCodeAck},
        WrongCase{"H3Nak", H3, bytes({0x06, 0x15}), "ReplyFailed", LinkState::WaitAck},
        WrongCase{"H3EchoOnly", H3, bytes({0x06}), "ReplyFailed", LinkState::WaitAck},
        WrongCase{"H3Nothing", H3, {}, "ReplyFailed", LinkState::WaitAck},
        WrongCase{"BlockHeaderR", Request,
                  bytes({0x52, 7, 0, 0x10, 0x52, 7, 0, 0x10}) + blockData(0), "ReplyFailed",
                  LinkState::WaitBlock},
        WrongCase{"BlockHeaderOnlyInEcho", Request,
                  bytes({0x57, 7, 0, 0x10, 0x06}) + QByteArray(19, '\x57'), "ReplyFailed",
                  LinkState::WaitBlock},
        WrongCase{"BlockEchoOnly", Request, bytes({0x52, 7, 0, 0x10}), "ReplyFailed",
                  LinkState::WaitBlock},
        // The header is right but the data is short: nothing can be stored.
        WrongCase{"BlockHeaderOnly", Request, bytes({0x52, 7, 0, 0x10, 0x57}), "ReplyFailed",
                  LinkState::WaitBlock},
        WrongCase{"BlockOneDataByteShort", Request,
                  bytes({0x52, 7, 0, 0x10}) + blockAnswer(0x0700, blockData(1)).left(19),
                  "ReplyFailed", LinkState::WaitBlock},
        WrongCase{"BlockAnsweredAck", Request, bytes({0x52, 7, 0, 0x10, 0x06}), "ReplyFailed",
                  LinkState::WaitBlock},
        WrongCase{"BlockAckNak", BlockAck, bytes({0x06, 0x15}), "ReplyFailed", LinkState::WaitAck},
        WrongCase{"BlockAckEchoOnly", BlockAck, bytes({0x06}), "ReplyFailed", LinkState::WaitAck},
        WrongCase{"WriteNak", Write, QByteArray(20, '\x06') + bytes({0x15}), "ReplyFailed",
                  LinkState::WaitAck},
        WrongCase{"WriteEchoOnly", Write, QByteArray(20, '\x06'), "ReplyFailed",
                  LinkState::WaitAck},
        WrongCase{"WriteAckTooEarly", Write, bytes({0x06}), "ReplyFailed", LinkState::WaitAck}),
    CaseName());

// An answer naming a block whose 16 bytes would not all fit in the image is a wrong answer
// too: nothing of it is stored anywhere, not even the part that would fit.
class LinkRejectsAddress : public LinkFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LinkRejectsAddress, BlockAnswerOutsideTheImageWritesNothing) {
    for (int i = 0; i < TuneImage::kSize; ++i) {
        image.set(i, 0x5A);
    }
    reach(Stage::ReadRequestSent);
    answer(blockAnswer(GetParam(), blockData(0x01)));
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("ReplyFailed")}));
    EXPECT_EQ(image, imageBefore);
    EXPECT_TRUE(newFrames().empty());
    EXPECT_TRUE(newThresholds().empty());
    EXPECT_EQ(protocol->state(), LinkState::WaitBlock);
}

INSTANTIATE_TEST_SUITE_P(Link, LinkRejectsAddress,
                         ::testing::Values(0x07F1, 0x07F8, 0x07FF, 0x0800, 0x8000, 0xFFFF),
                         [](const ::testing::TestParamInfo<int>& address) {
                             return "at" +
                                    QByteArray::number(address.param, 16).toUpper().toStdString();
                         });

// Line errors, modem line changes and transmit events are not answers: the bytes stay
// buffered and the watchdog keeps running.
TEST_F(LinkAnswer, EventsOtherThanReceiveAreIgnored) {
    for (const Stage stage : {Stage::AccessCodeSent, Stage::ReadRequestSent, Stage::BlockAckSent}) {
        SCOPED_TRACE(static_cast<int>(stage));
        reach(stage);
        const QByteArray wrong = port.lastFrame() + QByteArray(20, '\x15');
        port.queue(wrong);
        for (const int kind : {0, 1, 3, 4, 5, 6, 7, 1001, 1010}) {
            port.deliver(kind);
        }
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_TRUE(newFrames().empty());
        EXPECT_TRUE(newThresholds().empty());
        EXPECT_EQ(port.pending(), wrong) << "Input is not called";

        port.deliver();  // the receive event then sees them
        EXPECT_EQ(owner.calls.size(), 2u);
        EXPECT_EQ(owner.calls.front(), call("StopWatchdog"));
    }
}

TEST_F(LinkAnswer, ReceiveEventBeforeAnyRunDoesNothing) {
    port.receive(bytes({0x06}));
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(port.frames.empty());
    EXPECT_EQ(protocol->state(), LinkState::Idle);
}

// A listener (the command line's trace) hears every receive event of a run, the echo apart
// from the answer, before the frame that follows it goes out; a run without one runs the same.
TEST_F(LinkAnswer, AnswerListenerHearsEveryReceiveEventBeforeTheNextFrame) {
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening);
        for (std::size_t i = 0; i < radio.size(); ++i) {
            radio[i] = static_cast<std::uint8_t>(i * 7);
        }
        port.setPortOpen(true);  // the run before closed it after the end byte
        port.frames.clear();
        setReadMode(true);
        std::vector<std::pair<QByteArray, QByteArray>> heard;
        std::vector<std::size_t> framesOutWhenHeard;
        if (listening) {
            QObject::connect(protocol.get(), &LinkProtocol::answerReceived,
                             [&](const QByteArray& echo, const QByteArray& answer) {
                                 heard.emplace_back(echo, answer);
                                 framesOutWhenHeard.push_back(port.frames.size());
                             });
        }
        protocol->BeginHandshake();
        runRadio();
        ASSERT_EQ(owner.calls.back(), call("TransferDone"));
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(image.at(0x0700 + i), radio[static_cast<std::size_t>(0x0700 + i)]);
        }
        if (!listening) {
            continue;
        }
        // Every frame but the end byte is answered.
        ASSERT_EQ(heard.size(), port.frames.size() - 1);
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].first, port.frames[i]) << "exchange " << i;
            EXPECT_EQ(heard[i].second, radioAnswer(port.frames[i])) << "exchange " << i;
            EXPECT_EQ(framesOutWhenHeard[i], i + 1) << "exchange " << i;
        }
        owner.clear();
    }
}

}  // namespace

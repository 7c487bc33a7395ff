// The port failing under a run (a write that fails, a cable pulled) and the owner acting from
// inside a window step: restarts and receive events nested in HandshakeFailed, ReplyFailed
// and LinkFailed.
#include <gtest/gtest.h>

#include "CommError.h"
#include "LinkFixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

class LinkFailure : public LinkFixture {
protected:
    /** Answers like the radio until the owner hears of a failure or the run ends. */
    void runUntilFailure() {
        for (int exchanges = 0; exchanges < 100 && owner.count("LinkFailed") == 0; ++exchanges) {
            const QByteArray reply = radioAnswer(port.lastFrame());
            if (reply.isEmpty()) {
                return;
            }
            answer(reply);
        }
    }
    void expectRunIsOver() {
        EXPECT_FALSE(protocol->running());
        const std::size_t sent = port.frames.size();
        const std::size_t heard = owner.calls.size();
        answer(radioAnswer(port.lastFrame()));
        port.receive(bytes({0x06, 0x06}));
        port.losePort(QStringLiteral("later"));
        EXPECT_EQ(port.frames.size(), sent);
        EXPECT_EQ(owner.calls.size(), heard) << "no step after the failure, not even a watchdog";
    }
};

// Output call n fails. The calls of a read: 1 "WENDLUX", 2 H2, 3 H3, 4 the first request,
// 5 its ACK, 36 the end byte. Of a write: 4 the first write frame, 19 the last, 20 the end byte.
struct OutputCase {
    const char* name;
    bool read;
    int failingCall;
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class LinkOutputFails : public LinkFailure, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(LinkOutputFails, OwnerHearsLinkFailedOnceAndNothingMoreIsSent) {
    const OutputCase& c = GetParam();
    setReadMode(c.read);
    port.failOutputFrom(c.failingCall);

    protocol->BeginHandshake();
    runUntilFailure();

    EXPECT_EQ(port.outputCalls, c.failingCall);
    EXPECT_EQ(port.frames.size(), static_cast<std::size_t>(c.failingCall - 1));
    ASSERT_FALSE(owner.calls.empty());
    EXPECT_EQ(owner.calls.back(), call("LinkFailed", "fake write failure"))
        << "nothing awaited after the failed frame";
    EXPECT_EQ(owner.count("LinkFailed"), 1);
    EXPECT_EQ(owner.count("TransferDone"), 0) << "a run whose end byte failed is not done";
    EXPECT_EQ(port.closeCalls, 0) << "the owner decides what happens to the port";
    expectRunIsOver();
}

INSTANTIATE_TEST_SUITE_P(Link, LinkOutputFails,
                         ::testing::Values(OutputCase{"AccessCode", true, 1},
                                           OutputCase{"H2", true, 2}, OutputCase{"H3", true, 3},
                                           OutputCase{"ReadRequest", true, 4},
                                           OutputCase{"BlockAck", true, 5},
                                           OutputCase{"ReadEndByte", true, 36},
                                           OutputCase{"FirstWriteFrame", false, 4},
                                           OutputCase{"LastWriteFrame", false, 19},
                                           OutputCase{"WriteEndByte", false, 20}),
                         CaseName());

// A restart from inside LinkFailed is a new run: nothing of the failed step (its threshold,
// its AwaitReply) may land on it, and the new run completes.
TEST_P(LinkOutputFails, RestartFromInsideLinkFailedLeavesTheNewRunIntact) {
    const OutputCase& c = GetParam();
    setReadMode(c.read);
    for (int i = 0; i < 16; ++i) {
        radio[static_cast<std::size_t>(0x0700 + i * 16)] = static_cast<std::uint8_t>(0x90 + i);
    }
    port.failOutputFrom(c.failingCall, 1);
    owner.on("LinkFailed", [&] { protocol->BeginHandshake(); });

    protocol->BeginHandshake();
    runUntilFailure();

    ASSERT_EQ(owner.count("LinkFailed"), 1);
    EXPECT_EQ(owner.calls.back().step, "LinkFailed");
    EXPECT_EQ(port.lastFrame(), accessCode());
    EXPECT_EQ(port.RThreshold(), 8);
    EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
    EXPECT_EQ(protocol->echoCount(), 7);
    EXPECT_TRUE(protocol->running());

    owner.on("LinkFailed", {});
    owner.clear();
    runRadio();
    EXPECT_EQ(owner.count("TransferDone"), 1);
    EXPECT_EQ(owner.fractions.size(), 17u);
    EXPECT_EQ(owner.fractions.front(), 0.0) << "the new run starts from 0x0700";
    for (int i = 0; i < 16; ++i) {
        const int address = 0x0700 + i * 16;
        EXPECT_EQ(c.read ? image.at(address) : radio[static_cast<std::size_t>(address)],
                  c.read ? 0x90 + i : 0);
    }
}

TEST_F(LinkFailure, RestartFromInsideHandshakeFailedSendsOnlyTheNewAccessCode) {
    owner.on("HandshakeFailed", [&] { protocol->BeginHandshake(); });
    protocol->BeginHandshake();
    answer(bytes({0x15}));
    EXPECT_EQ(port.frames, (std::vector{accessCode(), accessCode()}));
    EXPECT_EQ(port.thresholds, (std::vector{8, 8}));
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("HandshakeFailed")}));
    EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);

    owner.on("HandshakeFailed", {});
    runRadio();
    EXPECT_EQ(owner.count("TransferDone"), 1);
}

TEST_F(LinkFailure, RestartFromInsideReplyFailedSendsOnlyTheNewAccessCode) {
    for (const Stage stage : {Stage::HandshakeDone, Stage::ReadRequestSent, Stage::BlockAckSent,
                              Stage::WriteFrameSent}) {
        SCOPED_TRACE(static_cast<int>(stage));
        reach(stage);
        owner.on("ReplyFailed", [&] { protocol->BeginHandshake(); });
        answer(QByteArray(20, '\x15'));
        owner.on("ReplyFailed", {});
        EXPECT_EQ(newFrames(), std::vector<QByteArray>{accessCode()});
        EXPECT_EQ(newThresholds(), std::vector<int>{8});
        EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("ReplyFailed")}));
        EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
        EXPECT_EQ(image, imageBefore);
    }
}

// While the prompt of HandshakeFailed or ReplyFailed is open, receive events still arrive. A
// right answer then advances the run; the outer call, resuming, leaves it alone.
TEST_F(LinkFailure, ReceiveEventNestedInHandshakeFailedAdvancesTheRun) {
    owner.on("HandshakeFailed", [&] {
        owner.on("HandshakeFailed", {});
        port.receive(accessCode() + bytes({0x06}));
    });
    protocol->BeginHandshake();
    answer(bytes({0x15}));
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("HandshakeFailed"),
                                        call("StopWatchdog"), call("AwaitReply", "false")}));
    EXPECT_EQ(port.frames, (std::vector{accessCode(), bytes({0x02})}));
    EXPECT_EQ(port.thresholds, (std::vector{8, 9}));
    EXPECT_EQ(protocol->state(), LinkState::WaitHandshakeReply);
}

TEST_F(LinkFailure, ReceiveEventNestedInReplyFailedStoresOnlyTheRightBlock) {
    reach(Stage::ReadRequestSent);
    owner.on("ReplyFailed", [&] {
        owner.on("ReplyFailed", {});
        answer(blockAnswer(0x0700, blockData(0x21)));
    });
    QByteArray wrong = blockAnswer(0x0700, blockData(0x70));
    wrong[0] = '\x15';
    answer(wrong);
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("ReplyFailed"),
                                        call("StopWatchdog"), call("AwaitReply", "true")}));
    EXPECT_EQ(newFrames(), std::vector<QByteArray>{bytes({0x06})});
    EXPECT_EQ(newThresholds(), std::vector<int>{2});
    EXPECT_EQ(image.at(0x0700), 0x21);
    EXPECT_EQ(protocol->state(), LinkState::WaitAck);
}

// The cable pulled: the port layer closes the port and raises PortLost once.
TEST_F(LinkFailure, PortLostDuringARunIsReportedOnceAsLinkFailed) {
    for (const Stage stage : {Stage::AccessCodeSent, Stage::HandshakeDone, Stage::ReadRequestSent,
                              Stage::BlockAckSent, Stage::WriteFrameSent}) {
        SCOPED_TRACE(static_cast<int>(stage));
        port.setPortOpen(true);
        reach(stage);
        port.losePort(QStringLiteral("lost fake1: gone"));
        EXPECT_EQ(owner.calls, std::vector{call("LinkFailed", "lost fake1: gone")});
        EXPECT_TRUE(newFrames().empty());
        expectRunIsOver();
    }
}

// Pulled while the prompt after a wrong answer waits for the technician.
TEST_F(LinkFailure, PortLostAfterAWrongAnswerIsStillALinkFailure) {
    reach(Stage::ReadRequestSent);
    answer(bytes({0x15}));
    port.losePort(QStringLiteral("gone"));
    EXPECT_EQ(owner.calls,
              (std::vector{call("StopWatchdog"), call("ReplyFailed"), call("LinkFailed", "gone")}));
}

TEST_F(LinkFailure, PortLostWhenNoRunIsGoingOnIsNotReported) {
    port.losePort(QStringLiteral("before"));
    EXPECT_TRUE(owner.calls.empty());

    port.setPortOpen(true);
    protocol->BeginHandshake();
    runRadio();
    ASSERT_EQ(owner.count("TransferDone"), 1);
    owner.clear();
    port.losePort(QStringLiteral("after the end"));
    EXPECT_TRUE(owner.calls.empty());
}

// A port layer may notice the loss inside the write that fails and raise PortLost before
// Output throws. That is one failure: the owner hears of it once.
TEST_F(LinkFailure, PortLostInsideAFailingOutputIsReportedOnce) {
    port.onOutput = [&](const QByteArray& frame) {
        if (frame == bytes({0x02})) {
            port.losePort(QStringLiteral("gone"));
        }
    };
    protocol->BeginHandshake();
    ack();
    EXPECT_EQ(owner.count("LinkFailed"), 1);
    EXPECT_EQ(owner.calls.back(), call("LinkFailed", "gone"));
    EXPECT_EQ(port.thresholds, std::vector<int>{8});
    expectRunIsOver();
}

TEST_F(LinkFailure, RestartInsidePortLostDuringOutputLeavesTheNewRunIntact) {
    port.onOutput = [&](const QByteArray& frame) {
        if (frame == bytes({0x52, 0x07, 0x00, 0x10})) {
            port.losePort(QStringLiteral("gone"));
            throw CommError(CommError::Kind::Io, QStringLiteral("fake1"), QStringLiteral("gone"));
        }
    };
    owner.on("LinkFailed", [&] {
        owner.on("LinkFailed", {});
        port.setPortOpen(true);
        protocol->BeginHandshake();
    });
    handshake();
    ack();
    EXPECT_EQ(owner.count("LinkFailed"), 1);
    EXPECT_EQ(owner.calls.back().step, "LinkFailed") << "no AwaitReply from the failed step";
    EXPECT_EQ(port.lastFrame(), accessCode());
    EXPECT_EQ(port.RThreshold(), 8);
    EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
    EXPECT_TRUE(protocol->running());
}

// Closing after the end byte can fail too. The radio has every block and the end byte by
// then, so the run is done; the window closes the port again when it goes.
TEST_F(LinkFailure, TheEndByteEndsTheRunAndLeavesThePortToItsOwner) {
    protocol->BeginHandshake();
    EXPECT_NO_THROW(runRadio());
    EXPECT_EQ(port.lastFrame(), bytes({0x45}));
    EXPECT_EQ(port.closeCalls, 0);
    EXPECT_EQ(owner.calls.back(), call("TransferDone"));
    EXPECT_EQ(owner.count("LinkFailed"), 0);
    EXPECT_FALSE(protocol->running());
}

}  // namespace

// Runs that go right: the handshake, every frame of a read and of a write byte for byte, the
// thresholds, the owner's steps with the progress fractions, and the end of a run.
#include <gtest/gtest.h>

#include "LinkFixture.h"

using namespace tavrel;
using namespace tavrel::test;

namespace {

// Plays the radio's side of error-free runs on the fake port and compares what was recorded with
// lists worked out from the frame layout. A test starts a run with BeginHandshake(), directly or
// through handshake() or reach(), then feeds replies one at a time with ack() and answer() or lets
// runRadio() carry on to the end. The port collects frames and thresholds, the owner collects
// steps and fractions, and image and radio hold the two memories a transfer copies between. The
// fixture's protocol reads by default, so write tests call setReadMode(false) before the
// handshake; that replaces the protocol but keeps the port's and owner's records.
class LinkRun : public LinkFixture {};

TEST_F(LinkRun, HandshakeTakesThreeStepsAndEndsWaitingForTheAckOfH3) {
    protocol->BeginHandshake();
    EXPECT_EQ(port.frames, std::vector<QByteArray>{accessCode()});
    // A threshold counts the echo as well as the reply: 7 echoed bytes of the access code plus 1
    // ACK make 8.
    EXPECT_EQ(port.thresholds, std::vector<int>{8});
    EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
    EXPECT_EQ(protocol->echoCount(), 7);
    EXPECT_TRUE(owner.calls.empty());

    ack();
    EXPECT_EQ(port.lastFrame(), bytes({0x02}));
    // One echoed byte plus the 8 bytes of the handshake reply.
    EXPECT_EQ(port.RThreshold(), 9);
    EXPECT_EQ(protocol->state(), LinkState::WaitHandshakeReply);
    EXPECT_EQ(protocol->echoCount(), 1);
    // The ACK of the access code sets the address, well before the first block is requested.
    EXPECT_EQ(protocol->nextAddress(), 0x0700);
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("AwaitReply", "false")}));

    owner.clear();
    answer(QByteArray(8, '\x00'));
    EXPECT_EQ(port.lastFrame(), bytes({0x06}));
    EXPECT_EQ(port.RThreshold(), 2);
    EXPECT_EQ(protocol->state(), LinkState::WaitAck);
    EXPECT_EQ(protocol->echoCount(), 1);
    EXPECT_EQ(owner.calls, (std::vector{call("StopWatchdog"), call("AwaitReply", "true")}));
    EXPECT_EQ(port.frames.size(), 3u);
    EXPECT_EQ(port.inputCalls, 2);
}

// The whole read, frame by frame: every byte sent, every threshold, every window step.
TEST_F(LinkRun, FullReadSendsExactlyTheReadFramesAndFillsTheTuningBlock) {
    // The factor 7 is odd, so the 256 bytes of the tuning block all differ (0x0700 holds 3, 0x0701
    // holds 10) and a shifted or swapped block shows up. The 0xEE fill marks image bytes the read
    // must not touch.
    for (int i = 0; i < TuneImage::kSize; ++i) {
        image.set(i, 0xEE);
        radio[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    std::vector<std::size_t> framesAtProgress;
    // Notes how many frames were out when each progress step ran, which fixes the order between
    // two separate records.
    owner.on("ShowProgress", [&] { framesAtProgress.push_back(port.frames.size()); });
    bool openAtDone = false;
    owner.on("TransferDone", [&] { openAtDone = port.PortOpen(); });

    protocol->BeginHandshake();
    runRadio();

    std::vector<QByteArray> frames{accessCode(), bytes({0x02}), bytes({0x06})};
    std::vector<int> thresholds{8, 9, 2};
    std::vector<OwnerCall> calls{call("StopWatchdog"), call("AwaitReply", "false"),
                                 call("StopWatchdog"), call("AwaitReply", "true")};
    std::vector<double> fractions;
    std::vector<std::size_t> expectedFramesAtProgress;
    // Each block costs two exchanges. For k = 3 the request is 52 07 30 10 and its threshold is
    // 24: 4 echoed bytes, a 4-byte answer header and 16 data bytes. The ACK then waits for 2, its
    // echo and the radio's ACK.
    for (int k = 0; k < 16; ++k) {
        frames.push_back(bytes({0x52, 0x07, k * 16, 0x10}));
        frames.push_back(bytes({0x06}));
        thresholds.insert(thresholds.end(), {24, 2});
        // Progress comes with the ACK that releases a request, not with the block's arrival, so
        // the second exchange has no ShowProgress.
        calls.insert(calls.end(),
                     {call("StopWatchdog"), progress(k / 16.0), call("AwaitReply", "true"),
                      call("StopWatchdog"), call("AwaitReply", "true")});
        fractions.push_back(k / 16.0);
        // Three handshake frames, then two per finished block: 3 at k = 0, 5 at k = 1.
        expectedFramesAtProgress.push_back(3 + 2 * static_cast<std::size_t>(k));
    }
    // Only the frame list grows here; thresholds stay at 35 entries against 36 frames.
    frames.push_back(bytes({0x45}));
    calls.insert(calls.end(), {call("StopWatchdog"), progress(1.0), call("TransferDone")});
    fractions.push_back(1.0);
    expectedFramesAtProgress.push_back(35);

    EXPECT_EQ(port.frames, frames);
    EXPECT_EQ(port.thresholds, thresholds);
    EXPECT_EQ(owner.calls, calls);
    EXPECT_EQ(owner.fractions, fractions);  // exact doubles, 1/16 steps, the last exactly 1
    EXPECT_EQ(framesAtProgress, expectedFramesAtProgress) << "ShowProgress before the next frame";
    EXPECT_TRUE(openAtDone) << "the owner, which opened the port, closes it";
    EXPECT_EQ(port.closeCalls, 0);
    EXPECT_FALSE(protocol->running());

    for (int i = 0; i < TuneImage::kSize; ++i) {
        const bool inBlock = i >= 0x0700 && i < 0x0800;
        // ASSERT stops at the first wrong address instead of reporting thousands.
        ASSERT_EQ(image.at(i), inBlock ? radio[static_cast<std::size_t>(i)] : 0xEE) << i;
    }
}

TEST_F(LinkRun, FullWriteSendsTheImageInSixteenWriteFramesAndLeavesTheImageAlone) {
    setReadMode(false);
    for (int i = 0; i < TuneImage::kSize; ++i) {
        image.set(i, static_cast<std::uint8_t>(i * 5 + 1));
    }
    const TuneImage before = image;
    std::vector<std::size_t> framesAtProgress;
    owner.on("ShowProgress", [&] { framesAtProgress.push_back(port.frames.size()); });

    protocol->BeginHandshake();
    runRadio();

    std::vector<QByteArray> frames{accessCode(), bytes({0x02}), bytes({0x06})};
    std::vector<int> thresholds{8, 9, 2};
    std::vector<OwnerCall> calls{call("StopWatchdog"), call("AwaitReply", "false"),
                                 call("StopWatchdog"), call("AwaitReply", "true")};
    std::vector<std::size_t> expectedFramesAtProgress;
    // A write needs one exchange per block, because the radio's ACK of one frame releases the
    // next.
    for (int k = 0; k < 16; ++k) {
        QByteArray frame = bytes({0x57, 0x07, k * 16, 0x10});
        for (int i = 0; i < 16; ++i) {
            frame.append(static_cast<char>(before.at(0x0700 + k * 16 + i)));
        }
        frames.push_back(frame);
        // The echo of the whole 20-byte frame plus 1 ACK.
        thresholds.push_back(21);
        calls.insert(calls.end(),
                     {call("StopWatchdog"), progress(k / 16.0), call("AwaitReply", "true")});
        // One frame per block after the handshake's three, so the last block is announced at 18
        // and the end byte at 19.
        expectedFramesAtProgress.push_back(3 + static_cast<std::size_t>(k));
    }
    frames.push_back(bytes({0x45}));
    calls.insert(calls.end(), {call("StopWatchdog"), progress(1.0), call("TransferDone")});
    expectedFramesAtProgress.push_back(19);

    EXPECT_EQ(port.frames, frames);
    EXPECT_EQ(port.thresholds, thresholds);
    EXPECT_EQ(owner.calls, calls);
    EXPECT_EQ(framesAtProgress, expectedFramesAtProgress);
    EXPECT_EQ(port.closeCalls, 0) << "the owner, which opened the port, closes it";
    EXPECT_EQ(image, before);
    for (int i = 0; i < TuneImage::kSize; ++i) {
        const bool inBlock = i >= 0x0700 && i < 0x0800;
        // The radio's memory starts at zero, so a write outside 0x0700 to 0x07FF would leave a
        // trace.
        ASSERT_EQ(radio[static_cast<std::size_t>(i)], inBlock ? before.at(i) : 0) << i;
    }
}

TEST_F(LinkRun, WriteFrameTakesItsDataFromTheImageWhenItIsBuilt) {
    setReadMode(false);
    handshake();
    ack();  // the frame for 0x0700 goes out now
    ASSERT_EQ(port.lastFrame(), bytes({0x57, 0x07, 0x00, 0x10}) + QByteArray(16, '\x00'));

    image.set(0x0700, 0x11);  // already sent: changes nothing on the wire
    // Changed while the first frame is still unacknowledged; the next frame must carry these
    // bytes, which rules out a copy of the image taken when the run began.
    for (int i = 0; i < 16; ++i) {
        image.set(0x0710 + i, static_cast<std::uint8_t>(0xA0 + i));
    }
    ack();
    EXPECT_EQ(port.lastFrame(), bytes({0x57, 0x07, 0x10, 0x10}) + blockData(0xA0));
    EXPECT_EQ(port.frames[3], bytes({0x57, 0x07, 0x00, 0x10}) + QByteArray(16, '\x00'));

    image.set(0x0720, 0x33);
    ack();
    EXPECT_EQ(port.lastFrame(), bytes({0x57, 0x07, 0x20, 0x10, 0x33}) + QByteArray(15, '\x00'));
}

TEST_F(LinkRun, EndByteGoesOutAloneAndNothingIsAwaitedAfterIt) {
    protocol->BeginHandshake();
    runRadio();
    ASSERT_EQ(port.lastFrame(), bytes({0x45}));
    // Stepping back three entries needs at least three recorded calls, which the finished run
    // checked above provides.
    const std::vector<OwnerCall> tail(owner.calls.end() - 3, owner.calls.end());
    EXPECT_EQ(tail, (std::vector{call("StopWatchdog"), progress(1.0), call("TransferDone")}));
    EXPECT_EQ(port.RThreshold(), 2) << "the end byte sets no threshold";
    // The state keeps its last value when a run ends, so running() and not state() tells whether
    // one is going on.
    EXPECT_EQ(protocol->state(), LinkState::WaitAck);

    // Bytes that still come in (the radio saying something after the end) start nothing:
    // no frame on a closed port, no second TransferDone.
    const std::size_t sent = port.frames.size();
    owner.clear();
    // These two bytes reach the leftover threshold of 2 and look just like an echo with its ACK,
    // the very input that would advance a live run in WaitAck.
    port.receive(bytes({0x45, 0x06}));
    EXPECT_EQ(port.frames.size(), sent);
    EXPECT_TRUE(owner.calls.empty());
}

// The first block's ACK ends the handshake and gives fraction 0; the end byte follows the ACK
// of the sixteenth block at exactly 1. In between the fraction moves by 1/16 per block.
TEST_F(LinkRun, ProgressFractionsAreExactSixteenthsFromZeroToOne) {
    for (const bool read : {true, false}) {
        SCOPED_TRACE(read ? "read" : "write");
        // Both directions share one owner; without clearing, the second pass would find 34
        // fractions instead of 17.
        owner.clear();
        setReadMode(read);
        protocol->BeginHandshake();
        runRadio();
        ASSERT_EQ(owner.fractions.size(), 17u);
        for (int k = 0; k <= 16; ++k) {
            EXPECT_EQ(owner.fractions[static_cast<std::size_t>(k)], k / 16.0) << k;
        }
        port.setPortOpen(true);
    }
}

// Restarts come from the transfer window after silence or a wrong answer, with the port
// still open. The new run starts from the access code; the address returns to 0x0700 only
// when the radio accepts it.
TEST_F(LinkRun, RestartMidRunBeginsAgainFromTheAccessCodeAndTheFirstBlock) {
    handshake();
    ack();
    answer(blockAnswer(0x0700, blockData(1)));
    ack();
    answer(blockAnswer(0x0710, blockData(2)));
    // The address moves on as soon as a block is stored, before the radio has answered its ACK.
    ASSERT_EQ(protocol->nextAddress(), 0x0720);
    ASSERT_EQ(protocol->state(), LinkState::WaitAck);

    protocol->BeginHandshake();
    EXPECT_EQ(port.lastFrame(), accessCode());
    EXPECT_EQ(port.RThreshold(), 8);
    EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
    EXPECT_EQ(protocol->echoCount(), 7);

    ack();
    EXPECT_EQ(protocol->nextAddress(), 0x0700);
    answer(QByteArray(8, '\x00'));
    // Drops the new handshake's steps so that the next ACK's fraction stands alone.
    owner.clear();
    ack();
    EXPECT_EQ(port.lastFrame(), bytes({0x52, 0x07, 0x00, 0x10}));
    EXPECT_EQ(owner.fractions, std::vector<double>{0.0});
    // Blocks of the first run stay until the new run overwrites them.
    EXPECT_EQ(image.at(0x0710), 2);
}

TEST_F(LinkRun, RestartInEveryStateSendsOnlyTheAccessCode) {
    for (const Stage stage : {Stage::AccessCodeSent, Stage::HandshakeDone, Stage::ReadRequestSent,
                              Stage::BlockAckSent, Stage::WriteFrameSent}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // reach() builds a new protocol and marks where the records stand, so newFrames() and
        // newThresholds() cover only the restart.
        reach(stage);
        protocol->BeginHandshake();
        EXPECT_EQ(newFrames(), std::vector<QByteArray>{accessCode()});
        EXPECT_EQ(newThresholds(), std::vector<int>{8});
        // BeginHandshake() itself calls no owner step, not even StopWatchdog.
        EXPECT_TRUE(owner.calls.empty());
        EXPECT_EQ(protocol->state(), LinkState::WaitCodeAck);
    }
}

}  // namespace

// The virtual radio's faults, seen through the real serial layer and the real link protocol:
// other tests build their failure cases on these, so each must do what it says.

#include <gtest/gtest.h>

#include <functional>

#include "LinkProtocol.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::imagePattern;
using test::kUntouched;
using test::pumpFor;
using test::radioPattern;
using test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Repeat = VirtualRadio::Repeat;
using Frame = VirtualRadio::Frame;

// The rig maps only this number to the virtual radio's device; any other number gets an empty
// device name.
constexpr int kPort = 9;

// With block 0 at 0x0700, the address the wrong-address test expects, and 16 bytes a block, block
// 3 starts at 0x0730.
int blockAddress(int block) { return layout::kTuneBlockStart + block * layout::kBlockLength; }

// gtest builds a new fixture for each test, so radio memory, image, port and pending faults do not
// carry over between tests. They do carry over between several run() calls inside one test.
class RadioFixture : public ::testing::Test, protected test::RadioLinkRig {
protected:
    RadioFixture() : RadioLinkRig(kPort) {}

    void SetUp() override {
        for (int a = 0; a < TuneImage::kSize; ++a) {
            radio_.setMemoryAt(a, radioPattern(a));
            // Below the tune blocks the image holds one fixed byte; from there on it holds its own
            // pattern, so a block that was never read still differs from the radio's.
            image_.set(a, a >= layout::kTuneBlockStart ? imagePattern(a) : kUntouched);
        }
        // If the port cannot be opened this is a fatal failure, and gtest then skips the test
        // body.
        ASSERT_NO_THROW(openPort());
    }

    // Runs until the owner is told something final, or until the line has been quiet a while
    // (a radio that says nothing). Returns the owner's last step.
    std::string run(bool read) {
        // Also resets the finished flag; left over from an earlier run, it would keep the loop
        // below from starting.
        owner_.clear();
        // The radio's end count runs on over several runs, so this run's end byte is recognised as
        // one more than the count before it.
        const int endsBefore = radio_.endCount();
        linkFor(read).BeginHandshake();
        int quietFor = 0;
        std::size_t seen = 0;
        // A run that stalls is given up after 15 polls of 20 ms in a row without a change; any
        // change sets the quiet time back to 0. A final step ends the loop at once.
        while (!owner_.finished && quietFor < 300) {
            pumpFor(20);
            // Activity shows as a change in the recorded steps plus the unread bytes. StopWatchdog
            // is not in the recorded steps, so on its own it does not count.
            const std::size_t now =
                owner_.calls.size() + static_cast<std::size_t>(port_.InBufferCount());
            quietFor = now == seen ? quietFor + 20 : 0;
            seen = now;
        }
        if (owner_.last() == "TransferDone") {
            // The end byte is the last thing sent; the radio may not have read and echoed it yet.
            EXPECT_TRUE(test::waitUntil([&] { return radio_.hasEnded(endsBefore + 1); }));
        }
        // Empty when no step was recorded, which is how a run against a radio that answers nothing
        // ends.
        return owner_.last();
    }

    std::vector<Frame::Kind> kinds() const {
        std::vector<Frame::Kind> out;
        for (const Frame& f : radio_.frames()) {
            out.push_back(f.kind);
        }
        return out;
    }
};

// The expected last step is compared with what run() returns: an empty text means the owner was
// told nothing, and AwaitReply(true) means the run was left waiting after the handshake.
struct FaultCase {
    const char* name;
    Fault fault;
    int block;
    bool read;
    const char* lastStep;  // the owner's last step once the run stops
    // Further checks on what the radio and the image hold afterwards.
    std::function<void(const VirtualRadio&, const TuneImage&, const SerialCommControl&)> check;
};

// RadioFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RadioFaults : public RadioFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RadioFaults, DoWhatTheySay) {
    const FaultCase& c = GetParam();
    radio_.setFault(c.fault, c.block);
    EXPECT_EQ(run(c.read), c.lastStep);
    // The checks get the objects as arguments because the rig's members are protected and the
    // lambdas in the table stand outside the class.
    c.check(radio_, image_, port_);
}

// The bytes a block at this address holds if it was filled from the given pattern. Whole blocks
// are compared because the two patterns can agree on a single byte: at address 0x45 both give
// 0xE6. They agree once in 128 addresses, so never over a whole block.
QByteArray block(std::uint8_t (*pattern)(int), int address) {
    QByteArray out;
    for (int i = 0; i < layout::kBlockLength; ++i) {
        out.append(static_cast<char>(pattern(address + i)));
    }
    return out;
}

// Whether blocks from..to-1 of the image hold what the radio holds.
void blocksRead(const TuneImage& image, int from, int to, bool expected) {
    // The expectation applies to each block by itself: with false, every block in the range must
    // differ, not just one of them.
    for (int k = from; k < to; ++k) {
        QByteArray held;
        for (int i = 0; i < layout::kBlockLength; ++i) {
            held.append(static_cast<char>(image.at(blockAddress(k) + i)));
        }
        EXPECT_EQ(held == block(radioPattern, blockAddress(k)), expected) << "block " << k;
    }
}

// Whether blocks from..to-1 of the radio hold what the image holds.
void blocksWritten(const VirtualRadio& radio, int from, int to, bool expected) {
    for (int k = from; k < to; ++k) {
        EXPECT_EQ(radio.memory(blockAddress(k), layout::kBlockLength) ==
                      block(imagePattern, blockAddress(k)),
                  expected)
            << "block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioFaults,
    ::testing::Values(
        FaultCase{"NoAnswer", Fault::NoAnswer, 0, true, "",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl& port) {
                      EXPECT_EQ(port.InBufferCount(), 0) << "not even the echo comes back";
                      // The radio took the access code and counted it, although it sent nothing
                      // back.
                      EXPECT_EQ(radio.handshakeCount(), 1);
                  }},
        FaultCase{"EchoOnly", Fault::EchoOnly, 0, true, "",
                  [](const VirtualRadio&, const TuneImage&, const SerialCommControl& port) {
                      // A radio that answers adds one byte to these 7, making the 8 that the
                      // hang-up test below waits for.
                      EXPECT_EQ(port.InBufferCount(), 7) << "the echo of the access code only";
                  }},
        FaultCase{"WrongCodeAck", Fault::WrongCodeAck, 0, true, "HandshakeFailed",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl&) {
                      // Only the access code arrived: after the wrong answer the protocol did not
                      // go on to the next handshake step.
                      EXPECT_EQ(radio.frames().size(), 1u);
                  }},
        FaultCase{"WrongAckRead", Fault::WrongAck, 2, true, "ReplyFailed",
                  [](const VirtualRadio&, const TuneImage& image, const SerialCommControl&) {
                      blocksRead(image, 0, 3, true);  // block 2 was stored before its ACK
                      // The run stopped at block 2, so these blocks still hold the image's own
                      // pattern.
                      blocksRead(image, 3, 16, false);
                  }},
        FaultCase{"WrongAckWrite", Fault::WrongAck, 2, false, "ReplyFailed",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl&) {
                      blocksWritten(radio, 0, 2, true);
                      blocksWritten(radio, 2, 16, false);  // refused, so not stored
                  }},
        FaultCase{
            "SilenceRead", Fault::Silence, 3, true, "AwaitReply(true)",
            [](const VirtualRadio& radio, const TuneImage& image, const SerialCommControl& port) {
                EXPECT_EQ(port.InBufferCount(), 4) << "the request's echo only";
                // The radio did take the request for block 3; only its answer is missing.
                EXPECT_EQ(radio.frames().back().address, blockAddress(3));
                blocksRead(image, 0, 3, true);
            }},
        FaultCase{"SilenceWrite", Fault::Silence, 3, false, "AwaitReply(true)",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl& port) {
                      // 4 bytes of header and 16 of data, with no acknowledgement after them.
                      EXPECT_EQ(port.InBufferCount(), 20) << "the frame's echo only";
                      blocksWritten(radio, 0, 3, true);
                      blocksWritten(radio, 3, 16, false);
                  }},
        FaultCase{"WrongAddress", Fault::WrongAddress, 1, true, "ReplyFailed",
                  [](const VirtualRadio&, const TuneImage& image, const SerialCommControl&) {
                      // Block 1's answer named block 5: a wrong answer, nothing of it stored.
                      blocksRead(image, 0, 1, true);
                      // The range includes block 5, so the data went neither to the block asked
                      // for nor to the one named.
                      blocksRead(image, 1, 16, false);
                  }},
        FaultCase{
            "HangUpRead", Fault::HangUp, 4, true, "LinkFailed",
            [](const VirtualRadio& radio, const TuneImage& image, const SerialCommControl& port) {
                EXPECT_TRUE(radio.isHungUp());
                // The owner closes the port only after a finished transfer, so here the port
                // closed because the line went away.
                EXPECT_FALSE(port.PortOpen());
                blocksRead(image, 0, 4, true);
            }},
        FaultCase{"HangUpWrite", Fault::HangUp, 0, false, "LinkFailed",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl& port) {
                      EXPECT_TRUE(radio.isHungUp());
                      EXPECT_FALSE(port.PortOpen());
                  }},
        FaultCase{"DropWrite", Fault::DropWrite, 5, false, "TransferDone",
                  [](const VirtualRadio& radio, const TuneImage&, const SerialCommControl&) {
                      blocksWritten(radio, 0, 5, true);
                      // Block 5 was acknowledged but not stored, so the run still ends in
                      // TransferDone and only the radio's memory shows the loss.
                      blocksWritten(radio, 5, 6, false);
                      blocksWritten(radio, 6, 16, true);
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(RadioFixture, AOnceFaultIsGoneForTheNextRunAndAnAlwaysFaultIsNot) {
    radio_.setFault(Fault::WrongCodeAck);
    EXPECT_EQ(run(true), "HandshakeFailed");
    // The port is still open after the failed handshake, since the rig closes it only on
    // TransferDone.
    EXPECT_EQ(run(true), "TransferDone");

    // The finished run closed the port, so it has to be opened again before the next one.
    ASSERT_NO_THROW(port_.setPortOpen(true));
    radio_.setFault(Fault::Silence, 0, Repeat::Always);
    EXPECT_EQ(run(true), "AwaitReply(true)");
    // Takes the unanswered request's echo out of the input buffer, so that the next run starts
    // with it empty.
    port_.Input();
    EXPECT_EQ(run(true), "AwaitReply(true)");
    radio_.clearFaults();
    port_.Input();
    EXPECT_EQ(run(true), "TransferDone");
}

TEST_F(RadioFixture, ADeafRunEndsAtTheNextAccessCode) {
    radio_.setFault(Fault::NoAnswer);
    EXPECT_EQ(run(true), "");
    EXPECT_EQ(run(true), "TransferDone");
    // The access code that went unanswered counts as well as the one that was answered.
    EXPECT_EQ(radio_.handshakeCount(), 2);
}

TEST_F(RadioFixture, TheWrongAddressCanBeChosen) {
    radio_.setFault(Fault::WrongAddress, 0, Repeat::Once, 0x0100);
    EXPECT_EQ(run(true), "ReplyFailed");
    // The failure keeps both sides: the address asked for, block 0 at 0x0700, and the address the
    // answer named, 0x0100.
    EXPECT_EQ(owner_.lastFailure.address, 0x0700);
    EXPECT_EQ(owner_.lastFailure.namedAddress, 0x0100);
    EXPECT_EQ(owner_.lastFailure.answer.mid(LinkProtocol::kAnswerData), radio_.memory(0x0100, 16));
}

TEST_F(RadioFixture, GarbageBeforeTheAccessCodeIsEchoedAndSkipped) {
    // The length is given because the first byte is zero, where a plain C string would end.
    port_.Output(QByteArray("\x00\x57\x45\x57xy", 6));
    // Waits for all six echoed bytes, so that Input() takes them in one piece and leaves nothing
    // for the run that follows.
    ASSERT_TRUE(test::waitUntil([&] { return port_.InBufferCount() == 6; }));
    EXPECT_EQ(port_.Input(), QByteArray("\x00\x57\x45\x57xy", 6));
    EXPECT_TRUE(radio_.frames().empty());
    EXPECT_EQ(run(true), "TransferDone");
    EXPECT_EQ(radio_.frames().front().kind, Frame::Kind::AccessCode);
}

TEST_F(RadioFixture, TheAccessCodeRestartsTheHandshakeInTheMiddleOfARun) {
    radio_.setFault(Fault::Silence, 6);
    EXPECT_EQ(run(false), "AwaitReply(true)");
    // Removes the silent frame's 20 echoed bytes before the new handshake.
    port_.Input();
    EXPECT_EQ(run(false), "TransferDone");
    const std::vector<Frame::Kind> k = kinds();
    // H1 H2 H3, six frames, the silent seventh; then a whole run again.
    ASSERT_EQ(k.size(), 3u + 7u + 3u + 16u + 1u);
    // Entries 0 to 2 are the first handshake, 3 to 8 the six answered frames and 9 the silent one,
    // so the second access code is entry 10. The size check before this is an ASSERT so that the
    // index is valid.
    EXPECT_EQ(k[10], Frame::Kind::AccessCode);
    EXPECT_EQ(k.back(), Frame::Kind::End);
}

// The line faults act on single bytes of the echo, wherever they fall, frame or not.
struct LineFaultCase {
    const char* name;
    Fault fault;
    // Counted from 0. With Once only this byte is affected, with Always this and every later one:
    // dropping from byte 2 leaves four of five bytes, or two.
    int byte;
    Repeat repeat;
    QByteArray echo;  // what comes back of kLineBytes
};

const QByteArray kLineBytes("\xAA\x33\xCC\x0F\xF0", 5);

class RadioLineFaults : public RadioFixture, public ::testing::WithParamInterface<LineFaultCase> {};

TEST_P(RadioLineFaults, ChangeOnlyTheEchoOfTheBytesNamed) {
    const LineFaultCase& c = GetParam();
    radio_.setFault(c.fault, c.byte, c.repeat);
    port_.Output(kLineBytes);
    // The echo's length cannot be waited for in general, as a fault may shorten it. So the test
    // waits until the radio has taken the bytes, then until it has sent its echo, then gives the
    // port time to receive it.
    ASSERT_TRUE(test::waitUntil([&] { return radio_.received().size() == kLineBytes.size(); }));
    ASSERT_TRUE(radio_.waitUntilSent());
    pumpFor(50);
    EXPECT_EQ(port_.Input(), c.echo);
    EXPECT_EQ(radio_.received(), kLineBytes) << "the radio still takes every byte";
}

// An altered byte comes back with bit 0x10 flipped: 0xAA becomes 0xBA and 0x33 becomes 0x23.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadioLineFaults,
    ::testing::Values(LineFaultCase{"DropOne", Fault::DropEcho, 2, Repeat::Once,
                                    QByteArray("\xAA\x33\x0F\xF0", 4)},
                      LineFaultCase{"DropFromThirdOn", Fault::DropEcho, 2, Repeat::Always,
                                    QByteArray("\xAA\x33", 2)},
                      LineFaultCase{"AlterOne", Fault::AlterEcho, 0, Repeat::Once,
                                    QByteArray("\xBA\x33\xCC\x0F\xF0", 5)},
                      LineFaultCase{"AlterAll", Fault::AlterEcho, 0, Repeat::Always,
                                    QByteArray("\xBA\x23\xDC\x1F\xE0", 5)}),
    [](const ::testing::TestParamInfo<LineFaultCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(RadioFixture, HangUpOnAByteClosesTheLineBeforeItsEcho) {
    // Bytes are counted from 0 over everything the radio receives: the access code is bytes 0 to
    // 6, so byte 9 is the third one sent after it.
    radio_.setFault(Fault::HangUpOnByte, 9);
    port_.Output(QByteArray(LinkProtocol::kAccessCode, LinkProtocol::kAccessCodeLength));
    // The 7 echoed bytes and the radio's one-byte answer. Reading them empties the buffer, so the
    // next count starts from 0.
    ASSERT_TRUE(test::waitUntil([&] { return port_.InBufferCount() == 8; }));
    port_.Input();
    port_.Output(QByteArray(1, static_cast<char>(LinkProtocol::kHandshakeStep2)));  // byte 7
    // The echo of the one byte sent, and 8 bytes of answer.
    ASSERT_TRUE(test::waitUntil([&] { return port_.InBufferCount() == 9; }));
    EXPECT_FALSE(radio_.isHungUp());
    port_.Output(QByteArray("\x06\x45", 2));  // bytes 8 and 9
    ASSERT_TRUE(test::waitUntil([&] { return radio_.isHungUp(); }));
    EXPECT_EQ(radio_.received().size(), 10) << "byte 9 reached the radio";
    EXPECT_EQ(radio_.endCount(), 0) << "but it was never taken";
    // The port learns of the hang-up through the event loop, later than the radio's own flag is
    // set, so this has to be waited for.
    EXPECT_TRUE(test::waitUntil([&] { return !port_.PortOpen(); })) << "the port sees it go";
}

TEST_F(RadioFixture, ChatterComesUnaskedUntilStopped) {
    radio_.setChatter(QByteArray("\x11\x22", 2), 10);
    // At least 6, not exactly 6: the chatter goes on while the loop polls, so the count may step
    // past any one value.
    ASSERT_TRUE(test::waitUntil([&] { return port_.InBufferCount() >= 6; }));
    radio_.setChatter({}, 0);
    // What was sent before the stop must arrive before Input() empties the buffer; otherwise late
    // bytes would look like chatter that went on.
    ASSERT_TRUE(radio_.waitUntilSent());
    pumpFor(30);
    const QByteArray heard = port_.Input();
    // Only the first three rounds are compared, because the number that arrived before the stop
    // varies.
    EXPECT_TRUE(heard.startsWith(QByteArray("\x11\x22\x11\x22\x11\x22", 6)));
    pumpFor(60);
    EXPECT_EQ(port_.InBufferCount(), 0) << "stopped";
    // Chatter is the radio's own sending, so it does not appear among the bytes it received.
    EXPECT_TRUE(radio_.received().isEmpty());
}

}  // namespace
}  // namespace tavrel

// A whole read and a whole write: the real link protocol on the real serial layer, over a
// pseudo-terminal, against the virtual radio.

#include <gtest/gtest.h>

#include "LinkProtocol.h"
#include "SerialCommControl.h"
#include "SerialTestSupport.h"
#include "TuneLayout.h"
#include "VirtualRadio.h"

namespace tavrel {
namespace {

using test::imagePattern;
using test::kUntouched;
using test::radioPattern;
using test::VirtualRadio;
using Frame = VirtualRadio::Frame;

// Drives the link protocol through an open port against a virtual radio and then looks at both
// ends. Tests lay known patterns into the image or the radio's memory, and run() starts the
// handshake, pumps events until the owner has the outcome and waits for the radio to see the end
// byte. After that the tests compare bytes, and the frames the radio recorded with a list built by
// the helpers here. A run leaves the port closed, so it must be opened again before a second one.
constexpr int kPort = 3;
constexpr int kStart = layout::kTuneBlockStart;
constexpr int kEnd = layout::kTuneBlockEnd;
constexpr int kBlocks = layout::kTuneBlockLength / layout::kBlockLength;

// Takes ints so that computed values such as address >> 8 fit in a braced list without a narrowing
// error. The cast keeps the low eight bits of each.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

// An address of -1 marks a frame that carries none, such as the handshake, an acknowledgement or
// the end byte.
Frame frame(Frame::Kind kind, QByteArray content, int address = -1) {
    return Frame{kind, address, std::move(content)};
}

std::vector<Frame> handshakeFrames() {
    return {frame(Frame::Kind::AccessCode, QByteArray("WENDLUX")),
            frame(Frame::Kind::Step2, bytes({0x02})), frame(Frame::Kind::Ack, bytes({0x06}))};
}

// Prints only the bytes, so two frames that differ just in kind or address look alike in a failure
// message.
std::string describe(const std::vector<Frame>& frames) {
    std::string text;
    for (const Frame& f : frames) {
        text += f.bytes.toHex(' ').toStdString() + "\n";
    }
    return text;
}

class EndToEnd : public ::testing::TestWithParam<bool>, protected test::RadioLinkRig {
protected:
    EndToEnd() : RadioLinkRig(kPort) {}

    void SetUp() override {
        radio_.setPaced(GetParam());
        ASSERT_NO_THROW(openPort());
    }

    // The owner finishing does not yet mean success, so the last step is checked as well and the
    // failure text printed if it is another one.
    void run(bool read) {
        linkFor(read).BeginHandshake();
        ASSERT_TRUE(test::waitUntil([&] { return owner_.finished; }, 30000))
            << "the run did not end; last step " << owner_.last();
        ASSERT_EQ(owner_.last(), "TransferDone") << owner_.failure.toStdString();
        // The end byte is the last thing sent; the radio may not have read and echoed it yet.
        const int ends = ++runs_;
        ASSERT_TRUE(test::waitUntil([&] { return radio_.hasEnded(ends); }));
    }

    // Counts the runs of one test, because hasEnded() is asked for a total: the second run must
    // wait for the second end byte, not be satisfied by the first.
    int runs_ = 0;
};

// The image starts as kUntouched throughout, so a byte stored outside the block shows up as
// clearly as one missing inside it.
TEST_P(EndToEnd, AReadBringsTheRadiosTuningBlockIntoTheImage) {
    for (int a = 0; a < TuneImage::kSize; ++a) {
        radio_.setMemoryAt(a, radioPattern(a));
        image_.set(a, kUntouched);
    }
    run(true);

    for (int a = 0; a < TuneImage::kSize; ++a) {
        const bool inBlock = a >= kStart && a < kEnd;
        ASSERT_EQ(image_.at(a), inBlock ? radioPattern(a) : kUntouched) << "address " << a;
    }
    // The bytes no field shows travel like every other.
    for (int a : {0x071E, 0x071F, 0x0730, 0x07EF, 0x07F4, 0x07FF}) {
        EXPECT_EQ(image_.at(a), radioPattern(a)) << "address " << a;
    }

    std::vector<Frame> expected = handshakeFrames();
    // The PC sends two frames per block, the request and then an acknowledgement of the answer.
    // The address goes high byte first: 0x0710 would travel as 07 10.
    for (int block = 0; block < kBlocks; ++block) {
        const int address = kStart + block * layout::kBlockLength;
        expected.push_back(frame(Frame::Kind::ReadRequest,
                                 bytes({0x52, address >> 8, address & 0xFF, 0x10}), address));
        expected.push_back(frame(Frame::Kind::Ack, bytes({0x06})));
    }
    expected.push_back(frame(Frame::Kind::End, bytes({0x45})));
    const std::vector<Frame> sent = radio_.frames();
    EXPECT_EQ(sent, expected) << describe(sent);
    EXPECT_EQ(radio_.endCount(), 1);
    EXPECT_FALSE(port_.PortOpen());

    // Progress is reported once at zero and once after each block, hence one entry more than there
    // are blocks. Entry 4 must be 0.25; the literal 16 has to follow the block count if the layout
    // changes.
    ASSERT_EQ(owner_.fractions.size(), static_cast<std::size_t>(kBlocks + 1));
    for (int k = 0; k <= kBlocks; ++k) {
        EXPECT_DOUBLE_EQ(owner_.fractions[static_cast<std::size_t>(k)], k / 16.0);
    }
}

// Radio and image hold different patterns, so the comparison tells written bytes from those that
// had to stay as they were.
TEST_P(EndToEnd, AWriteLeavesTheRadioHoldingTheImagesTuningBlock) {
    for (int a = 0; a < TuneImage::kSize; ++a) {
        radio_.setMemoryAt(a, radioPattern(a));
        image_.set(a, imagePattern(a));
    }
    const TuneImage before = image_;
    run(false);

    for (int a = 0; a < TuneImage::kSize; ++a) {
        const bool inBlock = a >= kStart && a < kEnd;
        ASSERT_EQ(radio_.memoryAt(a), inBlock ? imagePattern(a) : radioPattern(a))
            << "address " << a;
    }
    EXPECT_EQ(image_, before) << "a write changes nothing in the image";

    std::vector<Frame> expected = handshakeFrames();
    // Unlike a read, a write has one frame per block, header and data together, and the PC sends
    // no acknowledgement in between.
    for (int block = 0; block < kBlocks; ++block) {
        const int address = kStart + block * layout::kBlockLength;
        QByteArray content = bytes({0x57, address >> 8, address & 0xFF, 0x10});
        for (int i = 0; i < layout::kBlockLength; ++i) {
            content.append(static_cast<char>(imagePattern(address + i)));
        }
        expected.push_back(frame(Frame::Kind::WriteFrame, content, address));
    }
    expected.push_back(frame(Frame::Kind::End, bytes({0x45})));
    const std::vector<Frame> sent = radio_.frames();
    EXPECT_EQ(sent, expected) << describe(sent);
    EXPECT_FALSE(port_.PortOpen());
}

TEST_P(EndToEnd, AReadAfterAWriteBringsBackWhatWasWritten) {
    for (int a = kStart; a < kEnd; ++a) {
        image_.set(a, imagePattern(a));
    }
    run(false);
    // Wiping the block makes sure that the bytes compared below came back from the radio and are
    // not left over from the write.
    for (int a = kStart; a < kEnd; ++a) {
        image_.set(a, 0);
    }
    // Without this the owner would still count as finished from the write, and the wait in run()
    // would end at once.
    owner_.clear();
    port_.setPortOpen(true);
    run(true);
    for (int a = kStart; a < kEnd; ++a) {
        ASSERT_EQ(image_.at(a), imagePattern(a)) << "address " << a;
    }
    EXPECT_EQ(radio_.handshakeCount(), 2);
    EXPECT_EQ(radio_.endCount(), 2);
}

TEST_P(EndToEnd, ThePortOpenedAgainAfterARunFindsTheLineQuiet) {
    run(false);
    port_.setPortOpen(true);
    // Gives a late byte time to arrive before the buffer is looked at.
    test::pumpFor(20);
    EXPECT_EQ(port_.InBufferCount(), 0) << "the end byte's echo arrived after the port opened";
}

// The flag becomes the last part of the test name, as in
// LineRate/EndToEnd.AReadBringsTheRadiosTuningBlockIntoTheImage/Paced.
INSTANTIATE_TEST_SUITE_P(LineRate, EndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Paced") : std::string("Unpaced");
                         });

}  // namespace
}  // namespace tavrel

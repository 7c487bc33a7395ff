// The cable doctor's own reading of the wire: the echo of each handshake frame told apart from
// the radio's answer behind it, and echo test bytes that mean nothing to the radio.

#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "DoctorReport.h"
#include "EchoSplit.h"
#include "LinkProtocol.h"

namespace tavrel::doctor {
namespace {

// The echo is told apart from the answer after it however the cable spoilt it, so the answer
// stays the radio's.
struct SplitCase {
    // Ends up in the test's name, so GoogleTest needs it unique in the suite and made of letters,
    // digits and underscores.
    const char* name;
    LinkStep step;
    QByteArray frame;
    QByteArray received;
    // The length the protocol awaits, not the length received: StepTwoShortAnswer awaits 8 and
    // gets the 4 bytes VRAD.
    int answerLength;
    // In each row echo and answer joined give back received, so the split drops no byte.
    QByteArray echo;
    QByteArray answer;
    // Two sums hold in each row: matched, missing and altered add up to the frame's length, and
    // matched, altered and extra to the echo's. WENNDLUX has 7 + 0 + 0 = 7 sent and 7 + 0 + 1 = 8
    // echoed.
    int matched, missing, altered, extra;
};

class EchoSplit : public ::testing::TestWithParam<SplitCase> {};

const HandshakeStep& protocolStep(LinkStep step) {
    for (const HandshakeStep& s : LinkProtocol::handshake()) {
        if (s.step == step) {
            return s;
        }
    }
    // A fatal assertion needs a void function, so this one marks the test failed and goes on with
    // the first step.
    ADD_FAILURE() << "no handshake step " << static_cast<int>(step);
    return LinkProtocol::handshake().front();
}

TEST_P(EchoSplit, FindsTheAnswerBehindTheEcho) {
    const SplitCase& c = GetParam();
    const HandshakeStep& step = protocolStep(c.step);
    // splitEcho() works from the protocol's step, not from the row. A row that disagrees with the
    // protocol stops here, as its counts would belong to another frame.
    ASSERT_EQ(step.frame, c.frame) << "the protocol's frame for this step";
    ASSERT_EQ(step.answerLength, c.answerLength) << "the protocol's answer for this step";
    // The second step has no single byte to expect, hence -1, a value no byte can have.
    EXPECT_EQ(step.expected, c.step == LinkStep::SecondStep ? -1 : LinkProtocol::kAck);
    const FrameEcho split = splitEcho(step, c.received);
    EXPECT_EQ(split.step, c.step);
    EXPECT_EQ(split.sent, c.frame);
    EXPECT_EQ(split.echo, c.echo);
    EXPECT_EQ(split.answer, c.answer);
    EXPECT_EQ(split.matched, c.matched);
    EXPECT_EQ(split.missing, c.missing);
    EXPECT_EQ(split.altered, c.altered);
    EXPECT_EQ(split.extra, c.extra);
    // good() judges the echo alone: it holds for WrongAnswer and EchoOnly too, where the radio's
    // byte is wrong or absent.
    EXPECT_EQ(split.good(), c.missing == 0 && c.altered == 0 && c.extra == 0);
}

const QByteArray kCode("WENDLUX");
const QByteArray kAckByte(1, '\x06');
const QByteArray kStep2(1, '\x02');

// The rows fix where the cut falls. In WENDLU 06 the 06 is the answer, not a changed X, and in
// WENDLUXX 06 the second X is an extra echo byte. For the second step, VRADIO01 alone is a whole
// answer with its echo lost, while a 12 before it is an altered echo. In the literals a hex escape
// runs on through every hex digit, so the character after one must not be 0 to 9 or A to F; V is
// fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoSplit,
    ::testing::Values(
        SplitCase{"Whole", LinkStep::AccessCode, kCode, kCode + kAckByte, 1, kCode, kAckByte, 7, 0,
                  0, 0},
        SplitCase{"EchoOnly", LinkStep::AccessCode, kCode, kCode, 1, kCode, {}, 7, 0, 0, 0},
        SplitCase{"Nothing", LinkStep::AccessCode, kCode, {}, 1, {}, {}, 0, 7, 0, 0},
        SplitCase{"WrongAnswer", LinkStep::AccessCode, kCode, kCode + '\x15', 1, kCode,
                  QByteArray(1, '\x15'), 7, 0, 0, 0},
        SplitCase{"FirstEchoByteLost", LinkStep::AccessCode, kCode, "ENDLUX\x06", 1, "ENDLUX",
                  kAckByte, 6, 1, 0, 0},
        SplitCase{"LastEchoByteLost", LinkStep::AccessCode, kCode, "WENDLU\x06", 1, "WENDLU",
                  kAckByte, 6, 1, 0, 0},
        SplitCase{"EchoByteLostRadioOff",
                  LinkStep::AccessCode,
                  kCode,
                  "ENDLUX",
                  1,
                  "ENDLUX",
                  {},
                  6,
                  1,
                  0,
                  0},
        SplitCase{"EchoByteChanged", LinkStep::AccessCode, kCode, "WE^DLUX\x06", 1, "WE^DLUX",
                  kAckByte, 6, 0, 1, 0},
        SplitCase{"EchoByteDoubled", LinkStep::AccessCode, kCode, "WENNDLUX\x06", 1, "WENNDLUX",
                  kAckByte, 7, 0, 0, 1},
        SplitCase{"LastEchoByteDoubled", LinkStep::AccessCode, kCode, "WENDLUXX\x06", 1, "WENDLUXX",
                  kAckByte, 7, 0, 0, 1},
        SplitCase{"StepTwoWhole", LinkStep::SecondStep, kStep2, "\x02VRADIO01", 8, kStep2,
                  "VRADIO01", 1, 0, 0, 0},
        SplitCase{"StepTwoShortAnswer", LinkStep::SecondStep, kStep2, "\x02VRAD", 8, kStep2, "VRAD",
                  1, 0, 0, 0},
        SplitCase{"StepTwoLongAnswer", LinkStep::SecondStep, kStep2, "\x02VRADIO01X", 8, kStep2,
                  "VRADIO01X", 1, 0, 0, 0},
        SplitCase{
            "StepTwoEchoOnly", LinkStep::SecondStep, kStep2, kStep2, 8, kStep2, {}, 1, 0, 0, 0},
        SplitCase{"StepTwoEchoLost",
                  LinkStep::SecondStep,
                  kStep2,
                  "VRADIO01",
                  8,
                  {},
                  "VRADIO01",
                  0,
                  1,
                  0,
                  0},
        SplitCase{"StepTwoEchoChanged", LinkStep::SecondStep, kStep2, "\x12VRADIO01", 8, "\x12",
                  "VRADIO01", 0, 0, 1, 0},
        // One 06 back for an 06 sent: the echo or the answer, which no byte tells apart.
        SplitCase{"LoneAckIsTheEcho",
                  LinkStep::ThirdStep,
                  kAckByte,
                  kAckByte,
                  1,
                  kAckByte,
                  {},
                  1,
                  0,
                  0,
                  0}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

TEST(EchoPattern, MeansNothingToTheRadio) {
    for (const std::uint8_t byte : kEchoPattern) {
        EXPECT_FALSE(speaksToTheRadio(byte)) << int(byte);
    }
    // Each letter of the access code counts, not just the first. This loop and the next also keep
    // a speaksToTheRadio() that always returns false from passing.
    for (const char letter : QByteArray(LinkProtocol::kAccessCode)) {
        EXPECT_TRUE(speaksToTheRadio(static_cast<std::uint8_t>(letter)));
    }
    for (const std::uint8_t frameStart :
         {LinkProtocol::kAck, LinkProtocol::kHandshakeStep2, LinkProtocol::kReadRequest,
          LinkProtocol::kWriteFrame, LinkProtocol::kEnd}) {
        EXPECT_TRUE(speaksToTheRadio(frameStart));
    }
}

}  // namespace
}  // namespace tavrel::doctor

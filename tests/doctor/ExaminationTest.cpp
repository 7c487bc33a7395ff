// The cable doctor's examination against the virtual radio, read as values: the handshake it
// sends is the protocol's own, run once, and a port that goes away is told by its device and
// fault, not by words.

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "DoctorReport.h"
#include "Examination.h"
#include "LinkProtocol.h"
#include "SerialCommControl.h"
#include "VirtualRadio.h"

namespace tavrel::doctor {
namespace {

using tavrel::test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Frame = VirtualRadio::Frame;

DoctorReport examine(VirtualRadio& radio) {
    DoctorSettings settings;
    settings.quietMs = 200;
    settings.echoWaitMs = 150;
    settings.answerWaitMs = 400;
    SerialCommControl port;
    port.setDevicePath(radio.devicePath());
    DoctorReport report = examineLine(port, radio.devicePath(), settings);
    EXPECT_FALSE(port.PortOpen()) << "the doctor lets go of the port";
    // The radio reads the line in a thread of its own: the end byte may still be on its way.
    if (report.radio && report.radio->endByteSent) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&radio] {
                const std::vector<Frame> frames = radio.frames();
                return !frames.empty() && frames.back().kind == Frame::Kind::End;
            },
            5000))
            << "the radio never saw the end byte";
    }
    return report;
}

QByteArray pattern() {
    return QByteArray(reinterpret_cast<const char*>(kEchoPattern.data()),
                      static_cast<qsizetype>(kEchoPattern.size()));
}

// What went out after the echo test: the protocol's handshake frames up to the one that was
// not answered, each once, then the end byte.
struct HandshakeCase {
    const char* name;
    std::optional<Fault> fault;
    std::size_t stepsSent;
    bool answered;
};

class Handshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(Handshake, IsTheProtocolsOwnStepsRunOnce) {
    const HandshakeCase& c = GetParam();
    VirtualRadio radio;
    if (c.fault) {
        radio.setFault(*c.fault);
    }
    const DoctorReport report = examine(radio);
    ASSERT_TRUE(report.radio);
    EXPECT_EQ(report.radio->answered, c.answered);

    const auto& steps = LinkProtocol::handshake();
    QByteArray due = pattern();
    ASSERT_EQ(report.radio->echoes.size(), c.stepsSent);
    for (std::size_t i = 0; i < c.stepsSent; ++i) {
        EXPECT_EQ(report.radio->echoes[i].step, steps[i].step);
        EXPECT_EQ(report.radio->echoes[i].sent, steps[i].frame);
        due += steps[i].frame;
    }
    due += static_cast<char>(LinkProtocol::kEnd);
    EXPECT_EQ(radio.received(), due) << "no restart, no block request, nothing after the end";
    if (!c.answered) {
        ASSERT_TRUE(report.radio->failure);
        EXPECT_EQ(report.radio->failure->step, steps[c.stepsSent - 1].step);
        EXPECT_EQ(report.radio->failure->awaited, steps[c.stepsSent - 1].awaited());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Handshake,
                         ::testing::Values(HandshakeCase{"GoodRadio", std::nullopt, 3, true},
                                           HandshakeCase{"EchoOnly", Fault::EchoOnly, 1, false},
                                           HandshakeCase{"WrongCodeAck", Fault::WrongCodeAck, 1,
                                                         false}),
                         [](const ::testing::TestParamInfo<HandshakeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(Examination, APortThatGoesAwayIsToldByItsDeviceAndFault) {
    VirtualRadio radio;
    radio.setFault(Fault::HangUpOnByte, 4);
    const DoctorReport report = examine(radio);
    EXPECT_EQ(report.finding, DoctorFinding::PortLost);
    EXPECT_EQ(report.failedStep, DoctorStep::Echo);
    ASSERT_TRUE(report.lost);
    EXPECT_EQ(report.lost->device, radio.devicePath());
    // Told by the port when it noticed in time; a port that merely closed has no fault to give.
    if (report.lost->fault) {
        EXPECT_EQ(report.lost->fault->kind, PortFault::Kind::Lost);
        EXPECT_EQ(report.lost->fault->device, radio.devicePath());
    }
    EXPECT_FALSE(report.radio) << "the radio is not asked";
}

TEST(Examination, APortThatStaysLeavesNoLoss) {
    VirtualRadio radio;
    const DoctorReport report = examine(radio);
    EXPECT_EQ(report.finding, DoctorFinding::RadioAnswered);
    EXPECT_FALSE(report.lost);
}

}  // namespace
}  // namespace tavrel::doctor

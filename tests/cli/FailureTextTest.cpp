// The messages a technician acts on: which step of a transfer failed with what the radio
// sent.

#include <gtest/gtest.h>

#include "FailureText.h"
#include "FakeCommControl.h"

namespace tavrel::cli {
namespace {

using tavrel::test::bytes;

TEST(StepNameTest, TellsEveryFrameOfARunApart) {
    const struct {
        QByteArray sent;
        int nextAddress;
        const char* name;
    } cases[] = {
        {QByteArray("WENDLUX"), 0x0700, "the access code (handshake step 1)"},
        {bytes({0x02}), 0x0700, "handshake step 2"},
        {bytes({0x06}), 0x0700, "handshake step 3"},
        {bytes({0x52, 0x07, 0x30, 0x10}), 0x0740, "the read request for block 0x0730"},
        {bytes({0x06}), 0x0740, "the acknowledge of block 0x0730"},
        {bytes({0x06}), 0x0800, "the acknowledge of block 0x07F0"},
        {bytes({0x57, 0x07, 0xF0, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         0x0800, "the write of block 0x07F0"},
        {QByteArray(), 0x0700, "the start of the run"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stepName(c.sent, c.nextAddress), QLatin1String(c.name));
    }
}

TEST(LinkFailureTextTest, WrongAnswerShowsTheByteSentAndReceived) {
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::WrongReply;
    failure.state = LinkState::WaitAck;
    failure.sent = bytes({0x06});
    failure.received = bytes({0x06, 0x15});
    const QString text = describeLinkFailure(failure, 0x0730, 1, 1000);
    EXPECT_EQ(text, QStringLiteral("wrong answer to the acknowledge of block 0x0720: the radio "
                                   "answered 15 instead of 06\n"
                                   "  sent:     06\n"
                                   "  received: 06 | 15   (echo | answer)"));
}

TEST(LinkFailureTextTest, BlockAnswerWithoutItsHeader) {
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::WrongReply;
    failure.state = LinkState::WaitBlock;
    failure.sent = bytes({0x52, 0x07, 0x20, 0x10});
    failure.received = bytes({0x52, 0x07, 0x20, 0x10, 0x00, 0x07, 0x20, 0x10}) + QByteArray(16, 0);
    const QString text = describeLinkFailure(failure, 0x0730, 1, 1000);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("wrong answer to the read request for block "
                                       "0x0720: the radio answered 00 instead of 57\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("received: 52 07 20 10 | 00 07 20 10 00")));
}

TEST(LinkFailureTextTest, SilenceTellsTheStepTheTimeAndTheAttempts) {
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::NoAnswer;
    failure.state = LinkState::WaitCodeAck;
    failure.sent = QByteArray("WENDLUX");
    const QString text = describeLinkFailure(failure, 0x0700, 11, 1000);
    EXPECT_EQ(text, QStringLiteral("no answer from the radio to the access code (handshake step "
                                   "1) within 1000 ms (11 attempts)\n"
                                   "  sent:     57 45 4E 44 4C 55 58\n"
                                   "  received: no complete answer"));
}

TEST(LinkFailureTextTest, RefusedAccessCode) {
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::HandshakeRefused;
    failure.state = LinkState::WaitCodeAck;
    failure.sent = QByteArray("WENDLUX");
    failure.received = QByteArray("WENDLUX") + bytes({0x15});
    EXPECT_TRUE(describeLinkFailure(failure, 0x0700, 11, 1000)
                    .startsWith(QStringLiteral("wrong answer to the access code (handshake step "
                                               "1): the radio answered 15 instead of 06 (11 "
                                               "attempts)\n")));
}

}  // namespace
}  // namespace tavrel::cli

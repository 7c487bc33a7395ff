// The messages a technician acts on: which step of a transfer failed with what the radio
// sent.

#include <gtest/gtest.h>

#include "FailureText.h"
#include "FakeCommControl.h"

namespace tavrel::bench {
namespace {

using tavrel::test::bytes;

// The acknowledge stands in two rows, 0x0730 and 0x07F0, so a name with a fixed block in it fails.
// Blocks show as four hexadecimal digits with a leading zero and capitals. The steps that concern
// no block carry -1, which must not reach the text.
TEST(StepNameTest, TellsEveryStepOfARunApart) {
    const struct {
        LinkStep step;
        int address;
        const char* name;
    } cases[] = {
        {LinkStep::AccessCode, -1, "the access code (handshake step 1)"},
        {LinkStep::SecondStep, -1, "handshake step 2"},
        {LinkStep::ThirdStep, -1, "handshake step 3"},
        {LinkStep::ReadRequest, 0x0730, "the read request for block 0x0730"},
        {LinkStep::BlockAcknowledge, 0x0730, "the acknowledge of block 0x0730"},
        {LinkStep::BlockAcknowledge, 0x07F0, "the acknowledge of block 0x07F0"},
        {LinkStep::WriteFrame, 0x07F0, "the write of block 0x07F0"},
        {LinkStep::EndByte, -1, "the end byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stepName(c.step, c.address), QLatin1String(c.name));
    }
}

/** A failure as the protocol reports it for an answer that was examined. */
LinkFailure examinedFailure(LinkFailure::Kind kind, LinkStep step, int address,
                            const QByteArray& sent, const QByteArray& received, int expected,
                            int awaitedAnswer) {
    // Everything is cut from received at the length of sent, since the cable's echo comes back
    // ahead of the answer. With sent 06 and received 06 15 the echo is 06, the answer 15,
    // examinedIndex 1 and awaited 1 + 1 = 2.
    LinkFailure failure;
    failure.kind = kind;
    failure.step = step;
    failure.address = address;
    failure.sent = sent;
    // left() and mid() accept a received shorter than sent: two bytes of a four-byte request
    // become the echo, and the answer is empty.
    failure.echo = received.left(sent.size());
    failure.answer = received.mid(sent.size());
    // The echo counts as awaited too, so a four-byte request with a 20-byte answer awaits 24
    // bytes. awaitedAnswer is the answer alone.
    failure.awaited = static_cast<int>(sent.size()) + awaitedAnswer;
    failure.examinedIndex = static_cast<int>(sent.size());
    failure.expected = expected;
    // Without a byte after the echo nothing was examined, and the field keeps its default.
    if (received.size() > sent.size()) {
        // QByteArray holds char, which may be signed; the cast keeps a byte from 80 to FF from
        // turning negative.
        failure.examined = static_cast<std::uint8_t>(received[sent.size()]);
    }
    return failure;
}

// The whole text is compared, so this also fixes that a single attempt is not counted in the
// heading and that no newline ends the message.
TEST(LinkFailureTextTest, WrongAnswerShowsTheByteSentAndReceived) {
    const LinkFailure failure =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::BlockAcknowledge, 0x0720,
                        bytes({0x06}), bytes({0x06, 0x15}), 0x06, 1);
    const QString text = describeLinkFailure(failure, 1, 1000);
    EXPECT_EQ(text, QStringLiteral("wrong answer to the acknowledge of block 0x0720: the radio "
                                   "answered 15 instead of 06\n"
                                   "  sent:     06\n"
                                   "  received: 06 | 15   (echo | answer)"));
}

// The answer has its full 20 bytes, 4 of header and 16 of data, so its length is right and only
// the first byte, 00 where 57 is expected, can be named as the fault.
TEST(LinkFailureTextTest, BlockAnswerWithoutItsHeader) {
    const QByteArray request = bytes({0x52, 0x07, 0x20, 0x10});
    const LinkFailure failure =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::ReadRequest, 0x0720, request,
                        request + bytes({0x00, 0x07, 0x20, 0x10}) + QByteArray(16, 0), 0x57, 20);
    const QString text = describeLinkFailure(failure, 1, 1000);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("wrong answer to the read request for block "
                                       "0x0720: the radio answered 00 instead of 57\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("received: 52 07 20 10 | 00 07 20 10 00")));
}

TEST(LinkFailureTextTest, ShortAnswersSayHowManyBytesCame) {
    const QByteArray request = bytes({0x52, 0x07, 0x20, 0x10});
    // The first byte is the expected 57, so the length is what the message must name: 4 echoed and
    // 2 answered make 6 of the 24 due.
    const LinkFailure headerOnly =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::ReadRequest, 0x0720, request,
                        request + bytes({0x57, 0x07}), 0x57, 20);
    EXPECT_TRUE(describeLinkFailure(headerOnly, 1, 1000)
                    .startsWith(QStringLiteral("short answer to the read request for block "
                                               "0x0720: 6 bytes where 24 were due\n")));
    // Half an echo and no answer. The kind stays WrongAnswer, yet cause() gives EchoOnly, so the
    // cause follows from the bytes that came and not from the kind alone.
    const LinkFailure echoCut =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::ReadRequest, 0x0720, request,
                        request.left(2), 0x57, 20);
    // Only echo came: the radio did not answer at all.
    EXPECT_EQ(echoCut.cause(), LinkFailure::Cause::EchoOnly);
    // The heading ends right after the block: the wait of 1000 ms is named for a failure of kind
    // NoAnswer, not here.
    EXPECT_TRUE(describeLinkFailure(echoCut, 1, 1000)
                    .startsWith(QStringLiteral("no answer from the radio to the read request for "
                                               "block 0x0720\n")));
}

TEST(LinkFailureTextTest, MisaddressedBlockAnswerNamesBothBlocks) {
    // Length and first byte of this answer are both right; only the address in its header, 07 50
    // where 07 10 was asked, shows that it belongs to another block.
    const QByteArray request = bytes({0x52, 0x07, 0x10, 0x10});
    LinkFailure failure =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::ReadRequest, 0x0710, request,
                        request + bytes({0x57, 0x07, 0x50, 0x10}) + QByteArray(16, 0), 0x57, 20);
    // The helper does not read the address out of the answer, so the test sets it by hand. Without
    // it the failure would not tell which block was named.
    failure.namedAddress = 0x0750;
    EXPECT_TRUE(describeLinkFailure(failure, 1, 1000)
                    .startsWith(QStringLiteral("the radio answered the read request for block "
                                               "0x0710 with the data of 0x0750, so block 0x0710 "
                                               "was never read\n")));
}

TEST(LinkFailureTextTest, SilenceTellsTheStepTheTimeAndTheAttempts) {
    // Echo and answer stay empty, which gives "received: nothing" and the advice about port and
    // cable. The seven characters sent appear as seven hexadecimal bytes, and the attempts are
    // counted because there were more than one.
    LinkFailure failure;
    failure.kind = LinkFailure::Kind::NoAnswer;
    failure.step = LinkStep::AccessCode;
    failure.sent = QByteArray("WENDLUX");
    const QString text = describeLinkFailure(failure, 11, 1000);
    EXPECT_EQ(text, QStringLiteral("no answer from the radio to the access code (handshake step "
                                   "1) within 1000 ms (11 attempts)\n"
                                   "  sent:     57 45 4E 44 4C 55 58\n"
                                   "  received: nothing\n"
                                   "  Nothing came back, not even the echo: check the port and "
                                   "the cable (the wrong port chosen, the cable not plugged in)."));
}

// The cases a technician can act on, told apart from the failure's value as the window's
// prompt tells them apart.
TEST(LinkFailureTextTest, EachCauseSaysWhatToCheck) {
    const QByteArray request = bytes({0x52, 0x07, 0x30, 0x10});
    // The base case: the copies below differ from it in as little as possible, so a changed cause
    // can be put down to that one difference.
    LinkFailure silent;
    silent.kind = LinkFailure::Kind::NoAnswer;
    silent.step = LinkStep::ReadRequest;
    silent.address = 0x0730;
    silent.sent = request;
    // The kind is still NoAnswer; the echo alone moves the cause from NoEcho to EchoOnly, and the
    // advice from the cable to the radio.
    LinkFailure echoOnly = silent;
    echoOnly.echo = request;
    LinkFailure lost = silent;
    lost.kind = LinkFailure::Kind::PortLost;
    // The system's own words must end up in the heading, after the step that was under way.
    lost.port.systemText = QStringLiteral("gone");
    const LinkFailure wrong =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::BlockAcknowledge, 0x0720,
                        bytes({0x06}), bytes({0x06, 0x15}), 0x06, 1);
    // The rows refer to the failures above without copying them, so those must outlive the table.
    // A row checks one piece of text, which is why the lost port has two: one for the heading and
    // one for the advice.
    const struct {
        const LinkFailure& failure;
        LinkFailure::Cause cause;
        const char* text;
    } cases[] = {
        {silent, LinkFailure::Cause::NoEcho,
         "\n  received: nothing\n  Nothing came back, not even the echo: check the port and "
         "the cable"},
        {echoOnly, LinkFailure::Cause::EchoOnly,
         "\n  received: 52 07 30 10 | (nothing)   (echo | answer)\n  The cable echoed, but the "
         "radio did not answer: it may be switched off, not in programming mode, or not a "
         "radio of this kind."},
        {wrong, LinkFailure::Cause::WrongAnswer, "the radio answered 15 instead of 06"},
        {lost, LinkFailure::Cause::PortLost,
         "the port failed at the read request for block 0x0730: gone\n"},
        {lost, LinkFailure::Cause::PortLost, "was the cable pulled?"},
    };
    for (const auto& c : cases) {
        const QString text = describeLinkFailure(c.failure, 1, 1000);
        EXPECT_EQ(c.failure.cause(), c.cause);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
    }
    // "echo:" occurs in the advice for silence. The received line of this text has "(echo |
    // answer)", without the colon, and does not match.
    EXPECT_FALSE(describeLinkFailure(wrong, 1, 1000).contains(QStringLiteral("echo:")))
        << "a wrong answer needs no advice beyond what came";
}

// The radio did answer, so the heading names the byte and no waiting time, but it still counts the
// 11 attempts, in brackets before the line ends.
TEST(LinkFailureTextTest, RefusedAccessCode) {
    const LinkFailure failure =
        examinedFailure(LinkFailure::Kind::WrongAnswer, LinkStep::AccessCode, -1,
                        QByteArray("WENDLUX"), QByteArray("WENDLUX") + bytes({0x15}), 0x06, 1);
    EXPECT_TRUE(describeLinkFailure(failure, 11, 1000)
                    .startsWith(QStringLiteral("wrong answer to the access code (handshake step "
                                               "1): the radio answered 15 instead of 06 (11 "
                                               "attempts)\n")));
}

}  // namespace
}  // namespace tavrel::bench

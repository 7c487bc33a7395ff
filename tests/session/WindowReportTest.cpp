// The line the window writes for each transfer and tavrel-cli session reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTemporaryFile>
#include <csignal>
#include <cstdio>
#include <string>

#include "CaseNames.h"
#include "WindowReport.h"

namespace tavrel::session {
namespace {

using Cause = LinkFailure::Cause;
using Ending = WindowEvent::Ending;
using Kind = WindowEvent::Kind;

// Checks both ends of the report line: encodeEvent and parseEvent must be inverse to each other,
// the text itself must stay as the reader expects it, and anything off the format must give no
// event. The helpers build events with a fixed time, which feed the round-trip table, the
// exact-text test and the LineEventSink tests. The malformed table works on raw text instead and
// relies on a last test that its common template is itself accepted. The sink tests then write
// events to a real file and to a pipe without a reader. The pipe test changes process-wide state,
// namely SIGPIPE handling and standard error, and must restore both.
QByteArray patternedBlock(int seed) {
    QByteArray block(WindowEvent::kBlockBytes, '\0');
    for (int i = 0; i < block.size(); ++i) {
        // The cast keeps the low eight bits, so the pattern wraps: with seed 3, index 36 gives 255
        // and index 37 gives 262, stored as 6. As 7 is odd, 256 successive bytes hold every value
        // once, including zero and newline.
        block[i] = static_cast<char>(i * 7 + seed);
    }
    return block;
}

// The text must end in Z to be read as UTC; one that does not fit the format gives an invalid
// QDateTime and no error.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

struct RoundTripCase {
    // Becomes the end of the gtest name, so it must be unique in the table and hold only letters
    // and digits.
    const char* name;
    WindowEvent event;
};

class WindowEventRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Covers encoder and parser together; a mistake made alike in both would pass here, which is why
// ReadsAsTheSessionExpects compares the literal text.
TEST_P(WindowEventRoundTrip, ParsesBackToTheSameEventFromOneTaggedLine) {
    const WindowEvent& event = GetParam().event;
    const QByteArray line = encodeEvent(event);
    EXPECT_TRUE(line.startsWith(kEventTag)) << line.toStdString();
    // The line is the unit of the protocol, so a newline inside a message has to be escaped.
    EXPECT_FALSE(line.contains('\n')) << line.toStdString();
    // parseEvent returns an optional; an empty one equals no event, so a refusal fails here too.
    EXPECT_EQ(parseEvent(line), event) << line.toStdString();
    // The line ending is optional for the parser: none, a newline, or a carriage return and
    // newline give the same event.
    EXPECT_EQ(parseEvent(line + '\n'), event);
    EXPECT_EQ(parseEvent(line + "\r\n"), event);
}

// Sets no rule on which values go together: the caller must pass a block for a finished read and
// for every write, and none for a read that ended otherwise, or parsing refuses the line.
WindowEvent event(Kind kind, Ending ending, int port, int frames, QByteArray block = {}) {
    WindowEvent made;
    made.kind = kind;
    made.ending = ending;
    made.port = port;
    // The milliseconds are not zero, so an encoder that dropped them would be noticed.
    made.time = utc("2027-01-01T07:41:50.123Z");
    made.frames = frames;
    made.block = std::move(block);
    return made;
}

// Builds on event() and adds what only a failed transfer has, a cause and a message. A write keeps
// its block even when it fails; a read gets none.
WindowEvent failed(Kind kind, Cause cause, const char* message, int frames) {
    WindowEvent made = event(kind, Ending::Failed, 33, frames,
                             kind == Kind::Write ? patternedBlock(3) : QByteArray());
    made.cause = cause;
    // The message texts include Chinese, so the bytes of the source literal are decoded as UTF-8,
    // not Latin-1.
    made.message = QString::fromUtf8(message);
    return made;
}

// Ports 1 and 99 and frame counts 0 and 16 are the ends of the accepted ranges. The messages hold
// what JSON must escape (newline, tab, quotes, backslash), text outside ASCII, and nothing at all:
// an empty message is still a message.
INSTANTIATE_TEST_SUITE_P(
    Events, WindowEventRoundTrip,
    ::testing::Values(
        RoundTripCase{"ReadDone", event(Kind::Read, Ending::Done, 1, 16, patternedBlock(0))},
        RoundTripCase{"WriteDone", event(Kind::Write, Ending::Done, 99, 16, patternedBlock(1))},
        RoundTripCase{"ReadCancelled", event(Kind::Read, Ending::Cancelled, 5, 0)},
        RoundTripCase{"WriteCancelled",
                      event(Kind::Write, Ending::Cancelled, 5, 7, patternedBlock(2))},
        RoundTripCase{"ReadInterrupted", event(Kind::Read, Ending::Interrupted, 64, 11)},
        RoundTripCase{"WriteInterrupted",
                      event(Kind::Write, Ending::Interrupted, 64, 11, QByteArray(256, '\xFF'))},
        RoundTripCase{"WriteFailedPortLost",
                      failed(Kind::Write, Cause::PortLost,
                             "检测连接！重试或取消？\n端口已断开：连接线可能被拔出。", 6)},
        RoundTripCase{"ReadFailedEchoOnly",
                      failed(Kind::Read, Cause::EchoOnly, "a \"quoted\"\ttext\\", 0)},
        RoundTripCase{"ReadFailedPortUnavailable",
                      failed(Kind::Read, Cause::PortUnavailable, "请重新选择端口！", 0)},
        RoundTripCase{"WriteFailedNoEcho", failed(Kind::Write, Cause::NoEcho, "", 0)},
        RoundTripCase{"WriteFailedWrongAnswer", failed(Kind::Write, Cause::WrongAnswer, "x", 16)},
        RoundTripCase{"WriteFailedPortShared", failed(Kind::Write, Cause::PortShared, "y", 2)}),
    [](const ::testing::TestParamInfo<RoundTripCase>& tested) {
        return std::string(tested.param.name);
    });

TEST(WindowEventLine, ReadsAsTheSessionExpects) {
    // Byte 0x0A is a newline, so the block would break the line if it were written raw; it also
    // shows that hex digits are in lower case and keep their leading zero.
    WindowEvent read = event(Kind::Read, Ending::Done, 5, 16, QByteArray(256, '\x0A'));
    // Compares the whole line: one space after the tag, then compact JSON with its fields in
    // alphabetical order.
    EXPECT_EQ(encodeEvent(read),
              QByteArray("tavrel-window-event {\"block\":\"") + QByteArray("0a").repeated(256) +
                  "\",\"ending\":\"done\",\"frames\":16,\"kind\":\"read\",\"port\":5,\"time\":"
                  "\"2027-01-01T07:41:50.123Z\",\"version\":1}");
    // A failed read has cause and message but no block field at all. The newline in the message
    // appears as a backslash and an n.
    const WindowEvent lost = failed(Kind::Read, Cause::PortLost, "端口\n断开", 3);
    EXPECT_TRUE(encodeEvent(lost).endsWith(
        QByteArray("\"cause\":\"port-lost\",\"ending\":\"failed\",\"frames\":3,\"kind\":\"read\","
                   "\"message\":\"端口\\n断开\",\"port\":33,\"time\":\"2027-01-01T07:41:50.123Z\","
                   "\"version\":1}")))
        << encodeEvent(lost).toStdString();
    // A time of another zone is written, and read back, as UTC.
    read.time =
        QDateTime::fromString(QStringLiteral("2027-01-01T09:41:50.123+02:00"), Qt::ISODateWithMs);
    // 09:41:50.123 at two hours ahead of UTC is 07:41:50.123Z.
    EXPECT_TRUE(encodeEvent(read).contains("\"time\":\"2027-01-01T07:41:50.123Z\""));
    EXPECT_EQ(parseEvent(encodeEvent(read))->time, utc("2027-01-01T07:41:50.123Z"));
}

// ---- Malformed lines ----

struct MalformedCase {
    const char* name;
    const char* line;  // {B} is a whole block's hex, {S} one byte short of it
};

class MalformedEventLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedEventLine, IsNoEvent) {
    QByteArray line(GetParam().line);
    // Two hex digits a byte, so cutting two characters below leaves out exactly one byte. Hex
    // holds no braces, so the first replacement cannot create a second placeholder.
    const QByteArray block = patternedBlock(9).toHex();
    line.replace("{B}", block);
    line.replace("{S}", block.left(block.size() - 2));
    EXPECT_EQ(parseEvent(line), std::nullopt) << line.toStdString();
}

// These are macros because only literals written side by side are joined by the compiler. TAIL
// closes the object and so has to come last, unless the case is about a line cut short.
#define TAIL "\"port\":5,\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":1}"
// Ends in a comma, so another field or TAIL must follow.
#define READ_DONE "\"ending\":\"done\",\"frames\":16,\"kind\":\"read\","
// Leaves out cause and message, which a failed event needs; the cases add one, both or a wrong
// one.
#define WRITE_FAILED "\"ending\":\"failed\",\"frames\":2,\"kind\":\"write\","

// Numbers are tried just outside their range: ports 0 and 100, frames 17 and -1. The block cases
// part length from content: {S}0 has an odd count of digits, while {S}zz has the right length but
// is not hex. Fields that are wrong for the ending count as errors too, such as a cause on a
// finished transfer or a block on a cancelled read, and so does an unknown field.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedEventLine,
    ::testing::Values(
        MalformedCase{"Empty", ""}, MalformedCase{"NoTag", "{\"block\":\"{B}\"," READ_DONE TAIL},
        MalformedCase{"OtherTag", "tavrel-window-events {\"block\":\"{B}\"," READ_DONE TAIL},
        MalformedCase{"TagWithoutSpace", "tavrel-window-event{\"block\":\"{B}\"," READ_DONE TAIL},
        MalformedCase{"TagAlone", "tavrel-window-event "},
        MalformedCase{"NotJson", "tavrel-window-event read done COM5"},
        MalformedCase{"CutShort", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE},
        MalformedCase{"AnArray", "tavrel-window-event [1,2]"},
        MalformedCase{"TwoLines", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE TAIL "\nx"},
        MalformedCase{"ShortBlock", "tavrel-window-event {\"block\":\"{S}\"," READ_DONE TAIL},
        MalformedCase{"LongBlock", "tavrel-window-event {\"block\":\"{B}00\"," READ_DONE TAIL},
        MalformedCase{"OddHex", "tavrel-window-event {\"block\":\"{S}0\"," READ_DONE TAIL},
        MalformedCase{"NotHex", "tavrel-window-event {\"block\":\"{S}zz\"," READ_DONE TAIL},
        MalformedCase{"BlockNotAString", "tavrel-window-event {\"block\":5," READ_DONE TAIL},
        MalformedCase{"ReadDoneWithoutBlock", "tavrel-window-event {" READ_DONE TAIL},
        MalformedCase{"WriteWithoutBlock",
                      "tavrel-window-event {\"ending\":\"cancelled\",\"frames\":2,\"kind\":"
                      "\"write\"," TAIL},
        MalformedCase{"ReadCancelledWithBlock",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"cancelled\","
                      "\"frames\":2,\"kind\":\"read\"," TAIL},
        MalformedCase{"UnknownKind",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":16,"
                      "\"kind\":\"verify\"," TAIL},
        MalformedCase{"KindInCapitals",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":16,"
                      "\"kind\":\"Read\"," TAIL},
        MalformedCase{"UnknownEnding",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"aborted\",\"frames\":"
                      "16,\"kind\":\"write\"," TAIL},
        MalformedCase{"UnknownField",
                      "tavrel-window-event {\"block\":\"{B}\",\"extra\":1," READ_DONE TAIL},
        MalformedCase{
            "CauseOnDone",
            "tavrel-window-event {\"block\":\"{B}\",\"cause\":\"no-echo\"," READ_DONE TAIL},
        MalformedCase{"MessageOnDone",
                      "tavrel-window-event {\"block\":\"{B}\",\"message\":\"x\"," READ_DONE TAIL},
        MalformedCase{"FailedWithoutCause", "tavrel-window-event {\"block\":\"{B}\"," WRITE_FAILED
                                            "\"message\":\"x\"," TAIL},
        MalformedCase{
            "FailedWithoutMessage",
            "tavrel-window-event {\"block\":\"{B}\",\"cause\":\"no-echo\"," WRITE_FAILED TAIL},
        MalformedCase{
            "UnknownCause",
            "tavrel-window-event {\"block\":\"{B}\",\"cause\":\"cosmic-ray\"," WRITE_FAILED
            "\"message\":\"x\"," TAIL},
        MalformedCase{"CauseNone",
                      "tavrel-window-event {\"block\":\"{B}\",\"cause\":\"none\"," WRITE_FAILED
                      "\"message\":\"x\"," TAIL},
        MalformedCase{"MessageNotAString",
                      "tavrel-window-event {\"block\":\"{B}\",\"cause\":\"no-echo\"," WRITE_FAILED
                      "\"message\":7," TAIL},
        MalformedCase{"FramesAboveSixteen",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":17,"
                      "\"kind\":\"read\"," TAIL},
        MalformedCase{"FramesNegative",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":-1,"
                      "\"kind\":\"read\"," TAIL},
        MalformedCase{"FramesFraction",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":1.5,"
                      "\"kind\":\"read\"," TAIL},
        MalformedCase{"FramesAsText",
                      "tavrel-window-event {\"block\":\"{B}\",\"ending\":\"done\",\"frames\":"
                      "\"16\",\"kind\":\"read\"," TAIL},
        MalformedCase{"PortZero",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":0,\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":1}"},
        MalformedCase{"PortHundred",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":100,\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":1}"},
        MalformedCase{"PortAsName",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":\"COM5\",\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":1}"},
        MalformedCase{"NoPort", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                                "\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":1}"},
        MalformedCase{"TimeWithoutMilliseconds",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":5,\"time\":\"2027-01-01T07:41:50Z\",\"version\":1}"},
        MalformedCase{"TimeOfAZone",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":5,\"time\":\"2027-01-01T09:41:50.123+02:00\",\"version\":1}"},
        MalformedCase{"TimeNotATime", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                                      "\"port\":5,\"time\":\"yesterday\",\"version\":1}"},
        MalformedCase{"TimeAsNumber", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                                      "\"port\":5,\"time\":1798789310123,\"version\":1}"},
        MalformedCase{"OtherVersion",
                      "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                      "\"port\":5,\"time\":\"2027-01-01T07:41:50.123Z\",\"version\":2}"},
        MalformedCase{"NoVersion", "tavrel-window-event {\"block\":\"{B}\"," READ_DONE
                                   "\"port\":5,\"time\":\"2027-01-01T07:41:50.123Z\"}"}),
    [](const ::testing::TestParamInfo<MalformedCase>& tested) {
        return std::string(tested.param.name);
    });

// Guards the table above: if the template were refused, for instance after a new required field,
// every malformed case would still pass without testing its own fault.
TEST(MalformedEventLine, TheTemplateOfTheTableIsAnEvent) {
    // The malformed lines above differ from this one in one thing each.
    QByteArray line("tavrel-window-event {\"block\":\"{B}\"," READ_DONE TAIL);
    line.replace("{B}", patternedBlock(9).toHex());
    const std::optional<WindowEvent> parsed = parseEvent(line);
    // Stops the test here on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->block, patternedBlock(9));
    EXPECT_EQ(parsed->port, 5);
    EXPECT_EQ(parsed->kind, Kind::Read);
    EXPECT_EQ(parsed->ending, Ending::Done);
}

TEST(LineEventSink, WritesOneFlushedLineAnEvent) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // A second, separate handle on the same file: writing through it does not move the read
    // position of the QTemporaryFile.
    std::FILE* stream = std::fopen(file.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(stream, nullptr);
    LineEventSink sink(stream);
    const WindowEvent first = event(Kind::Read, Ending::Cancelled, 5, 0);
    // The newline in this message would make two lines of one event if it went out raw.
    const WindowEvent second = failed(Kind::Write, Cause::EchoOnly, "a\nb", 5);
    sink.transferEnded(first);
    // Flushed at once: the file holds the line while the stream is still open.
    EXPECT_EQ(file.readAll(), encodeEvent(first) + '\n');
    sink.transferEnded(second);
    // readAll goes on from where the first one stopped, so only the second line is expected.
    EXPECT_EQ(file.readAll(), encodeEvent(second) + '\n');
    std::fclose(stream);
}

TEST(LineEventSink, AReaderThatHasGoneIsToldOnceOnStandardErrorAndTheWindowGoesOn) {
    // pipe() puts the read end first and the write end second.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);  // the session has gone
    // The stream now owns the write end, which is closed by fclose below and not by itself.
    std::FILE* stream = ::fdopen(ends[1], "w");
    ASSERT_NE(stream, nullptr);
    // As the window started with --report does: a write to the pipe fails instead of ending
    // the program.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    QTemporaryFile errors;
    ASSERT_TRUE(errors.open());
    // Text already buffered for the real standard error must leave before the descriptor is
    // switched, or it would land in the file.
    std::fflush(stderr);
    // Keeps the real standard error open under another number, the only way back once dup2 has
    // replaced it.
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(errors.handle(), STDERR_FILENO);
    {
        // The block ends the sink's life while standard error still leads to the file.
        LineEventSink sink(stream);
        sink.transferEnded(event(Kind::Read, Ending::Cancelled, 5, 0));
        // The second event fails like the first but must add no further message.
        sink.transferEnded(event(Kind::Read, Ending::Cancelled, 6, 0));
    }
    // The same care in the other direction: buffered text has to reach the file before the switch
    // back.
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    // Closed while SIGPIPE is still ignored, because fclose may try once more to write what the
    // stream holds to the broken pipe.
    std::fclose(stream);
    std::signal(SIGPIPE, previous);
    // The duplicated descriptor shares its file offset with errors, so the writes to standard
    // error have moved it to the end of the text.
    errors.seek(0);
    // One line, whatever words the system's locale gives the error.
    const QByteArray told = errors.readAll();
    EXPECT_TRUE(told.startsWith("tavrel: the transfer reports could not be written: "))
        << told.toStdString();
    // Together with the check for a newline at the end, a count of one means a single complete
    // line.
    EXPECT_EQ(told.count('\n'), 1) << told.toStdString();
    EXPECT_TRUE(told.endsWith('\n'));
}

}  // namespace
}  // namespace tavrel::session

// The cable doctor's steps against the virtual radio and a bare pseudo-terminal: each case of
// port, cable and radio gives its verdict and exit status, and the radio is never asked for a
// block nor sent a write frame.

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>

#include "CliTestSupport.h"
#include "Commands.h"
#include "DoctorCommand.h"
#include "Eventually.h"
#include "Examination.h"
#include "PortLocks.h"
#include "SerialCommControl.h"
#include "VirtualRadio.h"

namespace tavrel::cli {
namespace {

using namespace tavrel::doctor;
using tavrel::test::VirtualRadio;
using Fault = VirtualRadio::Fault;
using Repeat = VirtualRadio::Repeat;
using Frame = VirtualRadio::Frame;

// Short waits: silence is what several cases wait for. The radio answers in well under these.
DoctorSettings quickSettings() {
    // The fields not set below keep their defaults. A wait must stay longer than the virtual radio
    // needs, paced or not, or a case in which it answers would be reported as silence.
    DoctorSettings settings;
    settings.quietMs = 200;
    settings.echoWaitMs = 150;
    settings.answerWaitMs = 400;
    return settings;
}

/** A pseudo-terminal with nothing behind it: what is sent goes nowhere and nothing comes back. */
class BarePty {
public:
    // If no terminal can be had, the path stays empty, and the test using it must check for that
    // first.
    BarePty() {
        // Both ends stay open for the object's life. Closing the master would hang up the slave,
        // and the doctor would then find a lost port instead of a silent one.
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0) {
            // Filled with zeros, so it is a terminated string whatever is written into it.
            char name[128] = {};
            (void)::ptsname_r(master_, name, sizeof name);
            path_ = QString::fromLocal8Bit(name);
        }
    }
    // After a failed openpty both descriptors are still -1, and closing -1 only returns an error.
    ~BarePty() {
        ::close(slave_);
        ::close(master_);
    }
    // A copy would close the same descriptors a second time, by when their numbers may belong to
    // other files.
    BarePty(const BarePty&) = delete;
    BarePty& operator=(const BarePty&) = delete;
    const QString& path() const { return path_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// Runs the whole examination of one device and checks what must hold for each outcome: the port is
// closed again and the steps were told in order. It uses EXPECT throughout, because ASSERT cannot
// be used in a function that returns a value.
DoctorReport examine(const QString& device) {
    SerialCommControl port;
    port.setDevicePath(device);
    std::vector<DoctorStep> steps;
    // The callback is told each step as it is reached; the report passed with it is ignored here,
    // since only the order is collected.
    DoctorReport report =
        examineLine(port, device, quickSettings(),
                    [&steps](DoctorStep step, const DoctorReport&) { steps.push_back(step); });
    EXPECT_FALSE(port.PortOpen()) << "the doctor lets go of the port";
    // Each step is told once, in order, up to the one that failed.
    EXPECT_FALSE(steps.empty());
    // The steps' enumerators count up from 0 in the order they are run, so each must equal its
    // place in the list. Steps told as 0, 1, 3 fail at place 2, and one told twice fails as well.
    // A new step must therefore be inserted in the enumeration where it is run.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(static_cast<int>(steps[i]), static_cast<int>(i));
    }
    return report;
}

// One situation and what the doctor must make of it: arrange sets up the radio before the
// examination, and check looks at the details of the report and at what the radio saw afterwards.
struct DoctorCase {
    // Becomes part of the test's name, so it must be unique among the rows and made of letters and
    // digits.
    const char* name;
    std::function<void(VirtualRadio&)> arrange;
    DoctorFinding finding;
    DoctorStep failedStep;  // ignored when the radio answered
    ExitCode code;
    const char* verdict;  // part of the verdict line
    // An ASSERT that fails inside it leaves only this function; the checks common to all cases
    // still run after it.
    std::function<void(const DoctorReport&, const VirtualRadio&)> check;
};

class DoctorCases : public ::testing::TestWithParam<DoctorCase> {};

TEST_P(DoctorCases, GiveTheVerdictAndAskTheRadioForNoBlock) {
    const DoctorCase& c = GetParam();
    VirtualRadio radio;
    // Must come before the examination, since the faults are tied to byte positions counted from
    // the first byte the radio receives.
    c.arrange(radio);
    const DoctorReport report = examine(radio.devicePath());
    // The radio reads the line in a thread of its own: the end byte the doctor sent last may
    // still be on its way when the doctor returns.
    if (report.radio && report.radio->endByteSent) {
        // Without this wait the checks that expect an End frame last would depend on which thread
        // is faster. It is done only when the doctor says it sent the byte; in the other cases
        // there is none to wait for.
        ASSERT_TRUE(QTest::qWaitFor(
            [&radio] {
                // Taken once into a local, so the test for emptiness and the look at the last
                // frame see the same list while the radio's thread may be adding to it.
                const std::vector<Frame> frames = radio.frames();
                return !frames.empty() && frames.back().kind == Frame::Kind::End;
            },
            5000))
            << "the radio never saw the end byte";
    }

    EXPECT_EQ(report.finding, c.finding);
    if (c.finding != DoctorFinding::RadioAnswered) {
        EXPECT_EQ(report.failedStep, c.failedStep);
    }
    EXPECT_EQ(doctorExitCode(report), c.code);
    const QString verdict = doctorVerdict(report, radio.devicePath());
    EXPECT_TRUE(verdict.startsWith(QStringLiteral("verdict: "))) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains(QLatin1String(c.verdict))) << verdict.toStdString();
    c.check(report, radio);

    // Holds for every case, the failing ones included: whatever the doctor finds, its conversation
    // must stay within the handshake and the end byte.
    for (const Frame& frame : radio.frames()) {
        EXPECT_NE(frame.kind, Frame::Kind::ReadRequest) << "no block is asked for";
        EXPECT_NE(frame.kind, Frame::Kind::WriteFrame) << "nothing is written";
    }
    // A radio starts with a default image, so a comparison with a fresh TuneImage shows any
    // change.
    EXPECT_EQ(radio.memoryImage(), TuneImage()) << "the radio's memory is as it was";
}

// What the doctor sent the radio: the echo pattern, then the handshake frames it reached.
QByteArray patternBytes() {
    // The length is passed along, so a zero byte in the pattern would not cut it short.
    return QByteArray(reinterpret_cast<const char*>(kEchoPattern.data()),
                      static_cast<qsizetype>(kEchoPattern.size()));
}

// Reduces the radio's frames to their kinds in order of arrival, so a case can compare a whole
// conversation with one short list.
std::vector<Frame::Kind> kinds(const VirtualRadio& radio) {
    std::vector<Frame::Kind> out;
    for (const Frame& frame : radio.frames()) {
        out.push_back(frame.kind);
    }
    return out;
}

using K = Frame::Kind;

// Fault positions count on through everything sent, from zero: those below 16 strike the echo
// step, those from 16 on the handshake. The order of the steps thus decides what each number hits,
// and a longer pattern would move all of the handshake's positions.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorCases,
    ::testing::Values(
        DoctorCase{
            "GoodRadio", [](VirtualRadio&) {}, DoctorFinding::RadioAnswered, DoctorStep::Radio,
            ExitCode::Ok, "the port, the cable and the radio answer",
            [](const DoctorReport& r, const VirtualRadio& radio) {
                // The parts of the report are filled only as far as the examination got, so their
                // presence is checked before they are read.
                ASSERT_TRUE(r.line && r.echo && r.radio);
                // Read back from the pseudo-terminal's driver, as set.
                EXPECT_EQ(r.line->settings.outputBaud, 19200);
                EXPECT_EQ(r.line->settings.dataBits, 8);
                EXPECT_EQ(r.line->settings.parity, 'N');
                EXPECT_EQ(r.line->settings.stopBits, 1);
                EXPECT_TRUE(r.line->settings.raw);
                // The differences are between the settings asked for and those read back; none
                // means the driver took them all.
                EXPECT_TRUE(r.line->differences.isEmpty());
                EXPECT_TRUE(r.echo->good());
                EXPECT_EQ(r.echo->received(), patternBytes());
                // A time of -1 stands for nothing measured, so zero or more shows that the echo
                // was really timed.
                EXPECT_GE(r.echo->medianUs, 0);
                EXPECT_GE(r.echo->worstUs, r.echo->medianUs);
                for (const EchoByte& byte : r.echo->bytes) {
                    EXPECT_GE(byte.roundTripUs, 0);
                }
                EXPECT_EQ(r.radio->handshakeReply, QByteArray("VRADIO01"));
                EXPECT_TRUE(r.radio->endByteSent);
                // The full handshake and its end: the access code, the second step, the
                // acknowledgement, the end byte. There is no read request between the last two.
                EXPECT_EQ(kinds(radio), (std::vector<K>{K::AccessCode, K::Step2, K::Ack, K::End}));
                // Only the beginning is compared, because the handshake's bytes follow the pattern
                // in the same record.
                EXPECT_TRUE(radio.received().startsWith(patternBytes()));
            }},
        DoctorCase{"EchoOnly", [](VirtualRadio& radio) { radio.setFault(Fault::EchoOnly); },
                   DoctorFinding::RadioEchoOnly, DoctorStep::Radio, ExitCode::Radio,
                   "The cable echoed, but the radio did not answer",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       ASSERT_TRUE(r.radio && r.radio->failure);
                       // The handshake stops at its first step when no answer comes, so no second
                       // step is seen below.
                       EXPECT_EQ(r.radio->failure->step, LinkStep::AccessCode);
                       // The end byte goes out after a failed handshake too, so the radio is not
                       // left waiting in the middle of one.
                       EXPECT_TRUE(r.radio->endByteSent);
                       EXPECT_EQ(kinds(radio), (std::vector<K>{K::AccessCode, K::End}));
                   }},
        DoctorCase{"WrongHandshakeAnswer",
                   [](VirtualRadio& radio) { radio.setFault(Fault::WrongCodeAck); },
                   DoctorFinding::RadioWrongAnswer, DoctorStep::Radio, ExitCode::Radio,
                   "the radio answered 15 instead of 06",
                   [](const DoctorReport& r, const VirtualRadio&) {
                       ASSERT_TRUE(r.radio && r.radio->failure);
                       // One byte, 15 in hexadecimal, where 06 was due. It is kept in the report
                       // so the verdict can quote it.
                       EXPECT_EQ(r.radio->failure->answer, QByteArray(1, '\x15'));
                   }},
        DoctorCase{"RadioDeafAfterAGoodEcho",
                   [](VirtualRadio& radio) { radio.setFault(Fault::NoAnswer); },
                   DoctorFinding::NoEcho, DoctorStep::Radio, ExitCode::Port,
                   "Nothing came back, not even the echo",
                   [](const DoctorReport&, const VirtualRadio&) {}},
        DoctorCase{"EchoDropsAByte",
                   [](VirtualRadio& radio) { radio.setFault(Fault::DropEcho, 5); },
                   DoctorFinding::BadEcho, DoctorStep::Echo, ExitCode::Port,
                   "its echo lost or changed bytes",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       ASSERT_TRUE(r.echo);
                       // Sixteen bytes are sent and the echo of one is dropped, which leaves 15
                       // matched. The gap stays at its own place, index 5, and does not shift the
                       // bytes after it into mismatches.
                       EXPECT_EQ(r.echo->missing, 1);
                       EXPECT_EQ(r.echo->matched, 15);
                       EXPECT_TRUE(r.echo->bytes[5].received.isEmpty());
                       // A bad echo ends the examination before the radio's step, so the radio has
                       // received the pattern but not a single frame.
                       EXPECT_FALSE(r.radio) << "the radio is not asked";
                       EXPECT_TRUE(radio.frames().empty());
                   }},
        DoctorCase{"EchoAltersBytes",
                   [](VirtualRadio& radio) { radio.setFault(Fault::AlterEcho, 3); },
                   DoctorFinding::BadEcho, DoctorStep::Echo, ExitCode::Port,
                   "a bad contact, the wrong speed or a failing adapter",
                   [](const DoctorReport& r, const VirtualRadio&) {
                       ASSERT_TRUE(r.echo);
                       // A byte that came back different is counted as altered and not as missing,
                       // since the two are told apart in the report.
                       EXPECT_EQ(r.echo->altered, 1);
                       EXPECT_EQ(r.echo->bytes[3].received, QByteArray(1, '\x1F'));
                   }},
        // The handshake's echo is checked byte for byte as the echo step's is: the pattern is
        // bytes 0..15, the access code 16..22, step 2 byte 23, step 3 byte 24.
        DoctorCase{
            "HandshakeEchoLosesItsFirstByte",
            [](VirtualRadio& radio) { radio.setFault(Fault::DropEcho, 16); },
            DoctorFinding::BadEcho, DoctorStep::Radio, ExitCode::Port,
            "its echo of the handshake lost or changed bytes, which a bad contact, the wrong "
            "speed or a failing adapter does (the radio answered all the same)",
            [](const DoctorReport& r, const VirtualRadio& radio) {
                ASSERT_TRUE(r.echo && r.radio);
                EXPECT_TRUE(r.echo->good());
                // An answer does not outweigh the damaged echo: the finding remains BadEcho and
                // the exit status that of the port, although the handshake went through to its
                // end.
                EXPECT_TRUE(r.radio->answered) << "the radio's 06 came after the short echo";
                EXPECT_EQ(r.radio->handshakeReply, QByteArray("VRADIO01"));
                // One entry for each handshake frame: the access code, the second step and the
                // acknowledgement. The end byte has none.
                ASSERT_EQ(r.radio->echoes.size(), 3u);
                const FrameEcho& code = r.radio->echoes[0];
                EXPECT_EQ(code.step, LinkStep::AccessCode);
                // Byte 16 is the first of the code's seven letters, so six come back and the
                // radio's 06 follows directly. Counting off seven bytes as the echo would take in
                // that 06 and leave no answer; the comparison with what was sent keeps the two
                // apart.
                EXPECT_EQ(code.echo, QByteArray("ENDLUX"));
                EXPECT_EQ(code.answer, QByteArray(1, '\x06'));
                EXPECT_EQ(code.missing, 1);
                EXPECT_EQ(code.matched, 6);
                // The fault strikes one byte only, so the later frames echo as they should.
                EXPECT_TRUE(r.radio->echoes[1].good() && r.radio->echoes[2].good());
                const QString text = doctorStepText(DoctorStep::Radio, r);
                EXPECT_TRUE(text.contains(QStringLiteral("answer: 06"))) << text.toStdString();
                EXPECT_TRUE(
                    text.contains(QStringLiteral("6 of 7 bytes came back as sent; 1 "
                                                 "missing")))
                    << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("(nothing)"))) << text.toStdString();
                // The same facts must reach the machine-readable form: the status as a number, 4
                // for the port, the finding as a word, and the echoes in the order the frames were
                // sent.
                const QJsonObject json = doctorJson(r, radio.devicePath());
                EXPECT_EQ(json[QStringLiteral("exitStatus")].toInt(), 4);
                EXPECT_EQ(json[QStringLiteral("finding")].toString(), QStringLiteral("badEcho"));
                const QJsonObject echo = json[QStringLiteral("radio")][QStringLiteral("echoes")]
                                             .toArray()
                                             .first()
                                             .toObject();
                EXPECT_EQ(echo[QStringLiteral("answer")].toString(), QStringLiteral("06"));
                EXPECT_EQ(echo[QStringLiteral("missing")].toInt(), 1);
                // The radio took the complete code and went on, which shows that only the way back
                // was disturbed.
                EXPECT_EQ(kinds(radio), (std::vector<K>{K::AccessCode, K::Step2, K::Ack, K::End}));
            }},
        DoctorCase{
            "HandshakeEchoAltersAByte",
            // 'N' comes back as '^': the radio itself took the code as sent.
            [](VirtualRadio& radio) { radio.setFault(Fault::AlterEcho, 18); },
            DoctorFinding::BadEcho, DoctorStep::Radio, ExitCode::Port,
            "its echo of the handshake lost or changed bytes",
            [](const DoctorReport& r, const VirtualRadio&) {
                ASSERT_TRUE(r.radio);
                EXPECT_TRUE(r.radio->answered);
                ASSERT_FALSE(r.radio->echoes.empty());
                const FrameEcho& code = r.radio->echoes[0];
                // The code starts at byte 16, so 18 is its third letter. The length stays at
                // seven, and the damage shows only in the comparison: one altered and six matched.
                EXPECT_EQ(code.echo, QByteArray("WE^DLUX"));
                EXPECT_EQ(code.answer, QByteArray(1, '\x06'));
                EXPECT_EQ(code.altered, 1);
                EXPECT_EQ(code.matched, 6);
                EXPECT_TRUE(
                    doctorStepText(DoctorStep::Radio, r).contains(QStringLiteral("1 changed")));
            }},
        DoctorCase{"HandshakeEchoDoublesAByte",
                   // Paced, so the answer comes after the doubled echo has made up the count.
                   [](VirtualRadio& radio) {
                       radio.setPaced(true);
                       // Byte 22 is the last letter of the code, so its double arrives exactly
                       // where the answer is due and must not be taken for it.
                       radio.setFault(Fault::DoubleEcho, 22);
                   },
                   DoctorFinding::BadEcho, DoctorStep::Radio, ExitCode::Port,
                   "(the radio answered all the same)",
                   [](const DoctorReport& r, const VirtualRadio&) {
                       ASSERT_TRUE(r.radio);
                       EXPECT_TRUE(r.radio->answered);
                       ASSERT_FALSE(r.radio->echoes.empty());
                       const FrameEcho& code = r.radio->echoes[0];
                       EXPECT_EQ(code.echo, QByteArray("WENDLUXX"));
                       EXPECT_EQ(code.answer, QByteArray(1, '\x06'));
                       // All seven letters came back, so nothing is missing or altered. A surplus
                       // byte alone is enough to make the echo bad.
                       EXPECT_EQ(code.extra, 1);
                       EXPECT_EQ(code.matched, 7);
                   }},
        DoctorCase{"HandshakeEchoLosesTheSecondStep",
                   [](VirtualRadio& radio) { radio.setFault(Fault::DropEcho, 23); },
                   DoctorFinding::BadEcho, DoctorStep::Radio, ExitCode::Port,
                   "its echo of the handshake lost or changed bytes",
                   [](const DoctorReport& r, const VirtualRadio&) {
                       ASSERT_TRUE(r.radio);
                       EXPECT_TRUE(r.radio->answered);
                       EXPECT_EQ(r.radio->handshakeReply, QByteArray("VRADIO01"));
                       ASSERT_EQ(r.radio->echoes.size(), 3u);
                       EXPECT_TRUE(r.radio->echoes[0].good());
                       // The second step is a single byte, so losing its echo leaves nothing at
                       // all before the answer. The eight bytes of the reply must then be kept
                       // whole, with none of them taken for the echo.
                       const FrameEcho& second = r.radio->echoes[1];
                       EXPECT_EQ(second.step, LinkStep::SecondStep);
                       EXPECT_TRUE(second.echo.isEmpty());
                       EXPECT_EQ(second.answer, QByteArray("VRADIO01"));
                       EXPECT_EQ(second.missing, 1);
                   }},
        DoctorCase{"RadioOffBehindALossyEcho",
                   [](VirtualRadio& radio) {
                       // The two faults work together: the radio echoes without answering, and the
                       // first letter of the code is lost from that echo.
                       radio.setFault(Fault::EchoOnly);
                       radio.setFault(Fault::DropEcho, 16);
                   },
                   DoctorFinding::BadEcho, DoctorStep::Radio, ExitCode::Port,
                   "nor did the radio answer as due: no answer from the radio to the access code",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       ASSERT_TRUE(r.radio && r.radio->failure);
                       // Here the verdict must tell both troubles. The bad echo decides the
                       // finding, and the missing answer is added to its text.
                       EXPECT_FALSE(r.radio->answered);
                       EXPECT_EQ(r.radio->failure->step, LinkStep::AccessCode);
                       // The six letters that did arrive are kept as the echo and are not passed
                       // off as an answer, which stays empty.
                       EXPECT_EQ(r.radio->failure->echo, QByteArray("ENDLUX"));
                       EXPECT_TRUE(r.radio->failure->answer.isEmpty());
                       // The handshake ended at the access code, so there is only that one echo.
                       ASSERT_EQ(r.radio->echoes.size(), 1u);
                       EXPECT_EQ(r.radio->echoes[0].missing, 1);
                       EXPECT_TRUE(r.radio->endByteSent);
                       EXPECT_EQ(kinds(radio), (std::vector<K>{K::AccessCode, K::End}));
                   }},
        DoctorCase{"StrayBytesOnAQuietLine",
                   [](VirtualRadio& radio) { radio.setChatter(QByteArray("\x11\x22", 2), 5); },
                   DoctorFinding::StrayBytes, DoctorStep::Quiet, ExitCode::Port,
                   "bytes come in with nothing sent. They may come from the radio talking on "
                   "its own (one of another kind, or one left sending), another program on the "
                   "port, or a floating line.",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       ASSERT_TRUE(r.quiet);
                       EXPECT_TRUE(
                           doctorStepText(DoctorStep::Quiet, r)
                               .contains(QStringLiteral("sent by:  perhaps the radio talking")));
                       // How often the stray bytes repeat while the doctor listens depends on
                       // timing, so only the beginning is compared.
                       EXPECT_TRUE(r.quiet->stray.startsWith(QByteArray("\x11\x22", 2)));
                       EXPECT_FALSE(r.echo) << "stopped at the quiet line";
                       // The doctor sends nothing until the line has proved quiet, as otherwise it
                       // could not tell stray bytes from an echo.
                       EXPECT_TRUE(radio.received().isEmpty());
                   }},
        DoctorCase{"PortVanishesDuringTheEcho",
                   [](VirtualRadio& radio) { radio.setFault(Fault::HangUpOnByte, 4); },
                   DoctorFinding::PortLost, DoctorStep::Echo, ExitCode::Port,
                   "was the cable pulled?",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       ASSERT_TRUE(r.lost);
                       // The reason comes from the system and its wording may vary, so it need
                       // only be there.
                       EXPECT_FALSE(doctorJson(r, radio.devicePath())[QStringLiteral("lostReason")]
                                        .toString()
                                        .isEmpty());
                       EXPECT_TRUE(radio.isHungUp());
                       // The port went away at byte 4, inside the pattern, so the radio's step was
                       // not reached.
                       EXPECT_FALSE(r.radio);
                   }},
        DoctorCase{"PortVanishesDuringTheHandshake",
                   [](VirtualRadio& radio) {
                       // The pattern, then the access code: byte 18 is its third letter.
                       radio.setFault(Fault::HangUpOnByte, 18);
                   },
                   DoctorFinding::PortLost, DoctorStep::Radio, ExitCode::Port,
                   "was the cable pulled?",
                   [](const DoctorReport& r, const VirtualRadio& radio) {
                       EXPECT_TRUE(radio.isHungUp());
                       // The port was lost only after all sixteen bytes of the pattern, so the
                       // report keeps the good result of the echo step beside the loss.
                       ASSERT_TRUE(r.echo);
                       EXPECT_TRUE(r.echo->good());
                   }}),
    [](const ::testing::TestParamInfo<DoctorCase>& param) {
        // Names each test after its row instead of its number, so a failure can be recognised and
        // a single case picked out.
        return std::string(param.param.name);
    });

// Another program that has the port open is named among what may have sent stray bytes.
TEST(DoctorTest, StrayBytesNameTheOtherProgramThatHasThePortOpen) {
    VirtualRadio radio;
    // The other program sends nothing itself; the radio's chatter brings about the finding under
    // which other users of the port are listed.
    radio.setChatter(QByteArray("\x11\x22", 2), 5);
    QProcess idle;
    // The device path is passed as $0, which the script opens as its input. With exec the shell
    // turns into sleep and keeps its process number, so the number read below stays valid and the
    // program appears as sleep. The thirty seconds bound its life should the test be cut off.
    idle.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("exec sleep 30 < \"$0\""), radio.devicePath()});
    ASSERT_TRUE(idle.waitForStarted());
    const qint64 idlePid = idle.processId();
    // Looks for the process by number among those that have the port open, by the same means the
    // doctor's report is checked against below.
    const auto holdsIt = [&] {
        const QList<ProcessRef> users = processesUsing(radio.devicePath());
        return std::any_of(users.begin(), users.end(),
                           [&](const ProcessRef& p) { return p.pid == idlePid; });
    };
    // A started process has not necessarily opened the port yet. An examination begun too early
    // could find no other user.
    ASSERT_TRUE(
        tavrel::test::eventually(holdsIt, tavrel::test::kDefaultWaitMs, "sleep holding it"));

    const DoctorReport report = examine(radio.devicePath());
    // Ended before the checks, so a failing ASSERT does not leave it running with the port open.
    idle.kill();
    idle.waitForFinished();
    EXPECT_EQ(report.finding, DoctorFinding::StrayBytes);
    ASSERT_TRUE(report.quiet);
    // Exactly one: this process has the port open during the examination too, but the doctor does
    // not list itself.
    ASSERT_EQ(report.quiet->alsoOpenIn.size(), 1);
    EXPECT_EQ(report.quiet->alsoOpenIn[0].pid, idlePid);
    const QString verdict = doctorVerdict(report, radio.devicePath());
    EXPECT_TRUE(verdict.contains(
        QStringLiteral("The port is also open in process %1 (sleep).").arg(idlePid)))
        << verdict.toStdString();
    // Process numbers are read as 64-bit integers, the type QProcess gives them in.
    EXPECT_EQ(doctorJson(report, radio.devicePath())[QStringLiteral("quiet")][QStringLiteral(
                  "alsoOpenIn")][0][QStringLiteral("pid")]
                  .toInteger(),
              idlePid);
}

TEST(DoctorTest, NothingBehindThePortIsNoEcho) {
    BarePty pty;
    // An empty path means no pseudo-terminal was available; going on would examine a port without
    // a name.
    ASSERT_FALSE(pty.path().isEmpty());
    const DoctorReport report = examine(pty.path());
    EXPECT_EQ(report.finding, DoctorFinding::NoEcho);
    // The same finding can come from a radio that falls silent after a good echo, but then at the
    // radio's step. Here the very first bytes are lost, so it is the echo step that fails.
    EXPECT_EQ(report.failedStep, DoctorStep::Echo);
    EXPECT_EQ(doctorExitCode(report), ExitCode::Port);
    ASSERT_TRUE(report.echo);
    EXPECT_TRUE(report.echo->stoppedEarly) << "no need to send all sixteen into nothing";
    EXPECT_TRUE(report.echo->received().isEmpty());
    // With no byte back there is no round trip to take a median of, and -1 says so, where 0 would
    // read as an immediate echo.
    EXPECT_EQ(report.echo->medianUs, -1);
    EXPECT_TRUE(doctorVerdict(report, pty.path())
                    .contains(QStringLiteral("Nothing came back, not even the echo: check the "
                                             "port and the cable")));
}

TEST(DoctorTest, APortThatDoesNotOpenSaysWhyAndGoesNoFurther) {
    const QString device = QStringLiteral("/dev/tavrel-test-no-such-port");
    // The checks in examine hold here as well: the first step is told even when the port does not
    // open, and the port is closed at the end.
    const DoctorReport report = examine(device);
    EXPECT_EQ(report.finding, DoctorFinding::PortUnavailable);
    EXPECT_FALSE(report.port.opened);
    ASSERT_TRUE(report.port.error);
    EXPECT_EQ(report.port.error->kind(), CommError::Kind::NotFound);
    // The line's settings are read only from an open port, so that part of the report stays empty.
    EXPECT_FALSE(report.line);
    EXPECT_EQ(doctorExitCode(report), ExitCode::Port);
    EXPECT_TRUE(doctorVerdict(report, device)
                    .contains(QStringLiteral("Check that the cable's adapter is plugged in")));
}

TEST(DoctorTest, AnAdapterThatHoldsBytesBackIsToldHowToStop) {
    // Built by hand, since a pseudo-terminal has no latency timer that could hold bytes back. Only
    // the wording and the exit status are under test here, not the measuring.
    DoctorReport report;
    LineCheck& line = report.line.emplace();
    line.latencyTimerMs = 16;
    line.latencyTimerPath = QStringLiteral("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    EchoCheck& echo = report.echo.emplace();
    for (const std::uint8_t byte : kEchoPattern) {
        // Each byte comes back as itself after 16100 microseconds, so the echo is flawless and
        // merely slow.
        echo.bytes.push_back({byte, QByteArray(1, static_cast<char>(byte)), 16100});
    }
    echo.matched = static_cast<int>(kEchoPattern.size());
    echo.medianUs = echo.worstUs = 16100;
    // Uses the doctor's own limit instead of a plain true, so the test also shows that a delay of
    // about 16 ms lies above it.
    echo.heldBack = echo.medianUs > kHeldBackUs;
    const QString text = doctorStepText(DoctorStep::Echo, report);
    EXPECT_TRUE(text.contains(QStringLiteral("median 16.10 ms, worst 16.10 ms")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("the adapter holds received bytes back")))
        << text.toStdString();
    // The advice is put together from the two values of the line check, the timer's setting and
    // its path, so the reader gets a command for the adapter in use.
    EXPECT_TRUE(text.contains(
        QStringLiteral("Its latency timer is 16 ms; \"echo 1 | sudo tee "
                       "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer\" sets it to 1 ms.")))
        << text.toStdString();
    EXPECT_EQ(doctorExitCode(report), ExitCode::Ok) << "slow, but a transfer still works";
}

}  // namespace
}  // namespace tavrel::cli

namespace tavrel::cli {
namespace {

// A transfer that fails for want of an echo or an answer names the doctor for its port as its
// last line; one that got a wrong answer is told the answer instead.
struct HintCase {
    // The name of the test, under the same rules as for the doctor's cases.
    const char* name;
    QStringList command;  // before --port
    Fault fault;
    // Whether the last line names the doctor. False means that it must not be named anywhere in
    // the error output.
    bool hint;
    ExitCode code;  // no echo at all is the port's; an echo alone or a wrong answer the radio's
};

class DoctorHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(DoctorHint, EndsTheFailureOfATransferWithoutEchoOrAnswer) {
    const HintCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VirtualRadio radio;
    // Repeated without end from the first byte on, so a transfer that tries again meets the same
    // fault and cannot succeed on a later attempt.
    radio.setFault(c.fault, 0, Repeat::Always);
    QFile block(dir.filePath(QStringLiteral("tune.bin")));
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.write(test::toBytes(test::knownBlock()));  // one the checks let through
    // Closed before the run, so the command finds the whole block in the file and not a part still
    // held in a buffer.
    block.close();
    // A read gets a name that does not exist yet, as it makes the file. The other commands need
    // the block written above.
    const QString file = c.command.first() == QLatin1String("read")
                             ? dir.filePath(QStringLiteral("new.bin"))
                             : block.fileName();

    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Console console{outStream, errStream, false};
    RunSettings settings;
    settings.watchdogInterval = 40;
    // Goes through the whole program, from the words of the command line to its exit status,
    // because the hint is part of what the user finally sees. The port is given as a device path
    // in place of a COM name.
    const int code = runCli(QStringList{QStringLiteral("tavrel-cli")} + c.command +
                                QStringList{QStringLiteral("--port"), radio.devicePath(), file},
                            console, settings);
    EXPECT_EQ(code, toInt(c.code)) << err.toStdString();
    const QString line = QStringLiteral(
                             "  To tell the port, the cable and the radio apart: "
                             "tavrel-cli doctor --port ") +
                         radio.devicePath() + QLatin1Char('\n');
    // Compares two truth values, so it fails both when the hint is lacking and when it appears
    // where it should not. The match includes the line break, so nothing may follow the hint.
    EXPECT_EQ(err.endsWith(line), c.hint) << err.toStdString();
    // Once only, even where one command runs another transfer inside it, as a write does with its
    // backup.
    EXPECT_EQ(err.count(QStringLiteral("tavrel-cli doctor")), c.hint ? 1 : 0);
}

// An echo without an answer ends with the radio's status, and nothing at all with the port's. A
// write with backup already fails while reading the old block, and --no-backup takes it straight
// to the write, so both ways into the failure are covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorHint,
    ::testing::Values(
        HintCase{"ReadRadioOff", {"read"}, Fault::EchoOnly, true, ExitCode::Radio},
        HintCase{"ReadNothingBack", {"read"}, Fault::NoAnswer, true, ExitCode::Port},
        HintCase{"ReadWrongAnswer", {"read"}, Fault::WrongCodeAck, false, ExitCode::Radio},
        HintCase{"BackupOfAWrite", {"write"}, Fault::EchoOnly, true, ExitCode::Radio},
        HintCase{
            "WriteWithoutBackup", {"write", "--no-backup"}, Fault::NoAnswer, true, ExitCode::Port},
        HintCase{"Verify", {"verify"}, Fault::EchoOnly, true, ExitCode::Radio}),
    [](const ::testing::TestParamInfo<HintCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tavrel::cli

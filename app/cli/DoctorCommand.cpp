/*
 * Runs a stepwise test of the serial line and turns its result into console text, JSON, a one-line
 * verdict and an exit status. runDoctor sets up the port and hands it to examineLine; in text mode
 * a callback prints each step as it ends, while in JSON mode nothing is printed until the report
 * is complete. The formatting functions share no state and read only the DoctorReport they are
 * given. Its line, quiet, echo, radio and lost parts may be absent, and much of the code
 * dereferences them on the strength of the step or the finding, so these must agree with the parts
 * that are filled.
 */
#include "DoctorCommand.h"

#include <QJsonArray>

#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "Examination.h"
#include "FailureText.h"
#include "PortErrorText.h"
#include "PortsCommand.h"
#include "SerialCommControl.h"

namespace tavrel::cli {

using namespace tavrel::doctor;

using bench::causeAdvice;
using bench::describeLinkFailure;
using bench::describePortError;
using bench::describeProcesses;
using bench::hexBytes;
using bench::portFaultReason;
using bench::stepName;

namespace {

// Dividing by 1000.0 rather than 1000 keeps the fraction: 1234 us becomes "1.23 ms". A negative
// time means "not measured" elsewhere in this file, so callers sort that out first.
QString milliseconds(qint64 us) {
    return QString::number(static_cast<double>(us) / 1000.0, 'f', 2) + QStringLiteral(" ms");
}

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The handshake bytes as text where they are printable, as a terminal program would show them.
QString printable(const QByteArray& bytes) {
    QString text;
    // Bytes from 0x80 up become dots whether char is signed or not: as negative values they fail
    // the first test, as large ones the second. The bytes 50 33 00 give "P3.".
    for (const char c : bytes) {
        text += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    }
    return text;
}

QString parityName(char parity) {
    switch (parity) {
        case 'E':
            return QStringLiteral("even parity");
        case 'O':
            return QStringLiteral("odd parity");
        case 'M':
            return QStringLiteral("mark parity");
        case 'S':
            return QStringLiteral("space parity");
        // Any other letter reads as no parity here. The JSON report passes the letter on
        // unchanged, so an unexpected one can still be seen there.
        default:
            return QStringLiteral("no parity");
    }
}

QString settingsText(const LineReadback& line) {
    // When the driver tells nothing, the other fields are not looked at, and the reason takes the
    // place of the whole settings line.
    if (!line.known) {
        return QStringLiteral("not told by the driver (%1)").arg(line.error);
    }
    // The last marker is the plural ending: 1 gives "1 stop bit", 2 gives "2 stop bits".
    QString text = QStringLiteral("%1 baud, %2 data bits, %3, %4 stop bit%5")
                       .arg(line.outputBaud)
                       .arg(line.dataBits)
                       .arg(parityName(line.parity))
                       .arg(line.stopBits)
                       .arg(line.stopBits == 1 ? QString() : QStringLiteral("s"));
    // The receiving rate is mentioned only when it adds something: 19200 out and 9600 in adds
    // "(receiving at 9600 baud)", while equal rates or an input rate of 0 add nothing.
    if (line.inputBaud != line.outputBaud && line.inputBaud != 0) {
        text += QStringLiteral(" (receiving at %1 baud)").arg(line.inputBaud);
    }
    text += line.raw ? QStringLiteral(", raw") : QStringLiteral(", not raw");
    // One kind of flow control is named. With both flags set the text says RTS/CTS; the JSON
    // report gives the two flags separately.
    if (line.hardwareFlow || line.softwareFlow) {
        text += line.hardwareFlow ? QStringLiteral(", RTS/CTS flow control")
                                  : QStringLiteral(", XON/XOFF flow control");
    } else {
        text += QStringLiteral(", no flow control");
    }
    return text + QStringLiteral(" (read back from the driver)");
}

QString lowLatencyText(LowLatency state) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // state added later. Unknown leaves the switch and gets the text below it.
    switch (state) {
        case LowLatency::On:
            return QStringLiteral("asked for; the driver took it");
        case LowLatency::Off:
            return QStringLiteral("asked for; the driver did not take it");
        case LowLatency::Unknown:
            break;
    }
    return QStringLiteral("asked for; the driver knows no such flag");
}

QString modemLinesText(const ModemLines& lines) {
    // Without this test, lines the device cannot report would be printed as "off", which reads
    // like a measurement.
    if (!lines.known) {
        return QStringLiteral("not reported by this device");
    }
    return QStringLiteral("DTR %1, RTS %2, CTS %3, DSR %4, CD %5")
        .arg(onOff(lines.dtr), onOff(lines.rts), onOff(lines.cts), onOff(lines.dsr),
             onOff(lines.cd));
}

QString usbText(const PortCheck& port) {
    if (!port.usb.known()) {
        return QStringLiteral("none (not a USB adapter)");
    }
    // The first line of the tool tip is dropped and the rest are joined into one: "x\ny\nz"
    // becomes "y, z". This relies on portToolTip putting the USB details from the second line on.
    return portToolTip(port.device, port.usb)
        .section(QLatin1Char('\n'), 1)
        .replace(QLatin1Char('\n'), QStringLiteral(", "));
}

// The adapter that holds bytes back, and what would let it hand them on sooner.
QString heldBackText(const EchoCheck& echo, const LineCheck& line) {
    QString text = QStringLiteral(
                       "the adapter holds received bytes back: a median of %1 a byte, where "
                       "one that hands them on at once takes about 1 ms. Transfers work, but "
                       "slowly.")
                       .arg(milliseconds(echo.medianUs));
    // The hint needs both the timer's value and the path to write to, so it is left out when
    // either is absent. The first test asks whether there is a value, not whether it is nonzero: a
    // timer of 0 ms still counts as known.
    if (line.latencyTimerMs && !line.latencyTimerPath.isEmpty()) {
        text +=
            QStringLiteral(" Its latency timer is %1 ms; \"echo 1 | sudo tee %2\" sets it to 1 ms.")
                .arg(*line.latencyTimerMs)
                .arg(line.latencyTimerPath);
    }
    return text;
}

/** "N of M bytes came back as sent; 2 missing, 1 changed": an echo that was not whole. */
QString echoFaults(qsizetype matched, qsizetype total, qsizetype missing, qsizetype altered,
                   qsizetype extra) {
    // Only the counts above zero are named, so 14 matched of 16 with one lost and one changed
    // reads "14 of 16 bytes came back as sent; 1 missing, 1 changed". With every count at zero the
    // sentence would end after the semicolon, so callers use this for echoes that are not good.
    QStringList faults;
    if (missing > 0) {
        faults << QStringLiteral("%1 missing").arg(missing);
    }
    if (altered > 0) {
        faults << QStringLiteral("%1 changed").arg(altered);
    }
    if (extra > 0) {
        faults << QStringLiteral("%1 more than sent").arg(extra);
    }
    return QStringLiteral("%1 of %2 bytes came back as sent; %3")
        .arg(matched)
        .arg(total)
        .arg(faults.join(QStringLiteral(", ")));
}

QString echoSummary(const EchoCheck& echo) {
    const int total = static_cast<int>(kEchoPattern.size());
    // Silence is handled before the fault counts, or it would read as a long list of missing
    // bytes. The number given here is that of the bytes really sent, echo.bytes.size(), which is
    // below the pattern's length when the step stopped early.
    if (echo.received().isEmpty()) {
        return echo.stoppedEarly
                   ? QStringLiteral(
                         "nothing came back of the first %1 bytes, sent one at a "
                         "time, so the rest were not sent")
                         .arg(echo.bytes.size())
                   : QStringLiteral("nothing came back of %1 bytes sent one at a time")
                         .arg(echo.bytes.size());
    }
    if (echo.good()) {
        return QStringLiteral("all %1 bytes came back as sent").arg(total);
    }
    return echoFaults(echo.matched, total, echo.missing, echo.altered, echo.extra);
}

QString frameEchoSummary(const FrameEcho& echo) {
    // The total is the length of this frame, not that of the test pattern which echoSummary counts
    // against.
    return echoFaults(echo.matched, echo.sent.size(), echo.missing, echo.altered, echo.extra);
}

// A handshake frame whose echo lost or changed bytes: what went, what came back of it, and
// the radio's answer after it.
QString frameEchoText(const FrameEcho& echo) {
    // The several-string form of arg() fills its markers in one pass, so nothing in an inserted
    // text is taken for a marker. An empty echo or answer is spelled out as "nothing" to keep the
    // columns readable.
    return QStringLiteral(
               "   echo of %1: %2\n      sent:   %3\n      echo:   %4\n"
               "      answer: %5\n")
        .arg(stepName(echo.step, -1), frameEchoSummary(echo), hexBytes(echo.sent),
             echo.echo.isEmpty() ? QStringLiteral("nothing") : hexBytes(echo.echo),
             echo.answer.isEmpty() ? QStringLiteral("nothing") : hexBytes(echo.answer));
}

// Who may have sent bytes on a line the doctor kept quiet.
const char kStrayCause[] =
    "the radio talking on its own (one of another kind, or one left sending), another program "
    "on the port, or a floating line";

// The radio's failure as a read reports it, without the advice the verdict gives.
QString radioFailureText(const LinkFailure& failure, int waitedMs) {
    // The advice is cut off here because doctorVerdict gives its own, and the user would otherwise
    // read it twice. The cut works by rebuilding the exact ending, a line break, two spaces and
    // the advice, so it depends on describeLinkFailure laying it out that way; if the layout
    // differs, the text is returned whole.
    QString text = describeLinkFailure(failure, 1, waitedMs);
    const QString advice = QStringLiteral("\n  ") + causeAdvice(failure.cause());
    // The prefix alone is 3 characters long, so a size above 3 means there is advice to remove.
    // The endsWith test keeps chop() from eating into a text that ends in some other way.
    if (advice.size() > 3 && text.endsWith(advice)) {
        text.chop(advice.size());
    }
    return text;
}

// What the radio did behind a handshake echo that lost or changed bytes.
QString behindTheEcho(const RadioCheck& radio) {
    // The answered case has to come first: only a radio that did not answer is expected to carry a
    // failure, and the line below dereferences it without a test. Just the first line of the
    // failure is used, as it goes inside brackets in a sentence.
    if (radio.answered) {
        return QStringLiteral(" (the radio answered all the same)");
    }
    return QStringLiteral(" (nor did the radio answer as due: %1)")
        .arg(radioFailureText(*radio.failure, radio.waitedMs).section(QLatin1Char('\n'), 0, 0));
}

// How the port went away; a port that closed without telling why still says which it was.
QString lostText(const LostPort& lost) {
    // The recorded fault is preferred because it carries the reason; without one the device name
    // is all there is to tell.
    return lost.fault ? portFaultReason(*lost.fault)
                      : QStringLiteral("lost %1: the device went away").arg(lost.device);
}

QString indented(const QString& text) {
    QString out;
    // Each line gets three spaces in front and a line break behind, the last one too: "x\ny"
    // becomes "   x\n   y\n". Callers therefore add no line break of their own, and a text that
    // already ends in one would gain a line of bare spaces.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        out += QStringLiteral("   ") + line + QLatin1Char('\n');
    }
    return out;
}

}  // namespace

// Gives the printed text for one finished step. The report may still be partly filled when this is
// called, but the part that belongs to the step must be there: line, quiet, echo and radio are
// dereferenced without a test. Each text ends with a line break, because runDoctor streams it to
// the console as it is.
QString doctorStepText(DoctorStep step, const DoctorReport& report) {
    QString text;
    switch (step) {
        case DoctorStep::Port: {
            const PortCheck& port = report.port;
            text = QStringLiteral("1. The port: %1\n").arg(port.device);
            // The second name is shown only when it tells something new, as when the given name is
            // a link to the real device.
            if (port.resolved != port.device) {
                text += QStringLiteral("   device:  %1\n").arg(port.resolved);
            }
            text += QStringLiteral("   USB:     %1\n").arg(usbText(port));
            for (const QString& name : port.stableNames.byId) {
                text += QStringLiteral("   by-id:   %1\n").arg(name);
            }
            text += QStringLiteral("   driver:  %1\n")
                        .arg(port.driver.isEmpty()
                                 ? QStringLiteral("none named by the system (not a serial adapter "
                                                  "or port, or a virtual one)")
                                 : port.driver);
            // The + binds tighter than the ?:, so the indented reason belongs to the "no" branch
            // alone. port.error is thus read only for a port that did not open, and must be set
            // then.
            text += port.opened ? QStringLiteral("   opens:   yes\n")
                                : QStringLiteral("   opens:   no\n") +
                                      indented(describePortError(*port.error, port.device));
            break;
        }
        case DoctorStep::Line: {
            const LineCheck& line = *report.line;
            text = QStringLiteral("2. The line:\n   settings:      %1\n")
                       .arg(settingsText(line.settings));
            // Settings that did not take effect are listed on their own line, so a reader need not
            // compare the line above with 19200 8N1 by eye. The verdict for LineNotSet uses the
            // same list.
            if (!line.differences.isEmpty()) {
                text += QStringLiteral("   not as set:    %1\n")
                            .arg(line.differences.join(QStringLiteral(", ")));
            }
            text += QStringLiteral("   low latency:   %1\n").arg(lowLatencyText(line.lowLatency));
            text += QStringLiteral("   latency timer: %1\n")
                        .arg(line.latencyTimerMs ? QStringLiteral("%1 ms (%2)")
                                                       .arg(*line.latencyTimerMs)
                                                       .arg(line.latencyTimerPath)
                                                 : QStringLiteral("none exposed by the driver"));
            text += QStringLiteral("   modem lines:   %1\n").arg(modemLinesText(line.modemLines));
            break;
        }
        case DoctorStep::Quiet: {
            const QuietCheck& quiet = *report.quiet;
            // The two numbers fill %1 and %2 first, which leaves %3 and %4 for the pair of
            // strings. The literal is split inside an indent: one space before the break and two
            // after it make the three that the other lines have.
            text = quiet.stray.isEmpty()
                       ? QStringLiteral(
                             "3. The quiet line: nothing came in within %1 ms with nothing sent\n")
                             .arg(quiet.listenedMs)
                       : QStringLiteral(
                             "3. The quiet line: %1 bytes came in within %2 ms with nothing sent\n "
                             "  received: %3\n   sent by:  perhaps %4\n")
                             .arg(quiet.stray.size())
                             .arg(quiet.listenedMs)
                             .arg(hexBytes(quiet.stray), QLatin1String(kStrayCause));
            // Other programs holding the port are named even when no stray byte came in, since
            // they could disturb the later steps too.
            if (!quiet.alsoOpenIn.isEmpty()) {
                text += QStringLiteral("   also open in: %1\n")
                            .arg(describeProcesses(quiet.alsoOpenIn));
            }
            break;
        }
        case DoctorStep::Echo: {
            const EchoCheck& echo = *report.echo;
            text = QStringLiteral("4. The cable's echo: %1\n").arg(echoSummary(echo));
            text += QStringLiteral("   sent:     %1\n   received: %2\n")
                        .arg(hexBytes(echo.sent()), echo.received().isEmpty()
                                                        ? QStringLiteral("nothing")
                                                        : hexBytes(echo.received()));
            // A negative median stands for "no round trip measured", as when nothing came back,
            // and microseconds() turns the same value into null for the JSON report.
            if (echo.medianUs >= 0) {
                text += QStringLiteral("   round trip per byte: median %1, worst %2\n")
                            .arg(milliseconds(echo.medianUs), milliseconds(echo.worstUs));
            }
            // The explanation needs the line check for the adapter's latency timer, so report.line
            // is tested here although the echo step follows the line step.
            if (echo.heldBack && report.line) {
                text += indented(heldBackText(echo, *report.line));
            }
            break;
        }
        case DoctorStep::Radio: {
            const RadioCheck& radio = *report.radio;
            // Three outcomes are told apart: an answer, a failure with details, and neither of the
            // two. The last keeps the step from being printed without a heading.
            if (radio.answered) {
                // Markers are matched by number, not by place, so %3 may stand first. The three
                // strings must go in with a single arg() call: the printable handshake can hold a
                // "%", and with chained calls a later one could take it for a marker.
                text = QStringLiteral(
                           "5. The radio: answered the handshake%3\n   its bytes: %1  \"%2\"\n")
                           .arg(hexBytes(radio.handshakeReply), printable(radio.handshakeReply),
                                radio.echoGood()
                                    ? QString()
                                    : QStringLiteral(", but the cable's echo lost or changed "
                                                     "bytes of it"));
            } else if (radio.failure) {
                // mid(3) takes the indent off the first line, which carries on after the heading,
                // while the lines below keep theirs. The closing line break comes from indented().
                text = QStringLiteral("5. The radio: ") +
                       indented(radioFailureText(*radio.failure, radio.waitedMs)).mid(3);
            } else {
                text = QStringLiteral("5. The radio: the handshake did not complete\n");
            }
            // Only frames whose echo was faulty are spelled out; the JSON report lists the good
            // ones as well. This happens whether or not the radio answered.
            for (const FrameEcho& echo : radio.echoes) {
                if (!echo.good()) {
                    text += frameEchoText(echo);
                }
            }
            text += radio.endByteSent ? QStringLiteral("   end byte sent; no block was asked for\n")
                                      : QStringLiteral("   no block was asked for\n");
            break;
        }
    }
    return text;
}

// Builds the closing line from the finding. Each case reads only the parts its finding implies:
// PortUnavailable needs port.error, LineNotSet the line, StrayBytes the quiet check, PortLost the
// lost port, RadioWrongAnswer the radio's failure, and BadEcho the radio check if the radio step
// failed. None of these is tested, so whoever sets a finding must fill the matching part.
QString doctorVerdict(const DoctorReport& report, const QString& portName) {
    // This prefix is 9 characters long, and doctorJson cuts it off again with mid(9). A change to
    // its wording has to be made in both places.
    const QString head = QStringLiteral("verdict: ");
    switch (report.finding) {
        case DoctorFinding::RadioAnswered:
            return head + QStringLiteral(
                              "the port, the cable and the radio answer: reading and writing "
                              "should work on %1.")
                              .arg(portName);
        case DoctorFinding::PortUnavailable:
            return head + QStringLiteral("the port is at fault: ") +
                   describePortError(*report.port.error, portName);
        case DoctorFinding::LineNotSet:
            return head + QStringLiteral(
                              "the adapter is at fault: its driver does not hold 19200 baud 8N1 "
                              "raw after setting it (%1). Try another adapter, or its maker's "
                              "driver.")
                              .arg(report.line->differences.join(QStringLiteral(", ")));
        case DoctorFinding::StrayBytes:
            // The second marker takes a whole sentence with its own leading space, or nothing, so
            // the text reads correctly either way: "... line. Switch the radio" or "... line. The
            // port is also open in ... . Switch the radio".
            return head +
                   QStringLiteral(
                       "the line is not quiet: bytes come in with nothing sent. They may come "
                       "from %1.%2 Switch the radio off and on, close other serial programs "
                       "(ModemManager probes new ports), and check that the cable is plugged in "
                       "at both ends.")
                       .arg(QLatin1String(kStrayCause),
                            report.quiet->alsoOpenIn.isEmpty()
                                ? QString()
                                : QStringLiteral(" The port is also open in %1.")
                                      .arg(describeProcesses(report.quiet->alsoOpenIn)));
        case DoctorFinding::NoEcho:
            return head + QStringLiteral("the port or the cable is at fault. ") +
                   causeAdvice(LinkFailure::Cause::NoEcho);
        case DoctorFinding::BadEcho:
            // This finding can come from two steps, the single test bytes or the handshake frames,
            // and failedStep tells which. The radio check is dereferenced only for the handshake,
            // as it need not exist when the earlier echo step failed.
            return head + QStringLiteral(
                              "the cable or the adapter is at fault: its echo%1 lost or changed "
                              "bytes, which a bad contact, the wrong speed or a failing adapter "
                              "does%2. Push the plugs home, or try another cable or adapter.")
                              .arg(report.failedStep == DoctorStep::Radio
                                       ? QStringLiteral(" of the handshake")
                                       : QString(),
                                   report.failedStep == DoctorStep::Radio
                                       ? behindTheEcho(*report.radio)
                                       : QString());
        case DoctorFinding::PortLost:
            return head + QStringLiteral("the port is at fault: %1. ").arg(lostText(*report.lost)) +
                   causeAdvice(LinkFailure::Cause::PortLost);
        case DoctorFinding::RadioEchoOnly:
            return head + QStringLiteral("the cable is good, the radio is at fault. ") +
                   causeAdvice(LinkFailure::Cause::EchoOnly);
        case DoctorFinding::RadioWrongAnswer:
            // Only the first line of the failure is inserted, since it stands in the middle of a
            // sentence; the radio step's own text has the rest.
            return head + QStringLiteral(
                              "the cable is good, the radio is at fault: %1. Check that it "
                              "is a radio of this kind, switch it off and on, and try again.")
                              .arg(radioFailureText(*report.radio->failure, report.radio->waitedMs)
                                       .section(QLatin1Char('\n'), 0, 0));
    }
    // Reached only by a value outside the cases above, each of which returns.
    return {};
}

ExitCode doctorExitCode(const DoctorReport& report) {
    switch (report.finding) {
        case DoctorFinding::RadioAnswered:
            return ExitCode::Ok;
        case DoctorFinding::RadioEchoOnly:
        case DoctorFinding::RadioWrongAnswer:
            return ExitCode::Radio;
        // The remaining findings lie on the PC's side of the radio and share one status. BadEcho
        // is among them even when the radio answered, because a cable that alters bytes is not fit
        // for a transfer. A finding added later also lands here unless it gets a case.
        default:
            return ExitCode::Port;
    }
}

namespace {

// Both arguments are worked out before the call, so the value must be computable even when it is
// not present. That is why callers with an optional write "x ? f(*x) : QString()" for the second
// argument instead of dereferencing it outright.
QJsonValue orNull(bool present, const QJsonValue& value) { return present ? value : QJsonValue(); }

// These names are part of the JSON output that other programs read, so they should stay as they
// are even if an enumerator is renamed.
QString findingName(DoctorFinding finding) {
    switch (finding) {
        case DoctorFinding::RadioAnswered:
            return QStringLiteral("radioAnswered");
        case DoctorFinding::PortUnavailable:
            return QStringLiteral("portUnavailable");
        case DoctorFinding::LineNotSet:
            return QStringLiteral("lineNotSet");
        case DoctorFinding::StrayBytes:
            return QStringLiteral("strayBytes");
        case DoctorFinding::NoEcho:
            return QStringLiteral("noEcho");
        case DoctorFinding::BadEcho:
            return QStringLiteral("badEcho");
        case DoctorFinding::PortLost:
            return QStringLiteral("portLost");
        case DoctorFinding::RadioEchoOnly:
            return QStringLiteral("radioEchoOnly");
        case DoctorFinding::RadioWrongAnswer:
            return QStringLiteral("radioWrongAnswer");
    }
    return {};
}

QString doctorStepName(DoctorStep step) {
    switch (step) {
        case DoctorStep::Port:
            return QStringLiteral("port");
        case DoctorStep::Line:
            return QStringLiteral("line");
        case DoctorStep::Quiet:
            return QStringLiteral("quiet");
        case DoctorStep::Echo:
            return QStringLiteral("echo");
        case DoctorStep::Radio:
            return QStringLiteral("radio");
    }
    return {};
}

// Short fixed words for programs, kept apart from the sentences of lowLatencyText so that either
// can be reworded alone. Unknown becomes "unsupported", matching the text's "the driver knows no
// such flag".
QString lowLatencyName(LowLatency state) {
    switch (state) {
        case LowLatency::On:
            return QStringLiteral("taken");
        case LowLatency::Off:
            return QStringLiteral("refused");
        case LowLatency::Unknown:
            break;
    }
    return QStringLiteral("unsupported");
}

// Keeps the negative "not measured" mark out of the JSON, where a program might average it in: -1
// becomes null, 1040 stays 1040.
QJsonValue microseconds(qint64 us) { return us < 0 ? QJsonValue() : QJsonValue(us); }

// "name" is the port as the request describes it, "device" and "resolved" are what the check
// recorded. The by-path names appear only here; the printed step shows just the by-id ones.
QJsonObject portJson(const PortCheck& port, const QString& portName) {
    QJsonObject json{
        {QStringLiteral("name"), portName},
        {QStringLiteral("device"), port.device},
        {QStringLiteral("resolved"), port.resolved},
        {QStringLiteral("driver"), orNull(!port.driver.isEmpty(), port.driver)},
        {QStringLiteral("byId"), QJsonArray::fromStringList(port.stableNames.byId)},
        {QStringLiteral("byPath"), QJsonArray::fromStringList(port.stableNames.byPath)},
        {QStringLiteral("opens"), port.opened},
        {QStringLiteral("error"),
         orNull(port.error.has_value(),
                port.error ? describePortError(*port.error, portName) : QString())},
    };
    json.insert(QStringLiteral("usb"), usbToJson(port.usb));
    return json;
}

QJsonObject lineJson(const LineCheck& line) {
    // The settings are written out even when the driver told nothing, so a reader has to look at
    // "known" before using the other values. The modem lines below are handled differently and
    // become null as a whole.
    const LineReadback& s = line.settings;
    QJsonObject settings{
        {QStringLiteral("known"), s.known},
        {QStringLiteral("inputBaud"), s.inputBaud},
        {QStringLiteral("outputBaud"), s.outputBaud},
        {QStringLiteral("dataBits"), s.dataBits},
        {QStringLiteral("parity"), QString(QLatin1Char(s.parity))},
        {QStringLiteral("stopBits"), s.stopBits},
        {QStringLiteral("raw"), s.raw},
        {QStringLiteral("hardwareFlowControl"), s.hardwareFlow},
        {QStringLiteral("softwareFlowControl"), s.softwareFlow},
        {QStringLiteral("receiverOn"), s.receiverOn},
    };
    const ModemLines& m = line.modemLines;
    // The timer value uses a plain ?: because orNull would dereference the absent value before it
    // could choose null. The path is an ordinary string and the modem lines are plain flags, so
    // both can go through orNull.
    return QJsonObject{
        {QStringLiteral("settings"), settings},
        {QStringLiteral("asSet"), line.differences.isEmpty()},
        {QStringLiteral("differences"), QJsonArray::fromStringList(line.differences)},
        {QStringLiteral("lowLatency"), lowLatencyName(line.lowLatency)},
        {QStringLiteral("latencyTimerMs"),
         line.latencyTimerMs ? QJsonValue(*line.latencyTimerMs) : QJsonValue()},
        {QStringLiteral("latencyTimerPath"),
         orNull(!line.latencyTimerPath.isEmpty(), line.latencyTimerPath)},
        {QStringLiteral("modemLines"), orNull(m.known, QJsonObject{{QStringLiteral("dtr"), m.dtr},
                                                                   {QStringLiteral("rts"), m.rts},
                                                                   {QStringLiteral("cts"), m.cts},
                                                                   {QStringLiteral("dsr"), m.dsr},
                                                                   {QStringLiteral("cd"), m.cd}})},
    };
}

QJsonObject echoJson(const EchoCheck& echo) {
    QJsonArray bytes;
    for (const EchoByte& byte : echo.bytes) {
        // Each byte is wrapped in an array of length one so that hexBytes writes it in the same
        // form as the longer runs. The round trip is null for a byte that has no measured time.
        bytes.append(QJsonObject{
            {QStringLiteral("sent"), hexBytes(QByteArray(1, static_cast<char>(byte.sent)))},
            {QStringLiteral("received"), hexBytes(byte.received)},
            {QStringLiteral("roundTripUs"), microseconds(byte.roundTripUs)}});
    }
    return QJsonObject{
        {QStringLiteral("sent"), hexBytes(echo.sent())},
        {QStringLiteral("received"), hexBytes(echo.received())},
        {QStringLiteral("good"), echo.good()},
        {QStringLiteral("matched"), echo.matched},
        {QStringLiteral("missing"), echo.missing},
        {QStringLiteral("altered"), echo.altered},
        {QStringLiteral("extra"), echo.extra},
        {QStringLiteral("stoppedEarly"), echo.stoppedEarly},
        {QStringLiteral("medianUs"), microseconds(echo.medianUs)},
        {QStringLiteral("worstUs"), microseconds(echo.worstUs)},
        {QStringLiteral("heldBack"), echo.heldBack},
        {QStringLiteral("bytes"), bytes},
    };
}

QJsonArray processesJson(const QList<ProcessRef>& processes) {
    QJsonArray json;
    for (const ProcessRef& process : processes) {
        json.append(QJsonObject{{QStringLiteral("pid"), process.pid},
                                {QStringLiteral("name"), process.name}});
    }
    return json;
}

// Uses the same keys as echoJson for the comparison counts, so a program can judge both echoes
// with the same code; "answer" is what the radio sent after the frame's echo.
QJsonObject frameEchoJson(const FrameEcho& echo) {
    return QJsonObject{
        {QStringLiteral("step"), stepName(echo.step, -1)},
        {QStringLiteral("sent"), hexBytes(echo.sent)},
        {QStringLiteral("echo"), hexBytes(echo.echo)},
        {QStringLiteral("answer"), hexBytes(echo.answer)},
        {QStringLiteral("good"), echo.good()},
        {QStringLiteral("matched"), echo.matched},
        {QStringLiteral("missing"), echo.missing},
        {QStringLiteral("altered"), echo.altered},
        {QStringLiteral("extra"), echo.extra},
    };
}

QJsonObject radioJson(const RadioCheck& radio) {
    QJsonArray echoes;
    for (const FrameEcho& echo : radio.echoes) {
        echoes.append(frameEchoJson(echo));
    }
    // The handshake is null, not an empty string, when the radio did not answer, so a program can
    // tell "no answer" from an answer without content.
    QJsonObject json{
        {QStringLiteral("answered"), radio.answered},
        {QStringLiteral("handshake"), orNull(radio.answered, hexBytes(radio.handshakeReply))},
        {QStringLiteral("handshakeText"), orNull(radio.answered, printable(radio.handshakeReply))},
        {QStringLiteral("echoes"), echoes},
        {QStringLiteral("echoGood"), radio.echoGood()},
        {QStringLiteral("endByteSent"), radio.endByteSent},
        {QStringLiteral("waitedMs"), radio.waitedMs},
    };
    // The "failure" key is written in both branches, as an object or as null, so its presence says
    // nothing and its value must be tested. The text is cut to one line because the bytes that
    // would follow it have their own keys.
    if (radio.failure) {
        const LinkFailure& f = *radio.failure;
        json.insert(
            QStringLiteral("failure"),
            QJsonObject{{QStringLiteral("text"),
                         radioFailureText(f, radio.waitedMs).section(QLatin1Char('\n'), 0, 0)},
                        {QStringLiteral("sent"), hexBytes(f.sent)},
                        {QStringLiteral("echo"), hexBytes(f.echo)},
                        {QStringLiteral("answer"), hexBytes(f.answer)}});
    } else {
        json.insert(QStringLiteral("failure"), QJsonValue());
    }
    return json;
}

}  // namespace

// The top-level keys are the same for every report. A part that was not filled is null, which
// shows how far the examination got. "failedStep" is null when the radio answered, as no step
// failed then, and "exitStatus" repeats the number that runDoctor returns once the output is
// written.
QJsonObject doctorJson(const DoctorReport& report, const QString& portName) {
    return QJsonObject{
        {QStringLiteral("port"), portJson(report.port, portName)},
        {QStringLiteral("line"), report.line ? QJsonValue(lineJson(*report.line)) : QJsonValue()},
        {QStringLiteral("quiet"),
         report.quiet
             ? QJsonValue(QJsonObject{
                   {QStringLiteral("listenedMs"), report.quiet->listenedMs},
                   {QStringLiteral("stray"), hexBytes(report.quiet->stray)},
                   {QStringLiteral("alsoOpenIn"), processesJson(report.quiet->alsoOpenIn)}})
             : QJsonValue()},
        {QStringLiteral("echo"), report.echo ? QJsonValue(echoJson(*report.echo)) : QJsonValue()},
        {QStringLiteral("radio"),
         report.radio ? QJsonValue(radioJson(*report.radio)) : QJsonValue()},
        {QStringLiteral("finding"), findingName(report.finding)},
        {QStringLiteral("failedStep"),
         orNull(report.finding != DoctorFinding::RadioAnswered, doctorStepName(report.failedStep))},
        {QStringLiteral("lostReason"),
         orNull(report.lost.has_value(), report.lost ? lostText(*report.lost) : QString())},
        {QStringLiteral("verdict"), doctorVerdict(report, portName).mid(9)},
        {QStringLiteral("exitStatus"), toInt(doctorExitCode(report))},
    };
}

// Sets up the port, runs the examination, prints the result and derives the exit status. A failed
// examination is an ordinary result here: it comes back as a finding in the report, and the
// verdict and the status both follow from it.
ExitCode runDoctor(const CliRequest& request, Console& console, const RunSettings& settings) {
    SerialCommControl port;
    port.setCommPort(request.port.number);
    port.setDevicePath(request.port.devicePath);
    DoctorSettings waits;
    // The time to wait for an answer comes from the run's watchdog setting; the other waits keep
    // the defaults of DoctorSettings.
    waits.answerWaitMs = settings.watchdogInterval;
    const QString portName = request.port.describe();
    // Left empty for JSON, so that standard output carries one JSON document with no step text
    // mixed in.
    DoctorStepDone stepDone;
    if (!request.json) {
        say(console,
            QStringLiteral("tavrel-cli doctor: %1 (nothing is written to the radio's memory, "
                           "and its block is not read)")
                .arg(portName));
        // Flushing after each step puts its text on the screen while the next one is still
        // running, which matters when a later step has to wait. Capturing the console by reference
        // is sound because it outlives this local callback.
        stepDone = [&console](DoctorStep step, const DoctorReport& report) {
            console.out << doctorStepText(step, report);
            console.out.flush();
        };
    }
    const DoctorReport report = examineLine(port, request.port.device(), waits, stepDone);
    if (request.json) {
        printJson(console, doctorJson(report, portName));
    } else {
        say(console, doctorVerdict(report, portName));
    }
    // As in the diff command, an output error comes before the result: a status about the radio
    // would mislead if its report did not get through.
    if (const ExitCode written = outputStatus(console); written != ExitCode::Ok) {
        return written;
    }
    return doctorExitCode(report);
}

namespace {

// The step order, the 16 test bytes and the status numbers are written out by hand. They have to
// be kept in step with doctorStepText, kEchoPattern and doctorExitCode, since nothing ties them
// together at compile time.
const char kDescription[] =
    "Tests the way to the radio step by step, printing each step as it runs, and stops at\n"
    "the first that fails:\n"
    "  1. the port: its device, USB identity and kernel driver, whether it opens and if\n"
    "     not why;\n"
    "  2. the line: the settings in effect after setting 19200 8N1 raw, read back from the\n"
    "     driver; the low-latency request; the adapter's latency timer; the modem lines;\n"
    "  3. the quiet line: bytes that come in with nothing sent, which the radio talking,\n"
    "     another program on the port (named when it has the port open) or a floating\n"
    "     line may send;\n"
    "  4. the cable's echo: 16 bytes that mean nothing to the radio, sent one at a time:\n"
    "     whether each comes back unchanged, and its round trip;\n"
    "  5. the radio: the handshake a read begins with, then the end byte. The echo of\n"
    "     each handshake frame is compared byte for byte as in step 4, and the radio's\n"
    "     answer is read after it however the echo came back.\n"
    "A verdict line says what is at fault and what to do. The doctor\n"
    "never writes to the radio's memory and never reads its block.\n"
    "Exit status 0 when the radio answered, 4 when the port or the cable is at fault (an\n"
    "echo of the handshake that lost or changed bytes too, whatever the radio answered), 5\n"
    "when the cable is good and the radio is not. --json prints every measurement.";

}  // namespace

// Built once, on the first call, and shared from then on. The status words describe the same
// grouping as doctorExitCode: faults up to and including the cable under Port, the radio's own
// under Radio.
const CliCommand& doctorCommand() {
    static const CliCommand command{
        .name = QStringLiteral("doctor"),
        .summary = QStringLiteral(
            "tell the PC, the adapter, the cable and the radio apart, before reading or writing"),
        .description = QString::fromUtf8(kDescription),
        .options = {portOption(),
                    jsonOption(QStringLiteral("Print every measurement as JSON, for programs."))},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("doctor")),
        .statuses = {ExitCode::Port, ExitCode::Radio},
        .statusWords =
            {
                {ExitCode::Ok, QStringLiteral("the radio answered")},
                {ExitCode::Port,
                 QStringLiteral(
                     "the PC, the adapter or the cable is at fault: the port does not open or "
                     "cannot be set, stray bytes come, or the echo is missing or wrong")},
                {ExitCode::Radio, QStringLiteral("the cable is good and the radio is not: it did "
                                                 "not answer, or answered wrongly")},
            },
        .run = runDoctor,
    };
    return command;
}

}  // namespace tavrel::cli

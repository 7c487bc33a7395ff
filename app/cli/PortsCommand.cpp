/*
 * Tries to open each COM number in turn and prints what came of it as a table, as bare names or as
 * JSON. surveyPorts does the work on the devices and fills one report per number; the formatting
 * functions read those reports and touch no port. runPorts chooses the format from the request,
 * and portsCommand gives the command line the options, texts and function that make up the
 * command.
 */
#include "PortsCommand.h"

#include <QJsonArray>

#include "CommandList.h"
#include "CommonOptions.h"
#include "ConsoleReport.h"
#include "PortDiagnosis.h"
#include "PortErrorText.h"
#include "PortMapping.h"
#include "SerialCommControl.h"

namespace tavrel::cli {

using bench::portFaultAdvice;
using bench::portFaultReason;

namespace {

using State = PortReport::State;

// A setting error counts as absent, the same as a device that is not found. Kinds without a case
// of their own become Unusable, so a new kind of error is reported as a fault and not as a free
// port.
PortReport::State stateOf(const CommError& error) {
    switch (error.kind()) {
        case CommError::Kind::NotFound:
        case CommError::Kind::BadSetting:
            return State::Absent;
        case CommError::Kind::Busy:
            return State::Busy;
        case CommError::Kind::Permission:
            return State::NoPermission;
        default:
            return State::Unusable;
    }
}

QJsonArray toArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Gives the numbers alone; the names of these processes reach a JSON reader through the worded
// reason.
QJsonArray processIds(const QList<ProcessRef>& processes) {
    QJsonArray pids;
    for (const ProcessRef& process : processes) {
        pids.append(process.pid);
    }
    return pids;
}

}  // namespace

// The JSON output uses these words as its "state" values as well as the table, so changing one
// changes what programs read.
QString stateText(PortReport::State state) {
    switch (state) {
        case State::Absent:
            return QStringLiteral("absent");
        case State::Free:
            return QStringLiteral("free");
        case State::Busy:
            return QStringLiteral("busy");
        case State::NoPermission:
            return QStringLiteral("no permission");
        case State::Unusable:
            return QStringLiteral("unusable");
    }
    return {};
}

// Gives one report for each number from kFirstPort to kLastPort, in that order and whether or not
// a device exists. The formatting functions rely on this to count the numbers without a device.
std::vector<PortReport> surveyPorts(const PortInventory& inventory, const PortNaming& naming) {
    std::vector<PortReport> reports;
    // One probe serves all the numbers, so a port that opened must be closed before the next
    // number is set.
    SerialCommControl probe(SerialCommControl::OpenPurpose::Probe, naming);
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        // A new report each time round keeps the fault, reason and advice of one number from
        // showing up under the next.
        PortReport report;
        report.number = n;
        report.name = portName(n);
        report.device = naming.deviceName(n);
        report.usb = inventory.usbIdentity(report.device);
        report.stableNames = inventory.stableNames(report.device);
        // The errors are caught inside the loop, so a port that fails is recorded and the survey
        // goes on with the next number.
        try {
            probe.setCommPort(n);
            probe.setPortOpen(true);
            probe.setPortOpen(false);
            // Reached once the port has both opened and closed; a CommError from either step is
            // reported as the port's fault.
            report.state = State::Free;
        } catch (const CommError& error) {
            report.state = stateOf(error);
            report.fault = error.fault();
            report.reason = portFaultReason(report.fault);
            // An absent number keeps its reason but gets no advice. The advice is written for
            // several lines, and simplified() turns its line breaks and indents into single spaces
            // so that it fits on one line of the table.
            if (report.state != State::Absent) {
                report.advice = portFaultAdvice(report.fault).simplified();
            }
        }
        reports.push_back(report);
    }
    return reports;
}

// Writes a line for each number that has something to show, with its USB identity, stable names
// and advice indented below, and counts the others for the closing line.
QString formatPortTable(const std::vector<PortReport>& reports) {
    QString text;
    int withoutDevice = 0;
    for (const PortReport& report : reports) {
        // A number whose node does not exist is only counted; one whose node exists but
        // answers nothing (a serial port without its chip) is shown.
        if (report.state == State::Absent && !report.fault.nodeExists) {
            ++withoutDevice;
            continue;
        }
        // A number that maps to no device name has nothing to show and is counted with those
        // without a device.
        if (report.device.isEmpty()) {
            ++withoutDevice;
            continue;
        }
        // The negative widths pad on the right, which lines up the columns: "COM1" is filled to 5
        // characters and "/dev/ttyS0" to 14. A longer name is not cut, it only pushes the rest of
        // its line along.
        QString line = QStringLiteral("%1  %2  %3")
                           .arg(report.name, -5)
                           .arg(report.device, -14)
                           .arg(stateText(report.state));
        if (!report.reason.isEmpty()) {
            line += QStringLiteral(": ") + report.reason;
        }
        text += line + QLatin1Char('\n');
        if (report.usb.known()) {
            // Drops the first line of the tool tip and joins the rest with commas: the lines A, B
            // and C become "B, C".
            text += QStringLiteral("       USB: ") +
                    portToolTip(report.device, report.usb)
                        .section(QLatin1Char('\n'), 1)
                        .replace(QLatin1Char('\n'), QStringLiteral(", ")) +
                    QLatin1Char('\n');
        }
        for (const QString& name : report.stableNames.byId) {
            text += QStringLiteral("       by-id:   ") + name + QLatin1Char('\n');
        }
        for (const QString& name : report.stableNames.byPath) {
            text += QStringLiteral("       by-path: ") + name + QLatin1Char('\n');
        }
        if (!report.advice.isEmpty()) {
            text += QStringLiteral("       ") + report.advice + QLatin1Char('\n');
        }
    }
    // Nothing was added to the table, so one sentence takes its place. An empty list of reports
    // ends here too, as 0 equals 0.
    if (withoutDevice == static_cast<int>(reports.size())) {
        return QStringLiteral("No serial device for any of %1..%2.\n")
            .arg(portName(kFirstPort), portName(kLastPort));
    }
    if (withoutDevice > 0) {
        text += QStringLiteral("%1 other numbers have no device.\n").arg(withoutDevice);
    }
    return text;
}

// Busy, forbidden and unusable ports are listed as well as free ones, because their devices exist.
// The test is on the state alone, so a number reported as Absent is left out even if its node
// exists, though the table shows it.
QString formatPortNames(const std::vector<PortReport>& reports) {
    QString text;
    for (const PortReport& report : reports) {
        if (report.state != PortReport::State::Absent) {
            text += report.name + QLatin1Char('\n');
        }
    }
    return text;
}

// A default QJsonValue is null, so the "usb" key stays in each port's object and a reader need not
// test whether it is there.
QJsonValue usbToJson(const UsbIdentity& usb) {
    if (!usb.known()) {
        return QJsonValue();
    }
    return QJsonObject{{QStringLiteral("manufacturer"), usb.manufacturer},
                       {QStringLiteral("product"), usb.product},
                       {QStringLiteral("serialNumber"), usb.serialNumber},
                       {QStringLiteral("vidPid"), usb.vidPid()}};
}

// Keeps the numbers without a device, unlike the table. "opens" is derived from the state, so the
// two cannot disagree.
QJsonObject portsToJson(const std::vector<PortReport>& reports) {
    QJsonArray ports;
    for (const PortReport& report : reports) {
        QJsonObject port{
            {QStringLiteral("number"), report.number},
            {QStringLiteral("name"), report.name},
            {QStringLiteral("device"), report.device},
            {QStringLiteral("state"), stateText(report.state)},
            {QStringLiteral("opens"), report.state == State::Free},
            {QStringLiteral("reason"), report.reason},
            {QStringLiteral("advice"), report.advice},
            {QStringLiteral("holderPid"), report.fault.holder.process.pid},
            {QStringLiteral("holderProcess"), report.fault.holder.process.name},
            {QStringLiteral("lockFile"), report.fault.holder.lockFile},
            {QStringLiteral("alsoOpenIn"), processIds(report.fault.alsoOpenIn)},
            {QStringLiteral("byId"), toArray(report.stableNames.byId)},
            {QStringLiteral("byPath"), toArray(report.stableNames.byPath)},
        };
        port.insert(QStringLiteral("usb"), usbToJson(report.usb));
        ports.append(port);
    }
    return QJsonObject{{QStringLiteral("ports"), ports}};
}

namespace {

const char kDescription[] =
    "Lists the devices that the COM numbers stand for: whether each can be opened now and if\n"
    "not why (no permission and how to get it, busy and by which process where the system\n"
    "tells), the USB identity of adapters (maker, product, serial number, VID:PID) and the\n"
    "stable names under /dev/serial/by-id and by-path that lead to them, which PORT also\n"
    "takes. Nothing is changed on any port.";

ExitCode runPorts(const CliRequest& request, Console& console, const RunSettings&) {
    // Refused before the survey, so a wrong call opens no port.
    if (request.names && request.json) {
        return fail(console, ExitCode::Usage, QStringLiteral("--json or --names, not both"));
    }
    const std::vector<PortReport> reports = surveyPorts(PortInventory::scan());
    if (request.names) {
        console.out << formatPortNames(reports);
    } else if (request.json) {
        printJson(console, portsToJson(reports));
    } else {
        console.out << formatPortTable(reports);
    }
    // The exit code comes from the output and not from the ports: a list of busy or absent ports
    // is still a success if it could be written.
    return outputStatus(console);
}

}  // namespace

const CliCommand& portsCommand() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // good. The named fields must stay in the order in which CliCommand declares them, or this
    // does not compile.
    static const CliCommand command{
        .name = QStringLiteral("ports"),
        .usage = {usage::optional({usage::choice(
            {usage::option(QStringLiteral("json")), usage::option(QStringLiteral("names"))})})},
        .summary = QStringLiteral("list the serial ports and whether each opens now"),
        .description = QString::fromUtf8(kDescription),
        .options = {jsonOption(QStringLiteral("Print the list as JSON, for programs.")),
                    flagOption(QCommandLineOption(
                                   QStringLiteral("names"),
                                   QStringLiteral("Print only the names of the numbers whose "
                                                  "device exists, one a line, for scripts and "
                                                  "the shell's completion.")),
                               &CliRequest::names)},
        .arguments = {},
        .takeArguments = noFile(QStringLiteral("ports")),
        .statuses = {},
        .run = runPorts,
    };
    return command;
}

}  // namespace tavrel::cli

/*
 * Turns the window's command line into the port to start on, the report switch, or a call for help
 * or the version. parseWindowOptions walks the arguments from left to right and hands the PORT of
 * --port to windowPortNumber, which gives its number or fills error. leftoverArgumentError walks a
 * second list, what Qt left, and steps over what the first pass took, so both must agree on how
 * --port is spelled and how many arguments it uses.
 */
#include "WindowOptions.h"

#include <QRegularExpression>

namespace tavrel {

namespace {

const QString kPortOption = QStringLiteral("--port");

}  // namespace

std::optional<int> windowPortNumber(const QString& port, const PortNaming& naming, QString& error) {
    // Compiled once, at the first call. At most three digits match, so toInt cannot overflow, and
    // leading zeros pass: COM007 gives 7. COM0 matches and gets the range message, while COM1000
    // does not match and is refused further down as neither a number nor a path.
    static const QRegularExpression comPattern(
        QStringLiteral("^%1([0-9]{1,3})$").arg(QLatin1String(kPortNamePrefix)),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = comPattern.match(port); match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (!isPortNumber(number)) {
            error = QStringLiteral("--port %1: the number must be %2 to %3")
                        .arg(port)
                        .arg(kFirstPort)
                        .arg(kLastPort);
            return std::nullopt;
        }
        return number;
    }
    if (!port.contains(QLatin1Char('/')) && !port.contains(QLatin1Char('\\'))) {
        // One arg call puts in the three values together, so a % typed in port is not taken for a
        // placeholder.
        error = QStringLiteral(
                    "--port \"%1\" is neither %2..%3 nor a device path such as "
                    "/dev/ttyUSB0")
                    .arg(port, portName(kFirstPort), portName(kLastPort));
        return std::nullopt;
    }
    if (const std::optional<int> number = portNumberOf(port, naming)) {
        return number;
    }
    // The window opens port numbers only: a device without one cannot be used there.
    error = QStringLiteral(
                "--port %1: no port number %2..%3 leads to this device; give it one "
                "with %4=COMn=%1")
                .arg(port, portName(kFirstPort), portName(kLastPort),
                     QLatin1String(kPortDevicesVariable));
    return std::nullopt;
}

std::optional<WindowOptions> parseWindowOptions(const QStringList& arguments,
                                                const PortNaming& naming, QString& error) {
    WindowOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Later arguments stay unread: --help --port x answers with help, but --port x --help
        // fails on x.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.answer = WindowOptions::Answer::Help;
            return options;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            options.answer = WindowOptions::Answer::Version;
            return options;
        }
        if (argument == QLatin1String("--report")) {
            options.report = true;
            continue;
        }
        QString port;
        if (argument == kPortOption) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral(
                            "--port needs a PORT: %1..%2, or a device one of them "
                            "leads to")
                            .arg(portName(kFirstPort), portName(kLastPort));
                return std::nullopt;
            }
            // Moving i on keeps the PORT from being read as an argument of its own: in --port
            // --help the second word is a PORT, and is refused.
            port = arguments[++i];
        } else if (argument.startsWith(kPortOption + QLatin1Char('='))) {
            port = argument.mid(kPortOption.size() + 1);
        } else {
            continue;  // Qt's, or nobody's
        }
        // Tested before the second PORT is looked at, so naming the same port twice is an error
        // too.
        if (options.port) {
            error = QStringLiteral("--port is given twice");
            return std::nullopt;
        }
        const std::optional<int> number = windowPortNumber(port, naming, error);
        if (!number) {
            return std::nullopt;
        }
        options.port = number;
    }
    return options;
}

std::optional<QString> leftoverArgumentError(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--report") ||
            argument.startsWith(kPortOption + QLatin1Char('='))) {
            continue;
        }
        if (argument == kPortOption) {
            ++i;  // its PORT, taken before
            continue;
        }
        if (argument.startsWith(QLatin1Char('-'))) {
            return QStringLiteral("unknown option \"%1\"").arg(argument);
        }
        return QStringLiteral("unexpected argument \"%1\"").arg(argument);
    }
    return std::nullopt;
}

}  // namespace tavrel

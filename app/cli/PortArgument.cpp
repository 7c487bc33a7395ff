/*
 * Turns the PORT text of a command line into a PortArgument and words it again for opening, for
 * messages and for a shell. A non-empty devicePath marks a path; otherwise the number counts and
 * the port mapping supplies the device.
 */
#include "PortArgument.h"

#include <QRegularExpression>

#include "ConsoleReport.h"
#include "PortInfo.h"
#include "PortMapping.h"

namespace tavrel::cli {

QString PortArgument::device() const {
    return isDevicePath() ? devicePath : portDeviceName(number);
}

QString PortArgument::describe() const {
    if (isDevicePath()) {
        return devicePath;
    }
    const QString name = portName(number);
    const QString mapped = portDeviceName(number);
    // The device is added in brackets only when the mapping gives one that differs from the port's
    // name.
    return mapped.isEmpty() || mapped == name
               ? name
               : name + QStringLiteral(" (") + mapped + QLatin1Char(')');
}

QString PortArgument::typed() const {
    return isDevicePath() ? quoted(devicePath) : portName(number);
}

std::optional<PortArgument> parsePortArgument(const QString& text, QString& error) {
    // Three digits are let through so that COM100 gets the message with the allowed range; COM1000
    // does not match and ends in the last error.
    static const QRegularExpression comPattern(
        QStringLiteral("^%1([0-9]{1,3})$").arg(QLatin1String(kPortNamePrefix)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPattern.match(text);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (!isPortNumber(number)) {
            error = QStringLiteral("port %1: the number must be %2 to %3")
                        .arg(text)
                        .arg(kFirstPort)
                        .arg(kLastPort);
            return std::nullopt;
        }
        PortArgument port;
        port.number = static_cast<std::int16_t>(number);
        return port;
    }
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))) {
        // number keeps its default of 1 here.
        PortArgument port;
        port.devicePath = expandStableName(text);
        return port;
    }
    error = QStringLiteral("port \"%1\" is neither %2..%3 nor a device path such as /dev/ttyUSB0")
                .arg(text, portName(kFirstPort), portName(kLastPort));
    return std::nullopt;
}

}  // namespace tavrel::cli

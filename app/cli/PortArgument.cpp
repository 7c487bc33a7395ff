#include "PortArgument.h"

#include <QRegularExpression>

#include "PortMapping.h"

namespace tavrel::cli {

namespace {
constexpr int kFirstPort = 1;
constexpr int kLastPort = 99;
}  // namespace

QString PortArgument::device() const {
    return isDevicePath() ? devicePath : portDeviceName(number);
}

QString PortArgument::describe() const {
    if (isDevicePath()) {
        return devicePath;
    }
    const QString name = QStringLiteral("COM") + QString::number(number);
    const QString mapped = portDeviceName(number);
    return mapped.isEmpty() || mapped == name
               ? name
               : name + QStringLiteral(" (") + mapped + QLatin1Char(')');
}

std::optional<PortArgument> parsePortArgument(const QString& text, QString& error) {
    static const QRegularExpression comPattern(QStringLiteral("^COM([0-9]{1,3})$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPattern.match(text);
    if (match.hasMatch()) {
        const int number = match.captured(1).toInt();
        if (number < kFirstPort || number > kLastPort) {
            error = QStringLiteral("port %1: the number must be 1 to 99").arg(text);
            return std::nullopt;
        }
        PortArgument port;
        port.number = static_cast<std::int16_t>(number);
        return port;
    }
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))) {
        PortArgument port;
        port.devicePath = text;
        return port;
    }
    error = QStringLiteral(
                "port \"%1\" is neither COM1..COM99 nor a device path such as "
                "/dev/ttyUSB0")
                .arg(text);
    return std::nullopt;
}

}  // namespace tavrel::cli

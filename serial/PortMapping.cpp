#include "PortMapping.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <mutex>

#include "PortInfo.h"

namespace tavrel {

namespace {

#ifndef Q_OS_WIN
// Groups of 32 numbers per kind of device; the last group holds only three.
struct Group {
    // Inclusive at both ends; the device index counts from first, so 40 in 33-64 gives
    // /dev/ttyUSB7.
    int first;
    int last;
    const char* prefix;
};
// The ranges must leave no gap: a valid number outside them all would get an empty name.
constexpr Group kGroups[] = {
    {1, 32, "/dev/ttyS"},
    {33, 64, "/dev/ttyUSB"},
    {65, 96, "/dev/ttyACM"},
    {97, kLastPort, "/dev/ttyAMA"},
};
#endif

QString fixedDeviceName(int number) {
    if (!isPortNumber(number)) {
        return {};
    }
#ifdef Q_OS_WIN
    return portName(number);
#else
    for (const Group& group : kGroups) {
        if (number >= group.first && number <= group.last) {
            return QString::fromLatin1(group.prefix) + QString::number(number - group.first);
        }
    }
    return {};
#endif
}

// Two names of one file on the same footing: absolute, without "." and "..". No file is looked at.
QString cleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Warns once for each value with ignored entries: the value is read wherever a number's device
// is asked, many times a run, and the technician needs to be told once.
void warnIgnored(const QString& value, const QStringList& ignored) {
    static std::mutex lock;
    static QString warned;
    const std::lock_guard<std::mutex> guard(lock);
    if (ignored.isEmpty() || value == warned) {
        return;
    }
    warned = value;
    std::fprintf(stderr, "%s: ignored %s\n", kPortDevicesVariable,
                 ignored.join(QStringLiteral("; ")).toLocal8Bit().constData());
    std::fflush(stderr);
}

QString fixedMappingSummary() {
#ifdef Q_OS_WIN
    return {};
#else
    QStringList parts;
    for (const Group& group : kGroups) {
        parts << QStringLiteral("%1-%2 %3%4-%5")
                     .arg(portName(group.first))
                     .arg(group.last)
                     .arg(QLatin1String(group.prefix))
                     .arg(0)
                     .arg(group.last - group.first);
    }
    parts.first().replace(QLatin1Char(' '), QStringLiteral(" are "));
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
#endif
}

}  // namespace

QString portName(int number) { return QLatin1String(kPortNamePrefix) + QString::number(number); }

PortDevices parsePortDevices(const QString& value) {
    static const QRegularExpression entryPattern(
        QStringLiteral("^%1([0-9]{1,3})=(.*)$").arg(QLatin1String(kPortNamePrefix)),
        QRegularExpression::CaseInsensitiveOption);
    PortDevices result;
    std::map<QString, int> numberOfDevice;  // by clean path
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty()) {
            continue;  // "a,,b" and a trailing comma say nothing wrong
        }
        const QString quoted = QLatin1Char('"') + entry + QLatin1Char('"');
        const QRegularExpressionMatch match = entryPattern.match(entry);
        if (!match.hasMatch()) {
            result.ignored << quoted + QStringLiteral(" (not COMn=PATH)");
            continue;
        }
        const int number = match.captured(1).toInt();
        const QString device = match.captured(2).trimmed();
        if (!isPortNumber(number)) {
            result.ignored << quoted + QStringLiteral(" (the number must be %1 to %2)")
                                           .arg(kFirstPort)
                                           .arg(kLastPort);
        } else if (device.isEmpty()) {
            result.ignored << quoted + QStringLiteral(" (no device)");
        } else if (result.devices.count(number) != 0) {
            result.ignored << quoted +
                                  QStringLiteral(" (%1 is given already)").arg(portName(number));
        } else if (const auto known = numberOfDevice.find(cleanPath(device));
                   known != numberOfDevice.end()) {
            result.ignored << quoted + QStringLiteral(" (%1 is given to %2 already)")
                                           .arg(device, portName(known->second));
        } else {
            result.devices.emplace(number, device);
            numberOfDevice.emplace(cleanPath(device), number);
        }
    }
    return result;
}

PortDevices environmentPortDevices() {
    const QString value = qEnvironmentVariable(kPortDevicesVariable);
    PortDevices devices = parsePortDevices(value);
    warnIgnored(value, devices.ignored);
    return devices;
}

QString portDeviceName(int number) {
    if (!isPortNumber(number)) {
        return {};
    }
    const PortDevices entries = environmentPortDevices();
    if (const auto entry = entries.devices.find(number); entry != entries.devices.end()) {
        return entry->second;
    }
    return fixedDeviceName(number);
}

QString portMappingSummary() {
    QStringList entries;
    for (const auto& [number, device] : environmentPortDevices().devices) {
        entries << portName(number) + QStringLiteral(" is ") + device;
    }
    const QString fixed = fixedMappingSummary();
    if (entries.isEmpty()) {
        return fixed;
    }
    const QString given = QStringLiteral("by %1 ").arg(QLatin1String(kPortDevicesVariable)) +
                          entries.join(QStringLiteral(", "));
    return fixed.isEmpty() ? given : fixed + QStringLiteral("; ") + given;
}

std::optional<int> portNumberOf(const QString& device, const PortNaming& naming) {
    const QString named = expandStableName(device.trimmed());
    if (named.isEmpty()) {
        return std::nullopt;
    }
    // The same name first, without looking at any file: a device that is not there now (an
    // adapter unplugged) still has its number.
    const QString clean = cleanPath(named);
    for (int number = kFirstPort; number <= kLastPort; ++number) {
        const QString mapped = naming.deviceName(number);
        if (!mapped.isEmpty() && (mapped == named || cleanPath(mapped) == clean)) {
            return number;
        }
    }
    const QString canonical = QFileInfo(named).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;  // not there, and no number names it
    }
    for (int number = kFirstPort; number <= kLastPort; ++number) {
        const QString mapped = naming.deviceName(number);
        if (!mapped.isEmpty() && QFileInfo(mapped).canonicalFilePath() == canonical) {
            return number;
        }
    }
    return std::nullopt;
}

QStringList systemStableNameDirectories() {
    return {QStringLiteral("/dev/serial/by-id"), QStringLiteral("/dev/serial/by-path")};
}

}  // namespace tavrel

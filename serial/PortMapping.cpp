/*
 * Turns port numbers into device paths through one table of number ranges, which also feeds the
 * help text, so an edit to the table changes both; on Windows the port name itself is the device.
 */
#include "PortMapping.h"

#include <QStringList>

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

}  // namespace

QString portName(int number) { return QLatin1String(kPortNamePrefix) + QString::number(number); }

QString portDeviceName(int number) { return fixedDeviceName(number); }

QString portMappingSummary() {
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
    // Replaces every space in the first part, which holds just one: "COM1-32 are /dev/ttyS0-31". A
    // prefix with a space would break this.
    parts.first().replace(QLatin1Char(' '), QStringLiteral(" are "));
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
#endif
}

QStringList systemStableNameDirectories() {
    return {QStringLiteral("/dev/serial/by-id"), QStringLiteral("/dev/serial/by-path")};
}

}  // namespace tavrel

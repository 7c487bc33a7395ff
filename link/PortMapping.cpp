/*
 * Turns a port number into a device name, through the fixed table or through a replacement
 * function that is looked up anew on each call, so setting or resetting it takes effect from the
 * next call.
 */
#include "PortMapping.h"

#include <utility>

namespace tavrel {

namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 99;

std::function<QString(int)>& testMapping() {
    static std::function<QString(int)> mapping;
    return mapping;
}

QString fixedDeviceName(int number) {
    if (number < kFirstPort || number > kLastPort) {
        return {};
    }
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    // Groups of 32 numbers per kind of device; the last group holds only three.
    struct Group {
        int first;
        const char* prefix;
    };
    static constexpr Group kGroups[] = {
        {97, "/dev/ttyAMA"},
        {65, "/dev/ttyACM"},
        {33, "/dev/ttyUSB"},
        {1, "/dev/ttyS"},
    };
    // The groups run from the highest first number down, so the first match is the right one: 40
    // is below 97 and 65, matches 33 and gives /dev/ttyUSB7.
    for (const Group& group : kGroups) {
        if (number >= group.first) {
            return QString::fromLatin1(group.prefix) + QString::number(number - group.first);
        }
    }
    return {};
#endif
}

}  // namespace

QString portDeviceName(int number) {
    const auto& mapping = testMapping();
    // A replacement mapping also gets numbers outside 1 to 99, as only fixedDeviceName checks the
    // range.
    return mapping ? mapping(number) : fixedDeviceName(number);
}

void setPortMappingForTests(std::function<QString(int)> mapping) {
    testMapping() = std::move(mapping);
}

void resetPortMappingForTests() { testMapping() = nullptr; }

}  // namespace tavrel

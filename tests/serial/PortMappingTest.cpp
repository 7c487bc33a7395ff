/*
 * Checks how a COM number becomes a device name, first through a table of numbers for the platform
 * being built, then through the helpers around it. The table is chosen at compile time, so one
 * build runs either the Windows rows or the Unix ones against the same test body. The last test
 * compares a default PortNaming with the fixed mapping, then swaps in other lookups to show that
 * these change only their own object.
 */
#include <gtest/gtest.h>

#include "CaseNames.h"
#include "PortMapping.h"
#include "SerialTestSupport.h"

namespace tavrel {
namespace {

struct MappingCase {
    int number;
    const char* device;  // "" for none
};

class PortMappingTable : public ::testing::TestWithParam<MappingCase> {};

const auto kByNumber =
    tavrel::test::namedBy([](const MappingCase& c) { return "COM" + std::to_string(c.number); });

// QString compares null and empty as equal, so a row with no device accepts either.
TEST_P(PortMappingTable, MapsTheNumberToItsFixedDevice) {
    const MappingCase& c = GetParam();
    EXPECT_EQ(portDeviceName(c.number), QString::fromLatin1(c.device)) << "COM" << c.number;
}

#ifdef Q_OS_WIN
INSTANTIATE_TEST_SUITE_P(Windows, PortMappingTable,
                         ::testing::Values(MappingCase{1, "COM1"}, MappingCase{12, "COM12"},
                                           MappingCase{99, "COM99"}, MappingCase{0, ""},
                                           MappingCase{100, ""}),
                         kByNumber);
#else
// Within a group the index is the number less the group's first number: 64 - 33 = 31 gives
// ttyUSB31, and 99 - 97 = 2 gives ttyAMA2.
INSTANTIATE_TEST_SUITE_P(
    Unix, PortMappingTable,
    ::testing::Values(
        // Each group's first and last number, and the numbers just outside the range.
        MappingCase{1, "/dev/ttyS0"}, MappingCase{2, "/dev/ttyS1"}, MappingCase{32, "/dev/ttyS31"},
        MappingCase{33, "/dev/ttyUSB0"}, MappingCase{64, "/dev/ttyUSB31"},
        MappingCase{65, "/dev/ttyACM0"}, MappingCase{96, "/dev/ttyACM31"},
        MappingCase{97, "/dev/ttyAMA0"}, MappingCase{99, "/dev/ttyAMA2"}, MappingCase{0, ""},
        MappingCase{-1, ""}, MappingCase{100, ""}, MappingCase{32767, ""}, MappingCase{-32768, ""}),
    kByNumber);
#endif

// Both ends of the range are inclusive. The summary is compared word for word, so a change to the
// Unix groups must change this text too.
TEST(PortMapping, NamesAndTheRangeAreThoseOfTheWindow) {
    EXPECT_EQ(portName(1), QStringLiteral("COM1"));
    EXPECT_EQ(portName(12), QStringLiteral("COM12"));
    EXPECT_TRUE(isPortNumber(kFirstPort));
    EXPECT_TRUE(isPortNumber(kLastPort));
    EXPECT_FALSE(isPortNumber(kFirstPort - 1));
    EXPECT_FALSE(isPortNumber(kLastPort + 1));
#ifndef Q_OS_WIN
    EXPECT_EQ(portMappingSummary(),
              QStringLiteral("COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 "
                             "/dev/ttyACM0-31 and COM97-99 /dev/ttyAMA0-2"));
#endif
}

TEST(PortMapping, TheSystemsNamingIsTheFixedMappingAndAnotherLeadsElsewhere) {
    const PortNaming system;
    // 0 and 100 are in the list so that the two also agree on numbers without a device.
    for (int number : {1, 5, 40, 99, 0, 100}) {
        EXPECT_EQ(system.deviceName(number), portDeviceName(number)) << "COM" << number;
    }
    EXPECT_EQ(system.stableNameDirectories, systemStableNameDirectories());
#ifndef Q_OS_WIN
    // The list comparison includes order: by-id comes before by-path.
    EXPECT_EQ(systemStableNameDirectories(),
              QStringList({QStringLiteral("/dev/serial/by-id"),
                           QStringLiteral("/dev/serial/by-path")}));
#endif

    const PortNaming bench = test::namedPort(5, QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(bench.deviceName(5), QStringLiteral("/dev/pts/9"));
    // Number 1 has a fixed device, but this naming knows only 5 and does not fall back to the
    // fixed mapping.
    EXPECT_EQ(bench.deviceName(1), QString());
    PortNaming none;
    none.deviceOf = nullptr;  // no function: no number has a device
    EXPECT_EQ(none.deviceName(5), QString());
#ifndef Q_OS_WIN
    EXPECT_EQ(portDeviceName(5), QStringLiteral("/dev/ttyS4"));  // the fixed mapping stays
#endif
}

}  // namespace
}  // namespace tavrel

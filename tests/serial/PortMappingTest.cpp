/*
 * Checks the translation between COM numbers and device paths in both directions. Parameterised
 * tables cover the fixed mapping and the parsing of a TAVREL_PORT_DEVICES value; plain tests then
 * set that variable through a scoped guard and look at what the lookups, the reverse lookup and
 * the summary make of it. The reverse lookup is also run on a temporary folder of ordinary files
 * and symbolic links, with a PortNaming of its own, so no real port is needed. The environment is
 * shared by the whole process: the fixed-mapping expectations hold while the variable has no entry
 * for the numbers they ask about.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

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

// Labels a case by its port number, the value in which the cases of one table differ.
const auto kByNumber =
    tavrel::test::namedBy([](const MappingCase& c) { return "COM" + std::to_string(c.number); });

TEST_P(PortMappingTable, MapsTheNumberToItsFixedDevice) {
    const MappingCase& c = GetParam();
    // An empty and a null QString compare equal, so a case with "" accepts either as "no device".
    EXPECT_EQ(portDeviceName(c.number), QString::fromLatin1(c.device)) << "COM" << c.number;
}

#ifdef Q_OS_WIN
INSTANTIATE_TEST_SUITE_P(Windows, PortMappingTable,
                         ::testing::Values(MappingCase{1, "COM1"}, MappingCase{12, "COM12"},
                                           MappingCase{99, "COM99"}, MappingCase{0, ""},
                                           MappingCase{100, ""}),
                         kByNumber);
#else
// The device index counts from the start of its group: 64 is the 32nd number from 33, hence
// ttyUSB31. The last group stops at 99 and so has three devices where the others have 32. The two
// large values are the ends of a signed 16-bit integer and must give no device, like 0 and 100.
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

// Both ends of the range belong to it, so the numbers one step outside are tested as well.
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
    // 0 and 100 are in the list so that a default PortNaming is held to the empty answer outside
    // the range too.
    for (int number : {1, 5, 40, 99, 0, 100}) {
        EXPECT_EQ(system.deviceName(number), portDeviceName(number)) << "COM" << number;
    }
    EXPECT_EQ(system.stableNameDirectories, systemStableNameDirectories());
#ifndef Q_OS_WIN
    EXPECT_EQ(systemStableNameDirectories(), QStringList({QStringLiteral("/dev/serial/by-id"),
                                                          QStringLiteral("/dev/serial/by-path")}));
#endif

    // A naming made for one port knows that port alone; COM1 gets nothing from it, with no
    // fallback to the fixed mapping.
    const PortNaming bench = test::namedPort(5, QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(bench.deviceName(5), QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(bench.deviceName(1), QString());
    PortNaming none;
    none.deviceOf = nullptr;  // no function: no number has a device
    EXPECT_EQ(none.deviceName(5), QString());
#ifndef Q_OS_WIN
    EXPECT_EQ(portDeviceName(5), QStringLiteral("/dev/ttyS4"));  // the fixed mapping stays
#endif
}

// ---- Devices outside the fixed mapping: TAVREL_PORT_DEVICES ----

struct DevicesCase {
    const char* value;
    // Compared as a whole map, so an entry too many fails the case just as a missing one does.
    std::map<int, QString> devices;
    // Blank pieces between commas are not counted: " , ," expects 0.
    int ignored;  // entries ignored, each named in the warning
};

class PortDevicesTable : public ::testing::TestWithParam<DevicesCase> {};

TEST_P(PortDevicesTable, TakesWellFormedEntriesAndIgnoresTheRest) {
    const DevicesCase& c = GetParam();
    const PortDevices read = parsePortDevices(QString::fromUtf8(c.value));
    EXPECT_EQ(read.devices, c.devices);
    EXPECT_EQ(read.ignored.size(), c.ignored)
        << read.ignored.join(QStringLiteral("; ")).toStdString();
}

QString dev(const char* path) { return QString::fromLatin1(path); }

// The cases also pin down what is tolerated: any letter case in "COM", leading zeros in the
// number, blanks around an entry. Two spellings of one path count as one device, so /dev/./a is
// refused after /dev/a, yet a path that is accepted stays as written: "./pty" does not become
// "pty".
INSTANTIATE_TEST_SUITE_P(
    Values, PortDevicesTable,
    ::testing::Values(
        DevicesCase{"", {}, 0}, DevicesCase{" , ,", {}, 0},
        DevicesCase{"COM5=/dev/rfcomm0", {{5, dev("/dev/rfcomm0")}}, 0},
        DevicesCase{"com7=/dev/pts/3, Com99=/tmp/radio ,COM1=./pty",
                    {{1, dev("./pty")}, {7, dev("/dev/pts/3")}, {99, dev("/tmp/radio")}},
                    0},
        DevicesCase{"COM05=/dev/x", {{5, dev("/dev/x")}}, 0},
        // A path may hold '=' after the first.
        DevicesCase{"COM2=/tmp/a=b", {{2, dev("/tmp/a=b")}}, 0},
        // Malformed entries are ignored, the good ones beside them stand.
        DevicesCase{"COM0=/dev/x,COM100=/dev/y,COM5=/dev/ok", {{5, dev("/dev/ok")}}, 2},
        DevicesCase{"COM5,COM=/dev/x,5=/dev/y,/dev/z,COMx=/dev/w", {}, 5},
        DevicesCase{"COM5=,COM6= ", {}, 2}, DevicesCase{"COM-1=/dev/x,COM1.5=/dev/y", {}, 2},
        // A second entry for a number, and a second number for a device: the first stands.
        DevicesCase{"COM5=/dev/a,COM5=/dev/b", {{5, dev("/dev/a")}}, 1},
        DevicesCase{"COM5=/dev/a,COM6=/dev/./a", {{5, dev("/dev/a")}}, 1}),
    tavrel::test::namedBy([](const DevicesCase& c) { return std::string(c.value); }));

/** TAVREL_PORT_DEVICES holds value while it lives; then what it held before. */
class PortDevicesVariable {
public:
    // The old state is saved in the initialisers, before the body overwrites it. qgetenv returns
    // an empty array both for an unset variable and for an empty one, so had_ is needed to tell
    // them apart.
    explicit PortDevicesVariable(const QString& value)
        : had_(qEnvironmentVariableIsSet(kPortDevicesVariable)),
          before_(qgetenv(kPortDevicesVariable)) {
        qputenv(kPortDevicesVariable, value.toLocal8Bit());
    }
    ~PortDevicesVariable() {
        if (had_) {
            qputenv(kPortDevicesVariable, before_);
        } else {
            // Setting an empty value here would leave the variable present where it was absent
            // before.
            qunsetenv(kPortDevicesVariable);
        }
    }
    // A copy would restore the old value a second time, possibly while another guard's value is
    // meant to be in effect.
    PortDevicesVariable(const PortDevicesVariable&) = delete;
    PortDevicesVariable& operator=(const PortDevicesVariable&) = delete;

private:
    bool had_;
    QByteArray before_;
};

TEST(PortDevicesVariable, OverridesTheFixedDeviceOfItsNumbersWhereverADeviceIsAsked) {
    // Must stay a named object: a temporary would put the old value back at the end of this
    // statement, before the expectations run.
    const PortDevicesVariable variable(
        QStringLiteral("COM5=/tmp/tavrel-test/rfcomm0,COM40=/tmp/tavrel-test/pty"));
    EXPECT_EQ(portDeviceName(5), QStringLiteral("/tmp/tavrel-test/rfcomm0"));
    EXPECT_EQ(portDeviceName(40), QStringLiteral("/tmp/tavrel-test/pty"));
    EXPECT_EQ(PortNaming{}.deviceName(5), QStringLiteral("/tmp/tavrel-test/rfcomm0"));
    EXPECT_EQ(environmentPortDevices().devices.size(), 2U);
    // The override does not widen the range; numbers outside it still have no device.
    EXPECT_EQ(portDeviceName(0), QString());
    EXPECT_EQ(portDeviceName(100), QString());
    // The reverse, by the entry's path alone.
    EXPECT_EQ(portNumberOf(QStringLiteral("/tmp/tavrel-test/pty")), 40);
#ifndef Q_OS_WIN
    EXPECT_EQ(portDeviceName(6), QStringLiteral("/dev/ttyS5"));  // other numbers as fixed
    EXPECT_EQ(portMappingSummary(),
              QStringLiteral("COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 "
                             "/dev/ttyACM0-31 and COM97-99 /dev/ttyAMA0-2; by "
                             "TAVREL_PORT_DEVICES COM5 is /tmp/tavrel-test/rfcomm0, COM40 is "
                             "/tmp/tavrel-test/pty"));
#endif
}

TEST(PortDevicesVariable, AMalformedValueLeavesTheFixedMapping) {
    // One entry is out of range and the other has no '=', so both count as ignored and no override
    // remains.
    const PortDevicesVariable variable(QStringLiteral("COM0=/dev/x,rubbish"));
    EXPECT_TRUE(environmentPortDevices().devices.empty());
    EXPECT_EQ(environmentPortDevices().ignored.size(), 2);
#ifndef Q_OS_WIN
    EXPECT_EQ(portDeviceName(1), QStringLiteral("/dev/ttyS0"));
    // The summary names the variable when an override is in effect, so its absence shows that none
    // was taken.
    EXPECT_FALSE(portMappingSummary().contains(QLatin1String(kPortDevicesVariable)));
#endif
}

// ---- From a device back to its number ----

class PortNumberOf : public ::testing::Test {
protected:
    // Ordinary files stand in for the devices, since finding a number needs just paths and links.
    // A failed assertion here keeps the test body from running on a half-built folder.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("by-id")));
        for (const char* name : {"radio", "other"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(path("radio"), path("by-id/usb-Bridge_0001-if00")));
        ASSERT_TRUE(QFile::link(path("other"), path("other-link")));
    }

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    /** COM7 is the radio, COM9 a device not there, COM12 a link to "other", COM20 "radio". */
    PortNaming naming() const {
        PortNaming named;
        const QString radio = path("radio");
        const QString absent = path("absent");
        const QString otherLink = path("other-link");
        // Captures by value because the function is returned inside the PortNaming and outlives
        // these local strings.
        named.deviceOf = [=](int number) -> QString {
            switch (number) {
                case 7:
                    return radio;
                case 9:
                    return absent;
                case 12:
                    return otherLink;
                case 20:
                    return radio;
                default:
                    return {};
            }
        };
        return named;
    }

    QTemporaryDir folder;
};

// Links are followed on both sides: the by-id link leads to "radio" and so to 7, while "other" is
// found because the device of COM12 is itself a link to it. "absent" has no file to resolve, so
// the path itself has to match.
TEST_F(PortNumberOf, FindsTheNumberByPathOrByWhereLinksLead) {
    const PortNaming named = naming();
    EXPECT_EQ(portNumberOf(path("radio"), named), 7);  // the lowest of 7 and 20
    EXPECT_EQ(portNumberOf(folder.path() + QStringLiteral("/./by-id/../radio"), named), 7);
    EXPECT_EQ(portNumberOf(path("by-id/usb-Bridge_0001-if00"), named), 7);
    EXPECT_EQ(portNumberOf(path("other"), named), 12);  // the number's device is the link
    EXPECT_EQ(portNumberOf(path("other-link"), named), 12);
    // A device that is not there now has the number that names it.
    EXPECT_EQ(portNumberOf(path("absent"), named), 9);
}

TEST_F(PortNumberOf, GivesNothingWhereNoNumberLeads) {
    const PortNaming named = naming();
    // Creates the file, so that this case is a file which exists but belongs to no number;
    // "missing" below covers one that does not exist.
    QFile stray(path("stray"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    EXPECT_EQ(portNumberOf(path("stray"), named), std::nullopt);
    EXPECT_EQ(portNumberOf(path("missing"), named), std::nullopt);
    // naming() gives an empty device for the numbers it does not list, COM1 among them. An empty
    // path must not be matched with those, or the answer would be 1.
    EXPECT_EQ(portNumberOf(QString(), named), std::nullopt);
    // The folder that holds the devices is not itself a device of any number.
    EXPECT_EQ(portNumberOf(folder.path(), named), std::nullopt);
    PortNaming none;
    none.deviceOf = nullptr;
    EXPECT_EQ(portNumberOf(path("radio"), none), std::nullopt);
}

}  // namespace
}  // namespace tavrel

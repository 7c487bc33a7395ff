// What the serial layer reads back of a line for the cable doctor: the settings the driver
// holds, not the ones asked for, and the adapter's driver and latency timer from sysfs.

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LineDoctor.h"

namespace tavrel {
namespace {

class PtyLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        ::close(slave_);
        ::close(master_);
    }
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(PtyLine, SettingsAreReadBackAsTheDriverHoldsThem) {
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave_, &settings), 0);
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B19200);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
    LineReadback line = readLineSettings(slave_);
    ASSERT_TRUE(line.known) << line.error.toStdString();
    EXPECT_EQ(line.outputBaud, 19200);
    EXPECT_EQ(line.inputBaud, 19200);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 'N');
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_TRUE(line.raw);
    EXPECT_FALSE(line.hardwareFlow);
    EXPECT_FALSE(line.softwareFlow);

    // Changed behind the reader's back: it tells what is in effect now, and that is what the
    // driver kept of the request. A pseudo-terminal knows only 8 data bits without parity.
    settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    settings.c_lflag |= ICANON | ECHO;
    ::cfsetspeed(&settings, B9600);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
    line = readLineSettings(slave_);
    EXPECT_EQ(line.outputBaud, 9600);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 'N');
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_FALSE(line.raw);
    EXPECT_TRUE(line.hardwareFlow);
}

TEST_F(PtyLine, APseudoTerminalHasNoSerialFlagsAndNoModemLines) {
    EXPECT_EQ(lowLatencyState(slave_), LowLatency::Unknown);
    EXPECT_FALSE(readModemLines(slave_).known);
    EXPECT_FALSE(readLineSettings(-1).known) << "a closed descriptor tells nothing";
}

// A sysfs tree as the kernel builds it for two adapters and a built-in port: each tty's
// device entry leads to the device, whose driver link names the driver.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QDir dir(root_.path());
        for (const char* driver : {"ftdi_sio", "ch341-uart", "serial8250"}) {
            ASSERT_TRUE(dir.mkpath(QStringLiteral("drivers/%1").arg(QLatin1String(driver))));
        }
        addTty("ttyUSB0", "usb1/1-1/ttyUSB0", "ftdi_sio", "16\n");
        addTty("ttyUSB1", "usb1/1-2/ttyUSB1", "ch341-uart", nullptr);
        addTty("ttyS0", "platform/serial8250/ttyS0", "serial8250", nullptr);
        ASSERT_TRUE(dir.mkpath(QStringLiteral("class/tty/pts0")));  // no device entry
    }

    void addTty(const char* tty, const char* device, const char* driver, const char* latency) {
        QDir dir(root_.path());
        const QString devicePath =
            root_.filePath(QStringLiteral("devices/") + QLatin1String(device));
        ASSERT_TRUE(dir.mkpath(devicePath));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("class/tty/") + QLatin1String(tty)));
        ASSERT_TRUE(QFile::link(root_.filePath(QStringLiteral("drivers/") + QLatin1String(driver)),
                                devicePath + QStringLiteral("/driver")));
        ASSERT_TRUE(QFile::link(
            devicePath,
            root_.filePath(QStringLiteral("class/tty/%1/device").arg(QLatin1String(tty)))));
        if (latency != nullptr) {
            QFile file(devicePath + QStringLiteral("/latency_timer"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(latency);
        }
    }

    QString ttyClass() const { return root_.filePath(QStringLiteral("class/tty")); }
    QTemporaryDir root_;
};

TEST_F(FakeSysfs, DriverAndLatencyTimerOfEachKindOfDevice) {
    const struct {
        const char* device;
        const char* driver;
        std::optional<int> latency;
    } cases[] = {
        {"/dev/ttyUSB0", "ftdi_sio", 16},           {"/dev/ttyUSB1", "ch341-uart", std::nullopt},
        {"/dev/ttyS0", "serial8250", std::nullopt}, {"/dev/pts/0", "", std::nullopt},
        {"/dev/ttyUSB7", "", std::nullopt},  // unplugged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const QString device = QLatin1String(c.device);
        EXPECT_EQ(kernelDriver(device, ttyClass()), QLatin1String(c.driver));
        EXPECT_EQ(latencyTimerMs(device, ttyClass()), c.latency);
        EXPECT_EQ(latencyTimerPath(device, ttyClass()).isEmpty(), !c.latency.has_value());
    }
}

}  // namespace
}  // namespace tavrel

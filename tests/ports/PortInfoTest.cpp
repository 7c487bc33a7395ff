// What the port dialog's tooltips and "tavrel-cli ports" tell of a device.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PortInfo.h"

namespace tavrel {
namespace {

/** An empty file standing in for a device node; its path. */
QString makeFile(const QDir& root, const QString& name) {
    QFile file(root.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    return file.fileName();
}

// Each part of the tooltip has a line of its own: the path, maker and product joined by a space,
// the serial number, then the ids in lower-case hex.
TEST(PortToolTip, NamesTheDeviceAndWhatTheSystemKnowsOfAUsbAdapter) {
    UsbIdentity usb;
    usb.manufacturer = QStringLiteral("Maker");
    usb.product = QStringLiteral("USB Serial");
    usb.serialNumber = QStringLiteral("A1B2");
    usb.vendorId = 0x1a86;
    usb.productId = 0x7523;
    EXPECT_EQ(portToolTip(QStringLiteral("/dev/ttyUSB0"), usb),
              QStringLiteral("/dev/ttyUSB0\nMaker USB Serial\nserial number A1B2\nUSB 1a86:7523"));

    // Parts the adapter does not report leave no empty line behind. The ids keep four digits, so
    // 0x0403 shows as 0403 and not as 403.
    UsbIdentity bare;
    bare.vendorId = 0x0403;
    bare.productId = 0x6001;
    EXPECT_EQ(portToolTip(QStringLiteral("/dev/ttyUSB1"), bare),
              QStringLiteral("/dev/ttyUSB1\nUSB 0403:6001"));
    // An identity with nothing in it adds no line, not even one with zero ids.
    EXPECT_EQ(portToolTip(QStringLiteral("/dev/ttyS0"), UsbIdentity{}),
              QStringLiteral("/dev/ttyS0"));
}

TEST(PortInventoryTest, FindsTheStableNamesThatLeadToADevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("by-id")) && root.mkpath(QStringLiteral("by-path")) &&
                root.mkpath(QStringLiteral("dev")));
    // Devices of the test's own: the machine's are not read, whatever is plugged in.
    const QString device = makeFile(root, QStringLiteral("dev/ttyUSB0"));
    const QString other = makeFile(root, QStringLiteral("dev/ttyUSB1"));
    const QString byId = root.filePath(QStringLiteral("by-id/usb-Maker_Serial_A1B2-if00-port0"));
    const QString byPath = root.filePath(QStringLiteral("by-path/pci-0000:00:14.0-usb-0:2:1.0"));
    ASSERT_TRUE(QFile::link(device, byId));
    ASSERT_TRUE(QFile::link(QStringLiteral("../by-id/usb-Maker_Serial_A1B2-if00-port0"), byPath));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone")),
                            root.filePath(QStringLiteral("by-id/usb-gone"))));

    const PortInventory inventory = PortInventory::scan(root.filePath(QStringLiteral("by-id")),
                                                        root.filePath(QStringLiteral("by-path")));
    const StableNames names = inventory.stableNames(device);
    EXPECT_EQ(names.byId, QStringList{byId});
    EXPECT_EQ(names.byPath, QStringList{byPath});
    // A stable name is looked up as the device it leads to.
    EXPECT_EQ(inventory.stableNames(byId).byId, QStringList{byId});
    EXPECT_TRUE(inventory.stableNames(other).byId.isEmpty());
}

// The identity sits in the USB device two levels above the tty's own entry. The devices are
// the test's own: a host whose /dev/ttyUSB0 is a link (a virtual radio, a test rig) or an
// adapter of its own changes nothing.
TEST(PortInventoryTest, ReadsTheUsbIdentityFromTheDevicesEntry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    const QString usb = QStringLiteral("devices/usb1/1-2");
    ASSERT_TRUE(root.mkpath(usb + QStringLiteral("/1-2:1.0/ttyUSB0")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("class/tty/ttyUSB0")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("class/tty/ttyS0")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("dev/serial")));
    const auto write = [&](const char* name, const char* text) {
        QFile file(root.filePath(usb + QLatin1Char('/') + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("idVendor", "1a86\n");
    write("idProduct", "7523\n");
    write("manufacturer", "Maker\n");
    write("product", "USB Serial\n");
    write("serial", "A1B2\n");
    ASSERT_TRUE(QFile::link(root.filePath(usb + QStringLiteral("/1-2:1.0/ttyUSB0")),
                            root.filePath(QStringLiteral("class/tty/ttyUSB0/device"))));
    const QString device = makeFile(root, QStringLiteral("dev/ttyUSB0"));
    const QString serial = makeFile(root, QStringLiteral("dev/ttyS0"));
    // A name that leads to the adapter, as a stable name or a test rig's link does.
    const QString link = root.filePath(QStringLiteral("dev/serial/cable"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../ttyUSB0"), link));

    const PortInventory inventory = PortInventory::scan(root.filePath(QStringLiteral("none")),
                                                        root.filePath(QStringLiteral("none")),
                                                        root.filePath(QStringLiteral("class/tty")));
    for (const QString& name : {device, link}) {
        SCOPED_TRACE(name.toStdString());
        const UsbIdentity identity = inventory.usbIdentity(name);
        EXPECT_EQ(identity.vidPid(), QStringLiteral("1a86:7523"));
        EXPECT_EQ(identity.manufacturer, QStringLiteral("Maker"));
        EXPECT_EQ(identity.product, QStringLiteral("USB Serial"));
        EXPECT_EQ(identity.serialNumber, QStringLiteral("A1B2"));
        // A record looks up its one device alone, without the links of every port.
        const UsbIdentity alone =
            usbIdentityOf(name, root.filePath(QStringLiteral("class/tty")));
        EXPECT_EQ(alone.vidPid(), identity.vidPid());
        EXPECT_EQ(alone.serialNumber, identity.serialNumber);
    }
    // A tty without a USB device above it, and a name that leads nowhere.
    EXPECT_FALSE(inventory.usbIdentity(serial).known());
    EXPECT_FALSE(inventory.usbIdentity(root.filePath(QStringLiteral("dev/ttyUSB9"))).known());
}

// Only names that start with by-id/ or by-path/ are expanded. An absolute path and an explicitly
// relative one come back unchanged.
TEST(PortInventoryTest, ShortStableNamesAreBelowDevSerial) {
    EXPECT_EQ(expandStableName(QStringLiteral("by-id/usb-X-port0")),
              QStringLiteral("/dev/serial/by-id/usb-X-port0"));
    EXPECT_EQ(expandStableName(QStringLiteral("by-path/pci-0")),
              QStringLiteral("/dev/serial/by-path/pci-0"));
    EXPECT_EQ(expandStableName(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(expandStableName(QStringLiteral("./pty")), QStringLiteral("./pty"));
}

}  // namespace
}  // namespace tavrel

// What the port dialog's tooltips and "tavrel-cli ports" tell of a device.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PortInfo.h"

namespace tavrel {
namespace {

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
    ASSERT_TRUE(root.mkpath(QStringLiteral("by-id")) && root.mkpath(QStringLiteral("by-path")));
    const QString device = QStringLiteral("/dev/null");  // any device node will do
    const QString byId = root.filePath(QStringLiteral("by-id/usb-Maker_Serial_A1B2-if00-port0"));
    const QString byPath = root.filePath(QStringLiteral("by-path/pci-0000:00:14.0-usb-0:2:1.0"));
    ASSERT_TRUE(QFile::link(device, byId));
    // This link is relative and leads to the other link, not to the device. The scan has to
    // resolve it from its own folder and follow both hops to reach /dev/null.
    ASSERT_TRUE(QFile::link(QStringLiteral("../by-id/usb-Maker_Serial_A1B2-if00-port0"), byPath));
    // A link whose target does not exist, as an unplugged cable may leave. The scan must get past
    // it, and it must not turn up among the device's names.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone")),
                            root.filePath(QStringLiteral("by-id/usb-gone"))));

    const PortInventory inventory = PortInventory::scan(root.filePath(QStringLiteral("by-id")),
                                                        root.filePath(QStringLiteral("by-path")));
    // The lists are compared whole, so a name filed under the wrong kind fails as surely as a
    // missing one. What comes back is the path of the link, not its target.
    const StableNames names = inventory.stableNames(device);
    EXPECT_EQ(names.byId, QStringList{byId});
    EXPECT_EQ(names.byPath, QStringList{byPath});
    // A stable name is looked up as the device it leads to.
    EXPECT_EQ(inventory.stableNames(byId).byId, QStringList{byId});
    EXPECT_TRUE(inventory.stableNames(QStringLiteral("/dev/zero")).byId.isEmpty());
}

// The identity sits in the USB device two levels above the tty's own entry.
TEST(PortInventoryTest, ReadsTheUsbIdentityFromTheDevicesEntry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    const QString usb = QStringLiteral("devices/usb1/1-2");
    ASSERT_TRUE(root.mkpath(usb + QStringLiteral("/1-2:1.0/ttyUSB0")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("class/tty/ttyUSB0")));
    // This entry gets no device link, so there is no USB device to climb to and its identity must
    // stay unknown.
    ASSERT_TRUE(root.mkpath(QStringLiteral("class/tty/ttyS0")));
    // Writes one attribute file into the USB device's folder. The texts passed in end in a
    // newline, as sysfs attributes do, while the values expected below have none, so the reader
    // has to trim them.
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
    // From the link's target, one level up is the interface 1-2:1.0 and two levels up is 1-2,
    // which holds the files just written.
    ASSERT_TRUE(QFile::link(root.filePath(usb + QStringLiteral("/1-2:1.0/ttyUSB0")),
                            root.filePath(QStringLiteral("class/tty/ttyUSB0/device"))));

    // The folders for stable names do not exist here. That must not keep the scan from reading the
    // tty entries.
    const PortInventory inventory = PortInventory::scan(root.filePath(QStringLiteral("none")),
                                                        root.filePath(QStringLiteral("none")),
                                                        root.filePath(QStringLiteral("class/tty")));
    const UsbIdentity identity = inventory.usbIdentity(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(identity.vidPid(), QStringLiteral("1a86:7523"));
    EXPECT_EQ(identity.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(identity.product, QStringLiteral("USB Serial"));
    EXPECT_EQ(identity.serialNumber, QStringLiteral("A1B2"));
    EXPECT_FALSE(inventory.usbIdentity(QStringLiteral("/dev/ttyS0")).known());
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

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tavrel {

/** What the system knows of a USB serial adapter; empty for other devices. */
struct UsbIdentity {
    QString manufacturer;
    QString product;
    QString serialNumber;
    quint16 vendorId = 0;
    quint16 productId = 0;

    bool known() const { return vendorId != 0 || productId != 0; }
    /** "1a86:7523", as lsusb and udev rules write it. */
    QString vidPid() const;
};

/** The stable names of a device: links below /dev/serial/by-id and by-path that lead to it. */
struct StableNames {
    QStringList byId;
    QStringList byPath;
};

/**
 * The serial devices of the machine as the system describes them: the stable names, read
 * once by scan(), and the USB identities, read from the device's own entry when asked. Looked
 * up by device path; a link is looked up as the device it leads to. The port dialog's
 * tooltips and "tavrel-cli ports" use it.
 */
class PortInventory {
public:
    /** Reads what the system tells now. */
    static PortInventory scan();
    /**
     * The same from directories other than /dev/serial/by-id and by-path for the links and
     * /sys/class/tty for the devices' entries.
     */
    static PortInventory scan(const QString& byIdDirectory, const QString& byPathDirectory,
                              const QString& ttyClassDirectory = QStringLiteral("/sys/class/tty"));

    UsbIdentity usbIdentity(const QString& device) const;
    StableNames stableNames(const QString& device) const;

private:
    QMap<QString, StableNames> names_;  // by canonical device path
    QString ttyClass_;                  // where each tty's entry leads to its device
};

/**
 * The USB identity of device alone, read from its own entry below ttyClassDirectory, without
 * looking at any other port's links: what a record needs of the port it ran on.
 */
UsbIdentity usbIdentityOf(const QString& device,
                          const QString& ttyClassDirectory = QStringLiteral("/sys/class/tty"));

/**
 * The tooltip of a port: the device, then for a USB adapter its maker and product, its serial
 * number and VID:PID, one to a line, so that two adapters can be told apart.
 */
QString portToolTip(const QString& device, const UsbIdentity& identity);

/**
 * A stable name given short, "by-id/NAME" or "by-path/NAME", as the path below /dev/serial;
 * any other text as it is.
 */
QString expandStableName(const QString& name);

}  // namespace tavrel

#include "PortInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrel {

namespace {

const char kByIdDirectory[] = "/dev/serial/by-id";
const char kByPathDirectory[] = "/dev/serial/by-path";

// A path that does not resolve is returned unchanged, so a device that is gone still has a usable
// key.
QString canonical(const QString& device) {
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return resolved.isEmpty() ? device : resolved;
}

// Every link in directory, by the device it leads to.
void collectLinks(const QString& directory, QMap<QString, StableNames>& names, bool byId) {
    const QDir dir(directory);
    // The links lead to device nodes, which are not regular files; without QDir::System the
    // listing would leave them out. Sorting by name keeps the order of the names steady.
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        if (target.isEmpty()) {
            continue;  // a link left over from an adapter that is gone
        }
        // The first link to a device creates its entry. The scan of the second directory finds the
        // same entry by its target and fills the other list.
        StableNames& entry = names[target];
        (byId ? entry.byId : entry.byPath) << link.absoluteFilePath();
    }
}

}  // namespace

// Each number is padded to four hex digits: 0x0403 and 0x6001 give "0403:6001".
QString UsbIdentity::vidPid() const {
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

PortInventory PortInventory::scan() {
    return scan(QLatin1String(kByIdDirectory), QLatin1String(kByPathDirectory));
}

PortInventory PortInventory::scan(const QString& byIdDirectory, const QString& byPathDirectory,
                                  const QString& ttyClassDirectory) {
    PortInventory inventory;
    inventory.ttyClass_ = ttyClassDirectory;
    collectLinks(byIdDirectory, inventory.names_, true);
    collectLinks(byPathDirectory, inventory.names_, false);
    return inventory;
}

// Read from the device's own entry in sysfs when asked: the USB device above the tty holds
// the identity. Enumerating every port of the machine instead would cost the dialog's probe
// tens of milliseconds.
UsbIdentity usbIdentityOf(const QString& device, const QString& ttyClassDirectory) {
    const QString path = canonical(device);
    UsbIdentity identity;
#ifdef Q_OS_LINUX
    const QString tty = QFileInfo(path).fileName();
    QString directory =
        QFileInfo(QStringLiteral("%1/%2/device").arg(ttyClassDirectory, tty)).canonicalFilePath();
    // The interface, then the USB device: a few levels up at most.
    for (int level = 0; level < 4 && !directory.isEmpty(); ++level) {
        const QDir dir(directory);
        if (dir.exists(QStringLiteral("idVendor"))) {
            const auto read = [&dir](const char* name) {
                QFile file(dir.filePath(QLatin1String(name)));
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                                      : QString();
            };
            identity.vendorId = read("idVendor").toUShort(nullptr, 16);
            identity.productId = read("idProduct").toUShort(nullptr, 16);
            identity.manufacturer = read("manufacturer");
            identity.product = read("product");
            identity.serialNumber = read("serial");
            break;
        }
        const qsizetype slash = directory.lastIndexOf(QLatin1Char('/'));
        directory = slash > 0 ? directory.left(slash) : QString();
    }
#endif
    return identity;
}

UsbIdentity PortInventory::usbIdentity(const QString& device) const {
    return usbIdentityOf(device, ttyClass_);
}

StableNames PortInventory::stableNames(const QString& device) const {
    // value() returns empty names for a device without links and adds nothing to the map.
    return names_.value(canonical(device));
}

QString portToolTip(const QString& device, const UsbIdentity& identity) {
    QStringList lines{device};
    if (!identity.known()) {
        return device;
    }
    QStringList maker;
    if (!identity.manufacturer.isEmpty()) {
        maker << identity.manufacturer;
    }
    // A product text equal to the manufacturer's is shown once.
    if (!identity.product.isEmpty() && identity.product != identity.manufacturer) {
        maker << identity.product;
    }
    if (!maker.isEmpty()) {
        lines << maker.join(QLatin1Char(' '));
    }
    if (!identity.serialNumber.isEmpty()) {
        lines << QStringLiteral("serial number %1").arg(identity.serialNumber);
    }
    lines << QStringLiteral("USB %1").arg(identity.vidPid());
    return lines.join(QLatin1Char('\n'));
}

QString expandStableName(const QString& name) {
    // "by-id/usb-x" becomes "/dev/serial/by-id/usb-x", whether or not that link exists. A relative
    // path that does exist from the current directory is kept as given, as is a name with neither
    // prefix.
    for (const char* kind : {"by-id/", "by-path/"}) {
        if (name.startsWith(QLatin1String(kind)) && !QFileInfo::exists(name)) {
            return QStringLiteral("/dev/serial/") + name;
        }
    }
    return name;
}

}  // namespace tavrel
